#!/usr/bin/env bash
# The sampler's cost a curve, counted by callgrind (deterministic, unlike
# a loaded machine's clock): BM_sampler_curve_rate on the ideal array
# (Arg 0) and with MN/2 = AB/2 / 10 (Arg 1), one iteration each, the same
# seed and steps, so that two builds' counts compare run for run.  Each
# line gives the instructions, the curves (the misfit's calls) and their
# quotient.  Under valgrind the AVX2 build is taken (valgrind has no
# AVX-512).
#
#   bench/sampler_instructions.sh [BENCH_INVERSION ...]   (default: build/bench/bench_inversion)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -gt 0 ]] || set -- "$root/build/bench/bench_inversion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-44s %4s %16s %8s %12s\n' "binary" "arg" "instructions" "curves" "a curve"
for bin in "$@"; do
  for arg in 0 1; do
    out=$work/cg.$arg
    valgrind --tool=callgrind --callgrind-out-file="$out" "$bin" --benchmark_filter="BM_sampler_curve_rate/$arg\$" \
      --benchmark_min_time=0.001 >/dev/null 2>&1
    total=$(callgrind_annotate "$out" 2>/dev/null | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,)
    # The misfit's calls: the counts of its callers' lines above its own.
    curves=$(callgrind_annotate --tree=caller "$out" 2>/dev/null | awk '
      /^$/ { n = 0; next }
      /^ *[0-9,]+ +\([ 0-9.]+%\) +< / { if (match($0, /\(([0-9,]+)x\)/)) { c = substr($0, RSTART + 1, RLENGTH - 3); gsub(",", "", c); n += c }; next }
      /^ *[0-9,]+ +\([ 0-9.]+%\) +\* .*vescurve::stages::misfit\(/ && !found { found = n }
      END { print found }')
    printf '%-44s %4s %16s %8s %12.0f\n' "$bin" "$arg" "$total" "$curves" \
      "$(echo "$total / $curves" | bc -l)"
  done
done
