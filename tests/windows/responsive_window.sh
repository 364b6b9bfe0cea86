#!/usr/bin/env bash
# The Windows program under Wine keeps its window alive at every wait. Two runs on a display
# and a Wine desktop of their own:
#  - a large archive: the window is photographed while the entry before it downloads and while
#    the archive unpacks (the status line must have changed: 解压文件... is painted), and a close
#    delivered during the unpack stops it at once, with nothing of the archive in place;
#  - a body that stalls: the list reads, from another program as a screen reader reads it,
#    with the line done so far marked; a close ends the program within a second, with the
#    version file and one start of the game.
# Usage: responsive_window.sh --updater EXE --unrar-dll DLL --game EXE --close-helper EXE
#          --list-reader EXE --port PORT --wine-prefix DIR --server update_server.py
#          --screenshots DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_options responsive_window --updater --unrar-dll --game=game_stub --close-helper \
  --list-reader --port --wine-prefix=prefix --server=server_script --screenshots=shots -- "$@"
on_own_display "$@"
[ -f "$unrar_dll" ] || { echo "responsive_window: no $unrar_dll" >&2; exit 1; }

desktop=updater-responsive
# The band of the Wine desktop that holds the window's status line (Label1) and nothing else
# that changes: the frame's corner is at the form's place, 387,332.
status_band="300x16+391+$((332 + 23 + 158))"

source "$here/../support/checks.sh"
source "$here/../support/slow_update_set.sh"
start_slow_update_set "$port" "$server_script"
mkdir -p "$shots"

make_game() {  # make_game FOLDER LIST_LINES...
  local game=$1
  shift
  mkdir -p "$game/Didazuz"
  printf '%s\r\n' "$@" >"$game/Didazuz/UpFileList.txt"
  cp "$updater" "$game/updater.exe"
  cp "$unrar_dll" "$game/unrar.dll"
  cp "$game_stub" "$game/Tarvelin.exe"
}
start_updater() {  # start_updater FOLDER
  (
    cd "$1"
    exec timeout 120 "$here/wine-run" "$prefix" explorer "/desktop=$desktop,1024x768" updater.exe
  ) &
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

# --- A long unpack.
game=$work/unpack
make_game "$game" "1,slow.dat,slow.dat" "2,zeros.rar,zeros.rar" "3,after.txt,after.txt"
start_updater "$game"
wait_for 300 requested slow.dat && sleep 0.8
import -window root "$shots/downloading-wine.png"
# The unpack has begun once its staging folder exists. The close goes from a helper started
# beforehand, the moment that folder appears: a helper started only then could come too late
# on a busy machine, with the unpack already over.
close_window send --after "$game/.updater-unpack~" &
closer=$!
wait_for 300 test -d "$game/.updater-unpack~" || true
import -window root "$shots/unpacking-wine.png"
check "the program was still unpacking when the close was sent" test ! -e "$game/game-started.txt"
wait "$closer" || true
wait_end
check "nothing of the stopped archive was put in place" test ! -e "$game/zeros.dat"
check "the archive was deleted (its line has no digest)" test ! -e "$game/zeros.rar"
check "ver.dat holds the version before the stopped line" cmp -s <(printf '1\r\n') "$game/Didazuz/ver.dat"
check "no entry after the close was fetched" bash -c "! grep -q 'GET /update/after.txt' '$work/server.log'"
sleep 0.3
check "the game started once" test "$(wc -l <"$game/game-started.txt" 2>/dev/null)" = 1
check "the status line was painted during the unpack" bash -c \
  "! cmp -s <(convert '$shots/downloading-wine.png' -crop $status_band +repage rgb:-) \
             <(convert '$shots/unpacking-wine.png' -crop $status_band +repage rgb:-)"
rm -f "$game/zeros.dat"

# --- A stalled body.
game=$work/stall
make_game "$game" "1,readme.txt,readme.txt" "2,stall.dat,stall.dat" "3,after.txt,after.txt"
start_updater "$game"
wait_for 300 requested stall.dat && sleep 1
import -window root "$shots/stalled-wine.png"
check "the program was waiting for the stalled body" test ! -e "$game/game-started.txt"
"$here/wine-run" "$prefix" explorer "/desktop=$desktop,1024x768" "$(winepath_of "$list_reader")" \
  "$(winepath_of "$work/list-names.txt")" || true
wait_for 100 test -e "$work/list-names.txt" || true
check "a screen reader reads each line with its mark during the stall" cmp -s \
  <(printf 'readme.txt(1)完成..\nstall.dat(2)\nafter.txt(3)\n') "$work/list-names.txt"
close_window post --marker "$work/close-sent" &
# Timed from the moment the message went, not from the helper's start under Wine.
for _ in $(seq 1000); do
  [ -e "$work/close-sent" ] && break
  sleep 0.01
done
took=$(game_started_after "$game" "$(now_ms)")
wait_end
check "a close during the stall started the game within a second ($took ms)" test "$took" -lt 1000
check "ver.dat holds the last version reached" cmp -s <(printf '1\r\n') "$game/Didazuz/ver.dat"
sleep 0.3
check "the game started once" test "$(wc -l <"$game/game-started.txt" 2>/dev/null)" = 1
check "nothing of the stalled file is left" bash -c "! ls '$game' | grep -q stall"
check "no entry after the close was fetched" bash -c "! grep -q 'GET /update/after.txt' '$work/server.log'"

checks_end "server log" "$work/server.log" "list names read" "$work/list-names.txt"
echo "screenshots: $shots/downloading-wine.png $shots/unpacking-wine.png $shots/stalled-wine.png"
