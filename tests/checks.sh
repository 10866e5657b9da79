# Helpers for the programs' end-to-end scripts: sourced, with $work set.
fails=0

# check WHAT COMMAND...: the command must succeed.
check() {
  local what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what"
    fails=$((fails + 1))
  fi
}

# bad LINE PROGRAM ARGS...: the program ends with status 2 and exactly LINE
# on standard error.
bad() {
  local want=$1
  shift
  "$@" > /dev/null 2> "$work/err"
  local st=$?
  check "status 2 for: $*" test "$st" -eq 2
  check "the message for: $* (got: $(head -1 "$work/err"))" test "$(head -1 "$work/err")" = "$want"
  check "one line for: $*" test "$(wc -l < "$work/err")" -eq 1
}
