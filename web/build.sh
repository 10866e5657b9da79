#!/usr/bin/env bash
# Builds the page: the libraries compiled to WebAssembly by Emscripten, and the
# page's static files, into one folder any static server (or the disk) serves.
#   web/build.sh [OUT]        (default build-web/site)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/build-web/site}
mkdir -p "$out"
command -v em++ > /dev/null || { echo "web/build.sh: em++ not found (Debian: emscripten)" >&2; exit 2; }
sources=(
  "$root"/model/src/{appres,array_curve,expf_cr_accurate,filter,jacobian,kernel,potential}.cpp
  "$root"/inversion/src/{data_file,invert,json}.cpp
  "$root"/driver/render.cpp
  "$root"/invert/{options,report}.cpp
  "$here"/vescurve_web.cpp
)
# Emscripten's JavaScript optimiser needs Debian's acorn (node-acorn), which a Node.js
# from elsewhere does not look for.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
em++ -std=c++20 -O2 -ffp-contract=off -fno-fast-math -DNDEBUG \
  -include "$here/compat.h" \
  -I"$root/model/include" -I"$root/model/src" -I"$root/inversion/include" -I"$root/driver" -I"$root/invert" \
  -isystem /usr/include/eigen3 -DEIGEN_DONT_VECTORIZE \
  "${sources[@]}" -o "$out/vescurve.js" \
  -sMODULARIZE=1 -sEXPORT_NAME=createVescurve -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 \
  -sENVIRONMENT=web,worker,node \
  -sEXPORTED_FUNCTIONS=_vc_curve,_vc_result_file,_vc_parse_data,_vc_invert,_vc_spacings,_vc_spacings_text,_malloc,_free \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8
cp "$here"/page/* "$out"/
echo "web/build.sh: the page is in $out"
