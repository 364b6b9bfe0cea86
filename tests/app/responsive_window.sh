#!/usr/bin/env bash
# The real program keeps its window alive at every wait, on a display of its own: the scenario
# of tests/support/responsive_scenario.sh, a large archive and a body that stalls, with the
# FLTK window closed as its title bar's box closes it.
# Usage: responsive_window.sh UPDATER PORT UPDATE_SERVER CLOSE_HELPER SCREENSHOT_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments responsive_window updater port server_script close_helper shots -- "$@"
on_own_display "$@"

title=游戏更新
# Where the window's client area sits on the display (the form's place; no window manager),
# and the band of it that holds the status line (Label1) and nothing else that changes.
client_x=387 client_y=332
status_band="300x16+$((client_x))+$((client_y + 158))"

source "$here/../support/checks.sh"
source "$here/../support/slow_update_set.sh"
start_slow_update_set "$port" "$server_script"
mkdir -p "$shots"

platform=fltk
request_wait=200
make_game() {  # make_game FOLDER LIST_LINES...
  local game=$1
  shift
  mkdir -p "$game/Didazuz"
  printf '%s\r\n' "$@" >"$game/Didazuz/UpFileList.txt"
  cp "$updater" "$game/updater"
  printf '#!/bin/sh\necho started >>"$(dirname "$0")/game-started.txt"\n' >"$game/Tarvelin.exe"
  chmod +x "$game/Tarvelin.exe"
}
start_updater() {
  (cd "$1" && exec ./updater) &
  run_pid=$!
}
still_running() { kill -0 "$run_pid"; }
started_once() { test "$(cat "$1/game-started.txt" 2>/dev/null)" = started; }
# Waits for the program to end; prints the milliseconds from `since` to its end.
wait_end() {
  local since=$1
  for _ in $(seq 1200); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.01
  done
  local ended
  ended=$(now_ms)
  wait "$run_pid" || true
  run_pid=
  echo $((ended - since))
}
# Closes the window as the box of its title bar does; prints the milliseconds from the close to
# the program's end.
close_and_wait() {
  "$close_helper" "$title" || true
  local closed
  closed=$(now_ms)
  wait_end "$closed"
}
before_unpack_close() { :; }
close_during_unpack() {
  local took
  took=$(close_and_wait)
  check "a close during the unpack ended the program within a second ($took ms)" test "$took" -lt 1000
}
during_stall() { :; }
close_during_stall() {
  local took
  took=$(close_and_wait)
  check "a close during the stall ended the program within a second ($took ms)" test "$took" -lt 1000
}

source "$here/../support/responsive_scenario.sh"
run_responsive_scenario

checks_end "server log" "$work/server.log"
echo "screenshots: $shots/downloading-fltk.png $shots/unpacking-fltk.png $shots/stalled-fltk.png"
