# Sourced by the tests' scripts: named checks that report each result and count the failures,
# so a script can run all its checks and fail once at the end.
#   check DESCRIPTION COMMAND...   "ok: DESCRIPTION" or "FAILED: DESCRIPTION"; $failures counts
#   fail DESCRIPTION...            "FAILED: DESCRIPTION", counted, for checks written inline
#   checks_end [LABEL PATH]...     at the end: when a check failed, shows each PATH that exists
#                                  under "--- LABEL" (a file's text, the names a folder holds),
#                                  says how many failed and ends the script with status 1
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
checks_end() {
  [ "$failures" -eq 0 ] && return 0
  while [ $# -ge 2 ]; do
    if [ -d "$2" ]; then
      echo "--- $1"
      (cd "$2" && find . -print | sort)
    elif [ -e "$2" ]; then
      echo "--- $1"
      cat "$2"
    fi
    shift 2
  done
  echo "$failures check(s) failed"
  exit 1
}
