#!/usr/bin/env bash
# The programs' files as a careless or hostile user names them: an output
# name that gnuplot would run as a command, an output that is an input, a
# FIFO that no program writes, a write that fails part-way, and the option a
# failure names.
#   outputs_test.sh VESCURVE-INVERT VESCURVE-FORWARD VESCURVE VESCURVE-PLOT EXAMPLES-DIR
set -u
invert=$1 forward=$2 vescurve=$3 plot=$4 ex=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"
cd "$work" || exit 1
cp "$ex/field-sounding.dat" field.dat
cp "$ex/profile-survey.csv" survey.csv
awk -F, -v OFS=, '{ $2 = $2 OFS (NR == 1 ? "y" : 5) } 1' survey.csv > mapped.csv
awk -F, -v OFS=, '{ $2 = $2 OFS (NR == 1 ? "y" : (substr($1, 2) + 0) % 3 * 10) } 1' survey.csv > area.csv
"$vescurve" < "$ex/two-layer.txt" > /dev/null && mv two-layer.out result.out

# Nothing left behind: no temporary beside an output.
no_temporaries() { ! find "$work" -name '.vescurve*' | grep -q .; }

# ---- Output names that gnuplot would read as a command, or as anything but
# a file: each output option and the plot script write exactly the file so
# named, and nothing runs.
if command -v gnuplot > /dev/null; then
  names=('|touch INJECTED #' "a'b\"c" $'line\nbreak' ' spaced name ' '-dash' '~tilde' $'x\nsystem("touch INJECTED")\n#')
  # Each name as a PNG or an SVG, in turn.
  exts=(png svg)
  for i in "${!names[@]}"; do
    name=${names[i]}
    for ext in "${exts[i % 2]}"; do
      out="$name.$ext"
      shown=$(printf '%q' "$out")
      for what in plot sample section map script; do
        rm -f -- "$out"
        case $what in
          plot) "$invert" --layers 2 --plot "$out" field.dat ;;
          sample) "$invert" --sample --samples 200 --plot "$out" field.dat ;;
          section) "$invert" --profile survey.csv --layers 2 --section "$out" ;;
          map) "$invert" --area area.csv --layers 2 --map depth@1 "$out" ;;
          script) "$plot" result.out "$out" ;;
        esac > /dev/null 2> err
        check "$what $shown: exit 0 ($(head -1 err))" test $? -eq 0
        check "$what $shown: the picture is written under that name" test -s "$out"
        check "$what $shown: nothing ran" test ! -e INJECTED -a ! -e '|touch INJECTED #'
      done
    done
  done
  # The plot script's default output is the result file's name with .png:
  # a result file named as a command draws into a file of that name.
  cp result.out '|touch INJECTED2 #'
  "$plot" '|touch INJECTED2 #' 2> err
  check "a result file named |touch ...: exit 0 ($(head -1 err))" test $? -eq 0
  check "its picture is |touch ... .png" test -s '|touch INJECTED2 #.png'
  check "and nothing ran" test ! -e INJECTED2 -a ! -e 'INJECTED2 #'
  # A title of any bytes, and a data file whose name is a command.
  cp field.dat '|touch INJECTED3 #'
  "$invert" --layers 2 --plot title.svg '|touch INJECTED3 #' > /dev/null
  check "a data file named |touch ...: nothing ran" test ! -e INJECTED3
  check "and it is the title" grep -q 'touch INJECTED3' title.svg
  check "no temporary is left beside the pictures" no_temporaries
fi

# ---- An output that is an input is refused before anything is written, by
# device and inode: the same name, another name of it, a symbolic link, a
# hard link; a survey's station files are inputs too.
cp field.dat keep.dat
ln -s field.dat soft.dat
ln field.dat hard.dat
cp field.dat data.png
mkdir table
cp field.dat table/a.svg
printf 'station,x,file\nA,0,a.svg\nB,10,a.svg\n' > table/stations.csv
cp table/a.svg keep-a.dat
cp survey.csv survey.svg
cp result.out keep-result.out
cp result.out result.png
while IFS='|' read -r option name input rest; do
  # shellcheck disable=SC2086
  bad "vescurve-invert: $option $name: the same file as the input $input; name another file" \
      "$invert" $rest $option "$name" "$input"
