#!/usr/bin/env bash
# vescurve-forward end to end: one line a reading with round-trip digits, a
# half-space gives its own resistivity in every array, and bad input ends
# with one line and status 2.
#   forward_program_test.sh PROGRAM
set -u
prog=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"
near() {  # value want tolerance
  awk -v v="$1" -v w="$2" -v t="$3" 'BEGIN { d = v - w; if (d < 0) d = -d; exit !(d <= t * w) }'
}

out=$("$prog" --rho 42 --array wenner --a 1,2,5,10)
check "wenner gives a line a spacing" test "$(echo "$out" | wc -l)" -eq 4
while read -r a r; do check "half-space wenner a=$a gives 42 (got $r)" near "$r" 42 1e-9; done <<< "$out"
for args in "--array schlumberger --ab2 10,20 --mn2 1,2" "--array dipole-dipole --a 5 --n 1,2,3" \
            "--array pole-dipole --a 5 --n 1,2" "--array pole-pole --a 3,30"; do
  # shellcheck disable=SC2086
  "$prog" --rho 42 $args > "$work/out"
  while read -r line; do
    r=${line##* }
    check "half-space $args gives 42 (got $r)" near "$r" 42 1e-9
  done < "$work/out"
done
# The ideal array is the sounding program's own curve.
check "ideal schlumberger at AB/2 = 100 is 54.14036" \
  sh -c "'$prog' --rho 10,100 --thk 10 --array schlumberger --ab2 100 | grep -q '^100 54.1403'"
# A finite MN/2 far below AB/2 approaches it.
r=$("$prog" --rho 10,100 --thk 10 --array schlumberger --ab2 100 --mn2 0.01 | awk '{print $3}')
check "a vanishing MN/2 approaches the ideal curve (got $r)" near "$r" 54.14036 1e-4
printf -- '-10 10 -1 1\n# a remote B and N\n0 inf 5 inf\n' > "$work/el"
check "electrode positions, remote ones included" test "$("$prog" --rho 10,100 --thk 10 --electrodes "$work/el" | wc -l)" -eq 2

printf '0 1 2\n' > "$work/three"
bad "vescurve-forward: --thk: 2 resistivities need 1 thicknesses, not 2" "$prog" --rho 10,100 --thk 1,2 --array wenner --a 1
bad "vescurve-forward: --rho: '-1' must be positive" "$prog" --rho 10,-1 --thk 3 --array wenner --a 1
bad "vescurve-forward: --a: 'nan' is not finite" "$prog" --rho 10 --array wenner --a nan
bad "vescurve-forward: --a: 'x' is not a number" "$prog" --rho 10 --array wenner --a x
bad "vescurve-forward: unknown array 'wener': expected schlumberger, wenner, dipole-dipole, pole-dipole or pole-pole" "$prog" \
    --rho 10 --array wener --a 1
bad "vescurve-forward: unknown option --frob (vescurve-forward --help for the options)" "$prog" --rho 10 --frob 1
bad "vescurve-forward: --mn2 20 must be below --ab2 10" "$prog" --rho 10 --array schlumberger --ab2 10 --mn2 20
bad "vescurve-forward: $work/three:1: expected 4 positions (xA xB xM xN), found 3" "$prog" --rho 10 --electrodes "$work/three"
((fails == 0)) && echo "vescurve-forward: all checks passed"
exit $((fails > 0))
