#!/usr/bin/env bash
# The Windows program under Wine keeps its window alive at every wait, on a display and a Wine
# desktop of their own: the scenario of tests/support/responsive_scenario.sh, a large archive and
# a body that stalls. The close during the unpack goes from a helper started beforehand; during
# the stall the list reads, from another program as a screen reader reads it, with the line done
# so far marked.
# Usage: responsive_window.sh --updater EXE --unrar-dll DLL --game EXE --close-helper EXE
#          --list-reader EXE --port PORT --wine-prefix DIR --server update_server.py
#          --screenshots DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_script_start.sh" responsive_window on_own_display --close-helper --list-reader \
  --server=server_script --screenshots=shots -- "$@"
[ -f "$unrar_dll" ] || { echo "responsive_window: no $unrar_dll" >&2; exit 1; }

desktop=updater-responsive
# The band of the Wine desktop that holds the window's status line (Label1) and nothing else
# that changes: the frame's corner is at the form's place, 387,332.
status_band="300x16+391+$((332 + 23 + 158))"

source "$here/../support/slow_update_set.sh"
start_slow_update_set "$port" "$server_script"
mkdir -p "$shots"

platform=wine
request_wait=300
make_game() {  # make_game FOLDER LIST_LINES...
  local game=$1
  shift
  put_wine_updater "$game"
  printf '%s\r\n' "$@" >"$game/Didazuz/UpFileList.txt"
}
start_updater() {  # start_updater FOLDER
  wine_run_in "$1" 120 explorer "/desktop=$desktop,1024x768" updater.exe &
  run_pid=$!
}
close_window() {  # close_window post|send [--marker FILE] [--after PATH]
  local how=$1
  shift
  local options=()
  while [ $# -gt 0 ]; do
    options+=("$1" "$(winepath_of "$2")")
    shift 2
  done
  "$here/wine-run" "$prefix" explorer "/desktop=$desktop,1024x768" "$(winepath_of "$close_helper")" \
    "$how" "${options[@]}"
}
winepath_of() { echo "Z:${1//\//\\}"; }
game_started_after() {  # game_started_after FOLDER SINCE_MS: prints the milliseconds it took
  local game=$1 since=$2
  for _ in $(seq 1000); do
    [ -s "$game/game-started.txt" ] && break
    sleep 0.01
  done
  echo $(($(now_ms) - since))
}
wait_end() {
  wait "$run_pid" || true
  run_pid=
}
still_running() { test ! -e "$1/game-started.txt"; }
started_once() {
  sleep 0.3
  test "$(wc -l <"$1/game-started.txt" 2>/dev/null)" = 1
}
# The unpack has begun once its staging folder exists. The close goes from a helper started
# beforehand, the moment that folder appears: a helper started only then could come too late on
# a busy machine, with the unpack already over.
before_unpack_close() {
  close_window send --after "$1/.updater-unpack~" &
  closer=$!
}
close_during_unpack() {
  wait "$closer" || true
  wait_end
}
during_stall() {
  "$here/wine-run" "$prefix" explorer "/desktop=$desktop,1024x768" "$(winepath_of "$list_reader")" \
    "$(winepath_of "$work/list-names.txt")" || true
  wait_for 100 test -e "$work/list-names.txt" || true
  check "a screen reader reads each line with its mark during the stall" cmp -s \
    <(printf 'readme.txt(1)完成..\nstall.dat(2)\nafter.txt(3)\n') "$work/list-names.txt"
}
close_during_stall() {
  close_window post --marker "$work/close-sent" &
  # Timed from the moment the message went, not from the helper's start under Wine.
  for _ in $(seq 1000); do
    [ -e "$work/close-sent" ] && break
    sleep 0.01
  done
  local took
  took=$(game_started_after "$1" "$(now_ms)")
  wait_end
  check "a close during the stall started the game within a second ($took ms)" test "$took" -lt 1000
}

source "$here/../support/responsive_scenario.sh"
run_responsive_scenario

checks_end "server log" "$work/server.log" "list names read" "$work/list-names.txt"
echo "screenshots: $shots/downloading-wine.png $shots/unpacking-wine.png $shots/stalled-wine.png"
