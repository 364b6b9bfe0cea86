#!/usr/bin/env bash
# Paths beyond 260 characters under Wine: from a game folder of some 230 characters (Wine starts
# no program from a deeper one), a list line whose local name lies in folders that take it past
# 260, and an archive whose entries unpack there past 260 too. Both are put in place; what the
# run leaves is as for any other folder, and the next start finds the archive still applied.
#
# Usage: long_paths.sh --updater EXE --unrar-dll DLL --game EXE --port PORT --wine-prefix DIR
#          --server update_server.py
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_script_start.sh" long_paths on_a_display --server=server_script -- "$@"

make_work long
server_pid=
stop_at_end server_pid

# The game folder: Z:\ and the path here, padded with folders to some 230 characters.
game=$work/game
while [ $((${#game} + 2)) -lt 220 ]; do game=$game/folder-of-the-game; done
# The local name's folders, relative to the game folder, and the archive's: each past 260 when
# joined to it.
deep=data
while [ $((${#game} + 2 + ${#deep})) -lt 280 ]; do deep=$deep/maps; done
deep_windows=${deep//\//\\}

served=$work/server/update
mkdir -p "$served" "$work/archive/$deep"
printf 'Welcome to the new season.\r\n' >"$served/readme.txt"
printf 'town map v3\n' >"$work/archive/$deep/town.map"
# Dated well before the run, so that the record trusts its stamp at once.
touch -d '1 hour ago' "$work/archive/$deep/town.map"
(cd "$work/archive" && LC_ALL=C.UTF-8 rar a -idq -r "$served/maps.rar" data)

put_wine_updater "$game"
mkdir -p "$game/$deep"
printf 'old town map\n' >"$game/$deep/town.map"
maps_sha=$(sha256sum "$served/maps.rar" | cut -c1-64)
printf '1,readme.txt,%s\\readme.txt\r\n2,maps.rar,maps.rar,sha256:%s\r\n' "$deep_windows" \
  "$maps_sha" >"$game/Didazuz/UpFileList.txt"
echo "game folder: $((${#game} + 2)) characters; the files in it: $((${#game} + 2 + ${#deep} + 11))"

source "$here/../support/update_server.sh"
start_update_server "$server_script" "$port" "$work"

status=0
wine_run_in "$game" 90 updater.exe || status=$?
check "the updater ended by itself (status $status)" test "$status" -eq 0
check "the file past 260 characters was fetched" cmp -s "$served/readme.txt" "$game/$deep/readme.txt"
check "the archive's entry past 260 characters replaced the old one" \
  cmp -s "$work/archive/$deep/town.map" "$game/$deep/town.map"
check "the archive was deleted" test ! -e "$game/maps.rar"
check "nothing of the unpacking is left" test ! -e "$game/.updater-unpack~"
check "nothing of the transfer is left" bash -c "! ls -a '$game/$deep' | grep -q updater-"
check "the version reached is the last line's" cmp -s <(printf '2\r\n') "$game/Didazuz/ver.dat"
# The game the updater started writes into the folder after the updater ended: it is waited for,
# or the removal of the work folder at the end races its write.
wait_game_started "$game"
check "the game was started" test -s "$game/game-started.txt"

# The game folder is long enough for the program's own folder to be in the long form: the
# archive applied there is found in place at the next start, and fetched no more.
requests=$(grep -c '"GET /update/' "$work/server.log")
status=0
wine_run_in "$game" 90 updater.exe || status=$?
check "the second start ended by itself (status $status)" test "$status" -eq 0
check "the second start fetched the line without a digest only" \
  test "$(grep -c '"GET /update/' "$work/server.log")" -eq $((requests + 1))
check "the archive applied before was not fetched again" \
  test "$(grep -c '"GET /update/maps.rar' "$work/server.log")" -eq 1

checks_end "server log" "$work/server.log" "game folder" "$game"
