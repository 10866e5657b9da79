#!/bin/sh
# The inversion's products include only what stands below them: each folder
# of inversion/src may include its own headers and those of the folders on
# its line here, and the installed vescurve/*.h headers.  A folder not on the
# list fails too, so that a new one says where it stands.
#   layering_test.sh SOURCE-DIR [FOLDER:ALLOWED...]   (the second form, for
#   its own self-test, replaces the table)
set -u
src=$1/inversion/src
shift
if [ $# -eq 0 ]; then
  set -- core:core fit:core,fit sampler:core,sampler search:core,fit,sampler,search \
         profile:core,fit,sampler,search,profile area:area input:input output:output
fi
fails=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  allowed=
  for rule in "$@"; do
    [ "${rule%%:*}" = "$folder" ] && allowed=${rule#*:}
  done
  if [ -z "$allowed" ]; then
    echo "inversion/src/$folder: a folder with no place in the layering"
    fails=$((fails + 1))
    continue
  fi
  for file in "$dir"*; do
    # Every quoted include names a folder of src/ or an installed header.
    for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
      top=${inc%%/*}
      [ "$top" = vescurve ] && continue
      if [ "$top" = "$inc" ] || ! printf ',%s,' "$allowed" | grep -q ",$top,"; then
        echo "inversion/src/$folder/$(basename "$file") includes \"$inc\", outside $allowed"
        fails=$((fails + 1))
      fi
    done
  done
done
[ "$fails" -eq 0 ] && echo "the inversion's folders include nothing beside or above them"
[ "$fails" -eq 0 ]