done <<TABLE
--curve|field.dat|field.dat|--layers 2
--curve|./field.dat|field.dat|--layers 2
--curve|soft.dat|field.dat|--layers 2
--curve|hard.dat|field.dat|--layers 2
--curve|field.dat|soft.dat|--layers 2
--plot|data.png|data.png|--layers 2
--ensemble|field.dat|field.dat|--sample --samples 200
--ensemble|hard.dat|field.dat|--sample --samples 200
TABLE
for option in --csv --geojson --section; do
  bad "vescurve-invert: $option survey.svg: the same file as the input survey.svg; name another file" \
      "$invert" --profile survey.svg $option survey.svg
  bad "vescurve-invert: $option table/a.svg: the same file as the input table/a.svg; name another file" \
      "$invert" --profile table/stations.csv --layers 2 $option table/a.svg
done
bad "vescurve-invert: --csv hard.dat and --geojson soft.dat name one file" \
    "$invert" --profile survey.csv --csv hard.dat --geojson soft.dat
bad "vescurve-invert: --curve pic.png and --plot pic.png name one file" \
    "$invert" --layers 2 --curve pic.png --plot pic.png keep.dat
check "the data file is as it was" cmp -s field.dat keep.dat
check "the surveys are as they were" sh -c 'cmp -s survey.csv "$1/profile-survey.csv" && cmp -s survey.svg survey.csv' - "$ex"
check "the station file is as it was" cmp -s table/a.svg keep-a.dat
if command -v gnuplot > /dev/null; then
  "$plot" result.png result.png 2> err
  check "vescurve-plot: a picture named as its result file is refused" test $? -eq 2
  check "and says so" grep -qx "vescurve-plot: result.png: the same file as the input result.png; name another file" err
  check "and the result file is as it was" cmp -s result.png keep-result.out
fi

# ---- A FIFO that no program writes is refused within seconds, as a data file, a
# survey, a survey's station file and a file of electrodes; a pipe that a
# program writes (a process substitution, standard input's) is read.
mkfifo fifo
printf 'station,x,file\nA,0,../fifo\n' > table/fifo.csv
refused_at_once() {  # WANT PROGRAM ARGS...: status 2 within 10 s, and the line
  local want=$1
  shift
  timeout 10 "$@" > /dev/null 2> err
  local st=$?
  check "no wait for a writer: $*" test "$st" -ne 124
  check "status 2 for: $*" test "$st" -eq 2
  check "the message for: $* (got: $(head -1 err))" test "$(head -1 err)" = "$want"
}
nobody="an empty pipe, or a FIFO that no program is writing"
refused_at_once "vescurve-invert: fifo: $nobody" "$invert" fifo
refused_at_once "vescurve-invert: fifo: $nobody" "$invert" --profile fifo
refused_at_once "vescurve-invert: table/fifo.csv:2: table/../fifo: $nobody" "$invert" --profile table/fifo.csv
refused_at_once "vescurve-forward: fifo: $nobody" "$forward" --rho 10 --electrodes fifo
device="not a file or a pipe (a device or a socket); not a file this program reads"
refused_at_once "vescurve-invert: /dev/zero: $device" "$invert" /dev/zero
refused_at_once "vescurve-forward: /dev/zero: $device" "$forward" --rho 10 --electrodes /dev/zero
"$invert" --profile survey.csv --layers 2 --json > from-file.json
"$invert" --profile <(cat survey.csv) --layers 2 --json > from-pipe.json
check "a survey through a process substitution reads as the file" cmp -s from-file.json from-pipe.json
"$invert" --layers 2 field.dat > from-file
cat field.dat | "$invert" --layers 2 /dev/stdin > from-stdin
check "a data file on standard input's pipe reads as the file" cmp -s from-file from-stdin
printf '0 inf 1 inf\n0 inf 2 inf\n' > electrodes
"$forward" --rho 10,100 --thk 5 --electrodes electrodes > e-file
"$forward" --rho 10,100 --thk 5 --electrodes <(cat electrodes) > e-pipe
check "electrodes through a process substitution read as the file" cmp -s e-file e-pipe
# A FIFO that a program holds open for writing is read to its end.
exec 3<> fifo
cat field.dat >&3
"$invert" --layers 2 fifo 3>&- > from-fifo &
reader=$!
# Once the program holds the FIFO open, the writer ends.
for _ in $(seq 200); do
  ls -l "/proc/$reader/fd" 2> /dev/null | grep -q "$work/fifo" && break
  sleep 0.05
