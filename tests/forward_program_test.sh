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
bad "vescurve-forward: --thk: 2 resistivities need 1 thickness, not 2" "$prog" --rho 10,100 --thk 1,2 --array wenner --a 1
bad "vescurve-forward: --rho: resistivity 2 (-1) must be positive and finite" "$prog" --rho 10,-1 --thk 3 --array wenner --a 1
bad "vescurve-forward: --a: 'nan' is not finite" "$prog" --rho 10 --array wenner --a nan
bad "vescurve-forward: --a: 'x' is not a number" "$prog" --rho 10 --array wenner --a x
bad "vescurve-forward: unknown array 'wener': expected schlumberger, wenner, dipole-dipole, pole-dipole or pole-pole" "$prog" \
    --rho 10 --array wener --a 1
bad "vescurve-forward: unknown option --frob (vescurve-forward --help for the options)" "$prog" --rho 10 --frob 1
bad "vescurve-forward: reading 1: MN/2 20 must be at least 0 and less than AB/2 10" "$prog" --rho 10 --array schlumberger --ab2 10 --mn2 20
# MN/2 = 0 is the ideal array, as in a data file; beside a finite MN/2 each reading takes its own path.
check "--mn2 0 is the ideal array" \
  sh -c "'$prog' --rho 10,100 --thk 10 --array schlumberger --ab2 100 --mn2 0 | grep -q '^100 0 54.1403'"
check "--mn2 0,1 gives the ideal reading beside a finite one" \
  sh -c "'$prog' --rho 10,100 --thk 10 --array schlumberger --ab2 100,100 --mn2 0,1 | sed -n 1p | grep -q '^100 0 54.1403'"
