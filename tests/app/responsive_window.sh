#!/usr/bin/env bash
# The real program keeps its window alive at every wait. Two runs on a display of their own:
#  - a large archive: the window is photographed while the entry before it downloads and while
#    the archive unpacks (the status line must have changed: 解压文件... is painted), and a close
#    asked for during the unpack stops it at once, with nothing of the archive in place;
#  - a body that stalls: a close ends the program within a second, with the version file
#    and one start of the game.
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

# make_game FOLDER LIST_LINES...
make_game() {
  local game=$1
  shift
  mkdir -p "$game/Didazuz"
  printf '%s\r\n' "$@" >"$game/Didazuz/UpFileList.txt"
  cp "$updater" "$game/updater"
  printf '#!/bin/sh\necho started >>"$(dirname "$0")/game-started.txt"\n' >"$game/Tarvelin.exe"
  chmod +x "$game/Tarvelin.exe"
}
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

# --- A long unpack.
game=$work/unpack
make_game "$game" "1,slow.dat,slow.dat" "2,zeros.rar,zeros.rar" "3,after.txt,after.txt"
(cd "$game" && exec ./updater) &
run_pid=$!
wait_for 200 requested slow.dat && sleep 0.8
import -window root "$shots/downloading-fltk.png"
# The unpack has begun once its staging folder exists.
wait_for 300 test -d "$game/.updater-unpack~" || true
import -window root "$shots/unpacking-fltk.png"
check "the program was still unpacking when the close was sent" kill -0 "$run_pid"
"$close_helper" "$title" || true
closed=$(now_ms)
took=$(wait_end "$closed")
check "a close during the unpack ended the program within a second ($took ms)" test "$took" -lt 1000
check "nothing of the stopped archive was put in place" test ! -e "$game/zeros.dat"
check "the archive was deleted (its line has no digest)" test ! -e "$game/zeros.rar"
check "ver.dat holds the version before the stopped line" cmp -s <(printf '1\r\n') "$game/Didazuz/ver.dat"
check "no entry after the close was fetched" bash -c "! grep -q 'GET /update/after.txt' '$work/server.log'"
check "the game started once" test "$(cat "$game/game-started.txt" 2>/dev/null)" = started
check "the status line was painted during the unpack" bash -c \
  "! cmp -s <(convert '$shots/downloading-fltk.png' -crop $status_band +repage rgb:-) \
             <(convert '$shots/unpacking-fltk.png' -crop $status_band +repage rgb:-)"
rm -f "$game/zeros.dat"

# --- A stalled body.
game=$work/stall
make_game "$game" "1,readme.txt,readme.txt" "2,stall.dat,stall.dat" "3,after.txt,after.txt"
(cd "$game" && exec ./updater) &
run_pid=$!
wait_for 200 requested stall.dat && sleep 1
import -window root "$shots/stalled-fltk.png"
check "the program was waiting for the stalled body" kill -0 "$run_pid"
"$close_helper" "$title" || true
closed=$(now_ms)
took=$(wait_end "$closed")
check "a close during the stall ended the program within a second ($took ms)" test "$took" -lt 1000
check "ver.dat holds the last version reached" cmp -s <(printf '1\r\n') "$game/Didazuz/ver.dat"
check "the game started once" test "$(cat "$game/game-started.txt" 2>/dev/null)" = started
check "nothing of the stalled file is left" bash -c "! ls '$game' | grep -q stall"
check "no entry after the close was fetched" bash -c "! grep -q 'GET /update/after.txt' '$work/server.log'"

checks_end "server log" "$work/server.log"
echo "screenshots: $shots/downloading-fltk.png $shots/unpacking-fltk.png $shots/stalled-fltk.png"