done
exec 3>&-
wait "$reader"
check "a FIFO a program writes reads as the file" cmp -s from-file from-fifo

# ---- A write that fails part-way (a file size limit of 1024 bytes) leaves
# the old file as it was and no temporary, and says the file and the reason.
cutoff() {  # OPTION FILE ARGS...: the output OPTION FILE fails under the limit
  local option=$1 file=$2
  shift 2
  printf 'old\n' > "$file"
  (ulimit -f 1 && exec "$@" > /dev/null 2> err)
  local st=$?
  check "$option under a file size limit: status 2 (got $st)" test "$st" -eq 2
  check "$option under a file size limit: the old file stays" test "$(cat "$file")" = old
  check "$option under a file size limit: the message (got: $(head -1 err))" \
    grep -qx -e "vescurve-invert: $option $file: .*" -e "vescurve-plot: $file: .*" err
  check "$option under a file size limit: no temporary left" no_temporaries
}
cutoff --csv layers.csv "$invert" --profile survey.csv --csv layers.csv
check "--csv's reason is the system's" grep -qx "vescurve-invert: --csv layers.csv: File too large" err
if command -v gnuplot > /dev/null; then
  cutoff --map depth.png "$invert" --area area.csv --layers 2 --map depth@1 depth.png
fi
cutoff --geojson stations.geojson "$invert" --profile mapped.csv --layers 2 --geojson stations.geojson
cutoff --curve curve.txt "$invert" --layers 3 --curve curve.txt field.dat
check "--curve's reason is the system's" grep -qx "vescurve-invert: --curve curve.txt: File too large" err
cutoff --ensemble ensemble.csv "$invert" --sample --samples 200 --ensemble ensemble.csv field.dat
if command -v gnuplot > /dev/null; then
  cutoff --plot p.png "$invert" --layers 2 --plot p.png field.dat
  cutoff --plot p.svg "$invert" --sample --samples 200 --plot p.svg field.dat
  cutoff --section s.svg "$invert" --profile survey.csv --layers 2 --section s.svg
  cutoff vescurve-plot r.png "$plot" result.out r.png
  cutoff vescurve-plot r.svg "$plot" result.out r.svg
fi
# Written whole, the outputs replace the old files; a device is written
# straight, and its failure named.
"$invert" --profile survey.csv --layers 2 --csv layers.csv --geojson stations.geojson > /dev/null
check "a whole write replaces the old file" grep -q '^station,x,' layers.csv
bad "vescurve-invert: --csv /dev/full: No space left on device" "$invert" --profile survey.csv --layers 2 --csv /dev/full
"$invert" --profile survey.csv --layers 2 --csv /dev/stdout | cat > to-stdout
check "--csv /dev/stdout writes to standard output's pipe" grep -q '^station,x,' to-stdout

# ---- A failure names the option at fault.
if command -v gnuplot > /dev/null; then
  bad "vescurve-invert: --section nodir/s.png: No such file or directory" \
      "$invert" --profile survey.csv --layers 2 --section nodir/s.png
  bad "vescurve-invert: --plot nodir/p.png: No such file or directory" "$invert" --layers 2 --plot nodir/p.png field.dat
fi
bad "vescurve-invert: --csv nodir/l.csv: No such file or directory" "$invert" --profile survey.csv --layers 2 --csv nodir/l.csv
check "no temporary is left anywhere" no_temporaries

((fails == 0)) && echo "outputs: all checks passed"
exit $((fails > 0))
