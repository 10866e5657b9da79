#!/usr/bin/env bash
# Builds the page alone: the project's CMake graph under Emscripten's
# toolchain, then the page's static files beside the module, into one folder
# any static server (or the disk) serves.
#   web/build.sh [OUT]        (default build-web/site)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/build-web/site}
command -v emcmake > /dev/null || { echo "web/build.sh: emcmake not found (Debian: emscripten)" >&2; exit 2; }
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
emcmake cmake -S "$root" -B "$root/build-web/wasm" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$root/build-web/wasm" --target vescurve_web
mkdir -p "$out"
command -v node > /dev/null || { echo "web/build.sh: node not found (Debian: nodejs)" >&2; exit 2; }
# The page's modules bundled (bundle.mjs): browsers load no module script
# from a page opened from the disk.
node "$here/bundle.mjs" "$here/page/app.js" "$out/app.js"
node "$here/bundle.mjs" "$here/page/worker.js" "$out/worker.js"
cp "$root/build-web/wasm/web/site/vescurve.js" "$here/page/index.html" "$here/page/style.css" "$out"/
echo "web/build.sh: the page is in $out"
