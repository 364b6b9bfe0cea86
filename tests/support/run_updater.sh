# Sourced by the tests' scripts: the Linux updater started in a game folder as a player starts
# it, and waited for.
#   run_updater FOLDER [STARTER...]
# Runs FOLDER/updater from FOLDER (through STARTER when given, e.g. env -i ...) until it ends by
# itself. Calls the script's own `fail` when it does not end within a minute (it is then killed)
# or exits with a status other than 0. Then waits up to five seconds for the game's start note,
# FOLDER/started.txt. $updater_pid names the running updater, for the script's clean-up.
#   put_updater FOLDER [PROGRAM]
# Puts the updater (PROGRAM, $updater when not given) into FOLDER beside a stand-in game that
# notes each of its starts in FOLDER/started.txt.
put_updater() {
  cp "${2:-$updater}" "$1/updater"
  printf '#!/bin/sh\necho started >>"$(dirname "$0")/started.txt"\n' >"$1/Tarvelin.exe"
  chmod +x "$1/Tarvelin.exe"
}

updater_pid=
run_updater() {
  local folder=$1
  shift
  (cd "$folder" && exec "$@" ./updater) &
  updater_pid=$!
  for _ in $(seq 600); do
    kill -0 "$updater_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$updater_pid" 2>/dev/null; then
    kill "$updater_pid"
    wait "$updater_pid" 2>/dev/null || true
    updater_pid=
    fail "the updater did not end by itself within a minute"
    return 0
  fi
  local status=0
  wait "$updater_pid" || status=$?
  updater_pid=
  [ "$status" -eq 0 ] || fail "the updater exited with status $status"
  for _ in $(seq 50); do [ -f "$folder/started.txt" ] && break; sleep 0.1; done
}
