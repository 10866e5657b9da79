#!/usr/bin/env bash
# Installs into a temporary prefix, checks what lands there, and builds and
# runs a small project of its own against the installed library.
#   install_test.sh BUILD-DIR SOURCE-DIR
set -eu
build=$1 src=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
said=$(cmake --install "$build" --prefix "$prefix")
for f in bin/vescurve bin/vescurve-plot bin/vescurve-invert bin/vescurve-forward bin/vescurve-convert share/man/man1/vescurve-forward.1 share/man/man1/vescurve.1 share/man/man1/vescurve-plot.1 \
         share/man/man1/vescurve-invert.1 share/man/man1/vescurve-convert.1 include/vescurve/model.h \
         include/vescurve/inversion.h include/vescurve/line.h \
         lib/cmake/vescurve/vescurveConfig.cmake; do
  [[ -e $prefix/$f ]] || { echo "FAIL: $f was not installed"; exit 1; }
done
[[ -x $prefix/bin/vescurve-plot ]] || { echo "FAIL: the plot script is not executable"; exit 1; }
[[ -z $(find "$prefix" -name expf_cr.h -o -name kernel.h -o -name portable_math.h -o -name spacings.h) ]] ||
  { echo "FAIL: an internal header was installed"; exit 1; }
# Every header an installed header names is installed too.
for h in "$prefix"/include/vescurve/*.h; do
  for inc in $(sed -n 's/^#include "\(vescurve\/[^"]*\)".*/\1/p' "$h"); do
    [[ -e $prefix/include/$inc ]] || { echo "FAIL: ${h##*/} includes $inc, which is not installed"; exit 1; }
  done
done

# The Python package, where the module was built: in the folder the
# interpreter searches under /usr/local, or the install says where it is.
python=$(sed -n 's/^_Python3_EXECUTABLE:INTERNAL=//p' "$build/CMakeCache.txt")
init=$(cd "$prefix" && find . -path '*/vescurve/__init__.py' | head -n 1)
if [[ -n $init && -n $python ]]; then
  folder=${init#./}
  folder=${folder%/vescurve/__init__.py}
  "$python" -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "/usr/local/$folder" ||
    { echo "FAIL: $python does not look in /usr/local/$folder"; exit 1; }
  grep -q "vescurve's Python package is in $prefix/$folder, where $python does not look: add it to PYTHONPATH" <<< "$said" ||
    { echo "FAIL: the install does not say that $prefix/$folder is not searched:"; echo "$said"; exit 1; }
  PYTHONPATH="$prefix/$folder" "$python" -c 'import vescurve' || { echo "FAIL: the installed package"; exit 1; }
fi

cmake -S "$src/tests/consumer" -B "$prefix/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/consumer" >/dev/null
got=$("$prefix/consumer/consumer")
want=$'10.00227\n11.73524\n54.14036\n97.37164\n99.94732\n10.000 10.000 100.000'
[[ $got == "$want" ]] || { echo "FAIL: the consumer printed"; echo "$got"; exit 1; }

# The installed program runs from anywhere.
cd "$prefix"
printf '1\n42\nh.out\n' | "$prefix/bin/vescurve" >/dev/null
[[ $(head -c 25 h.out) == "     1.00000    42.00000" ]] || { echo "FAIL: the installed program"; exit 1; }
echo "installed, found by find_package, and run"
