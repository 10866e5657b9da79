#!/usr/bin/env bash
# Whole-run cost of vescurve against the plain C reference, on the same answer
# files: instructions counted by callgrind (deterministic), and wall time by
# hyperfine where it is installed.
#
#   bench/whole_run.sh [BUILD_DIR]      (default: build; built here if needed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target vescurve reference >/dev/null
prog=$build/driver/vescurve
ref=$build/bench/reference
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An answer file of nl layers alternating 10 and 100 ohm-m, 5 m thick, on 1000.
answers() {
  local nl=$1 i
  echo "$nl"
  for ((i = 1; i < nl; i++)); do
    if ((i % 2)); then echo 10; else echo 100; fi
    echo 5
  done
  echo 1000
  echo out.txt
}

instructions() {  # program, answer file
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" <"$2" >/dev/null) 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

echo "ldd $prog:"
ldd "$prog" | sed 's/^/  /'
echo
printf '%-22s %14s %14s %8s\n' "answers" "vescurve" "reference" "ratio"
for case in two-layer 2 5 10 30 100; do
  if [[ $case == two-layer ]]; then
    cp "$root/examples/two-layer.txt" "$work/in.txt"
  else
    answers "$case" >"$work/in.txt"
  fi
  a=$(instructions "$prog" "$work/in.txt")
  b=$(instructions "$ref" "$work/in.txt")
  printf '%-22s %14s %14s %8.3f\n' "$case$([[ $case == two-layer ]] || echo ' layers')" "$a" "$b" \
    "$(echo "$a / $b" | bc -l)"
done

if command -v hyperfine >/dev/null; then
  answers 100 >"$work/in100.txt"
  cp "$root/examples/two-layer.txt" "$work/in2.txt"
  for f in in2.txt in100.txt; do
    echo
    echo "wall time, $f:"
    (cd "$work" && hyperfine --warmup 5 --runs 200 --style basic "$prog < $f" "$ref < $f" 2>/dev/null |
      grep -E "Time|faster|±" || true)
  done
fi