# Hostile and careless input: one line, status 2, never a NaN or a silent nothing.
printf '0 0 5 10\n' > "$work/ab"
printf '0 10 5 inf\n' > "$work/nosignal"
printf '0 10 5 5\n' > "$work/mn"
printf '# nothing\n' > "$work/empty"
bad "vescurve-forward: $work/ab:1: A and B stand at one place: no current flows" "$prog" --rho 10 --electrodes "$work/ab"
bad "vescurve-forward: $work/nosignal:1: the electrodes measure no potential difference over a uniform earth" "$prog" --rho 10 --electrodes "$work/nosignal"
bad "vescurve-forward: $work/mn:1: M and N stand at one place: there is no potential difference" "$prog" --rho 10 --electrodes "$work/mn"
bad "vescurve-forward: $work/empty: no readings" "$prog" --rho 10 --electrodes "$work/empty"
bad "vescurve-forward: $work: is a folder, not a file" "$prog" --rho 10 --electrodes "$work"
bad "vescurve-forward: /dev/zero: not a file or a pipe (a device or a socket); not a file this program reads" "$prog" --rho 10 --electrodes /dev/zero
bad "vescurve-forward: reading 1: a 1e+308 is outside the lengths the model takes (1e-30 to 1e30)" "$prog" --rho 10 --array wenner --a 1e308
bad "vescurve-forward: --rho: resistivity 1 (1e+39) is outside the values the model takes (1e-30 to 1e30)" "$prog" --rho 1e39 --array schlumberger --ab2 10
bad "vescurve-forward: --array wenner takes --a, not --ab2 or --mn2" "$prog" --rho 10 --array wenner --a 1 --ab2 3
bad "vescurve-forward: standard output: No space left on device" sh -c "'$prog' --rho 10 --array wenner --a 1 > /dev/full"
bad "vescurve-forward: $work/three:1: expected 4 positions (xA xB xM xN), found 3" "$prog" --rho 10 --electrodes "$work/three"
# Induced polarisation in frequency: a polarisable half-space gives its own
# complex resistivity in every array (Debye, w tau = 1, m = 0.5: 42 (0.75 -
# 0.25 i), |rho*| = 42 sqrt(0.625), phase 1000 atan(1/3) mrad); m = 0 the DC
# column and no phase; a file of electrodes gains the columns too.
ip="--m 0.5 --tau 0.15915494309189535 --c 1 --frequency 1"
for args in "--array schlumberger --ab2 10,20.3" "--array schlumberger --ab2 10,20 --mn2 1,2" "--array wenner --a 1,7" \
            "--array dipole-dipole --a 5 --n 1,2,3" "--array pole-dipole --a 5 --n 1,2" "--array pole-pole --a 3,30"; do
  # shellcheck disable=SC2086
  "$prog" --rho 42 $args $ip > "$work/out"
  while read -r line; do
    set -- $line
    shift $(($# - 2))
    check "polarisable half-space $args: |rho*| (got $1)" near "$1" 33.20391543106869 2e-7
    check "polarisable half-space $args: phase (got $2)" near "$2" 321.7505544153673 2e-7
  done < "$work/out"
done
"$prog" --rho 10,100 --thk 10 --array schlumberger --ab2 3,100 --m 0,0 --tau 1,1 --c 0.5,0.5 --frequency 10 > "$work/out"
# (the ideal array's DC column is the float path's: the two agree to its rounding)
check "m = 0: the DC column beside a zero phase" \
  sh -c "awk '\$2 / \$3 - 1 > 1e-7 || \$3 / \$2 - 1 > 1e-7 || \$4 != 0 { exit 1 }' '$work/out' && grep -q '^100 54.1403' '$work/out'"
check "electrodes gain |rho*| and the phase" \
  test "$("$prog" --rho 10,100 --thk 10 --electrodes "$work/el" --m 0.1,0.5 --tau 1,1 --c 1,0.5 --frequency 2 | awk 'NF == 7 && $7 > 0' | wc -l)" -eq 2
r=$("$prog" --rho 100,10 --thk 5 --array wenner --a 100 --m 0,0.3 --tau 0.1,0.5 --c 0.5,0.8 --frequency 1 | awk '{print $4}')
check "a polarisable basement shows a positive phase at long spacings (got $r)" near "$r" 106.27 1e-3
w="--rho 10,100 --thk 3 --array wenner --a 1"
bad "vescurve-forward: --m: chargeability 2 (1) must be at least 0 and below 1 (m is a fraction: 0.2 for 200 mV/V)" \
    "$prog" $w --m 0,1 --tau 1,1 --c 1,1 --frequency 1
bad "vescurve-forward: --m: chargeability 1 (-0.1) must be at least 0 and below 1" "$prog" $w --m -0.1,0 --tau 1,1 --c 1,1 --frequency 1
bad "vescurve-forward: --tau: 2 layers need 2 values of tau, not 3" "$prog" $w --m 0,0 --tau 1,1,1 --c 1,1 --frequency 1
bad "vescurve-forward: --c: exponent 2 (1.5) must be above 0 and at most 1" "$prog" $w --m 0,0 --tau 1,1 --c 1,1.5 --frequency 1
bad "vescurve-forward: --c: exponent 1 (0) must be above 0 and at most 1" "$prog" $w --m 0,0 --tau 1,1 --c 0,1 --frequency 1
bad "vescurve-forward: --tau: time constant 1 (0) must be positive and finite" "$prog" $w --m 0,0 --tau 0,1 --c 1,1 --frequency 1
bad "vescurve-forward: --frequency: frequency (0) must be positive and finite" "$prog" $w --m 0,0 --tau 1,1 --c 1,1 --frequency 0
bad "vescurve-forward: --frequency: frequency (-50) must be positive and finite" "$prog" $w --m 0,0 --tau 1,1 --c 1,1 --frequency -50
bad "vescurve-forward: --frequency is missing: --m, --tau, --c and --frequency go together" "$prog" $w --m 0,0 --tau 1,1 --c 1,1
bad "vescurve-forward: --m is missing: --m, --tau, --c and --frequency go together" "$prog" $w --tau 1,1 --c 1,1 --frequency 1
bad "vescurve-forward: --frequency: 'x' is not a number" "$prog" $w --m 0,0 --tau 1,1 --c 1,1 --frequency x
# --chargeability (mV/V): one last column, the apparent chargeability; the
# other columns keep their bits.
for args in "--array schlumberger --ab2 1.3,10,75,560" "--array schlumberger --ab2 10,20 --mn2 0,2" \
            "--array wenner --a 1,20" "--array dipole-dipole --a 5 --n 1,4" "--array pole-pole --a 3,30" \
            "--electrodes $work/el"; do
  # shellcheck disable=SC2086
  "$prog" --rho 10,100,3 --thk 4,20 $args > "$work/dc"
  # shellcheck disable=SC2086
  "$prog" --rho 10,100,3 --thk 4,20 --chargeability 5,0,80 $args > "$work/ip"
  check "--chargeability keeps the other columns of $args" \
    test "$(awk '{ $NF = ""; print }' "$work/ip" | sed 's/ $//')" = "$(cat "$work/dc")"
  # One chargeability throughout gives it at every reading; none gives 0.
  # shellcheck disable=SC2086
  while read -r line; do
    check "uniform 250 mV/V in $args gives 250 (got ${line##* })" near "${line##* }" 250 1e-5
  done < <("$prog" --rho 10,100,3 --thk 4,20 --chargeability 250,250,250 $args)
  # shellcheck disable=SC2086
  check "no chargeability in $args gives 0" \
    test "$("$prog" --rho 10,100,3 --thk 4,20 --chargeability 0,0,0 $args | awk '$NF != 0' | wc -l)" -eq 0
done
# The clay at depth shows through the cover as the spacings grow.
check "a chargeable basement rises into the curve" sh -c "'$prog' --rho 100,20 --thk 10 --chargeability 0,100 \
  --array schlumberger --ab2 1,10,100,1000 | awk 'NR > 1 && \$3 <= last { exit 1 } { last = \$3 } END { exit !(last > 90) }'"
bad "vescurve-forward: --chargeability: chargeability 2 (1000) must be at least 0 and less than 1000 mV/V" "$prog" \
    --rho 10,100 --thk 3 --chargeability 0,1000 --array wenner --a 1
bad "vescurve-forward: --chargeability: chargeability 1 (-1) must be at least 0 and less than 1000 mV/V" "$prog" \
    --rho 10,100 --thk 3 --chargeability -1,0 --array wenner --a 1
bad "vescurve-forward: --chargeability: 2 layers need 2 chargeabilities, not 3" "$prog" \
    --rho 10,100 --thk 3 --chargeability 1,2,3 --array wenner --a 1
bad "vescurve-forward: --chargeability: 'ten' is not a number" "$prog" --rho 10 --chargeability ten --array wenner --a 1
bad "vescurve-forward: --chargeability: 'inf' is not finite" "$prog" --rho 10 --chargeability inf --array wenner --a 1
bad "vescurve-forward: --chargeability and --m describe the polarisation two ways: give one" "$prog" \
    --rho 10 --chargeability 5 --m 0.1 --tau 1 --c 1 --frequency 1 --array wenner --a 1
((fails == 0)) && echo "vescurve-forward: all checks passed"
exit $((fails > 0))
