# Sourced by the tests' scripts: named checks that report each result and count the failures,
# so a script can run all its checks and fail once at the end.
#   check DESCRIPTION COMMAND...   "ok: DESCRIPTION" or "FAILED: DESCRIPTION"; $failures counts
#   fail DESCRIPTION...            "FAILED: DESCRIPTION", counted, for checks written inline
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
