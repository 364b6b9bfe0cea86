#!/usr/bin/env bash
# Files of the game in use while the updater runs, under Wine: a launcher running from the game
# folder is replaced through the set-aside, a file that its program holds against renaming fails
# its own line only, and the run goes on to the next line and to its end. The next start, with
# nothing in use any more, removes what was set aside and replaces the file that was held. A
# file set aside by a run stopped before the new one took its name is put back at the next start.
#
# Usage: file_in_use.sh --updater EXE --unrar-dll DLL --game EXE --holder EXE --port PORT
#          --wine-prefix DIR --server update_server.py
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_script_start.sh" file_in_use on_a_display --holder --server=server_script -- "$@"

make_work in-use
server_pid=
holder_pid=
stop_at_end server_pid
at_end '[ -z "$holder_pid" ] || { touch "$work/game/release"; wait "$holder_pid" 2>/dev/null; }'

served=$work/server/update
mkdir -p "$served"
printf 'launcher v2\r\n' >"$served/launcher.exe"
printf 'locked v2\r\n' >"$served/locked.dat"
printf 'Welcome to the new season.\r\n' >"$served/readme.txt"

game=$work/game
put_wine_updater "$game"
cp "$holder" "$game/launcher.exe"
printf 'locked v1\r\n' >"$game/locked.dat"
printf '1,launcher.exe,launcher.exe\r\n2,locked.dat,locked.dat\r\n3,readme.txt,readme.txt\r\n' \
  >"$game/Didazuz/UpFileList.txt"

source "$here/../support/update_server.sh"
start_update_server "$server_script" "$port" "$work"

# The launcher runs from the game folder and holds locked.dat.
(cd "$game" && exec "$here/wine-run" "$prefix" launcher.exe locked.dat) &
holder_pid=$!
for _ in $(seq 900); do
  [ -e "$game/holding" ] && break
  sleep 0.1
done
check "the launcher runs and holds locked.dat" test -e "$game/holding"
original_launcher=$(mktemp "$work/launcher-XXXXXX")
cp "$game/launcher.exe" "$original_launcher"

run_updater() {
  local status=0
  wine_run_in "$game" 90 updater.exe || status=$?
  check "the updater ended by itself (status $status)" test "$status" -eq 0
}

echo "--- first run: launcher.exe running, locked.dat held"
run_updater
check "the running launcher was replaced" cmp -s "$served/launcher.exe" "$game/launcher.exe"
check "its old file was set aside, whole" cmp -s "$original_launcher" "$game/launcher.exe.updater-old~"
check "the held file kept its content" cmp -s <(printf 'locked v1\r\n') "$game/locked.dat"
check "no receive file stayed beside it" test ! -e "$game/locked.dat.updater-receive~"
check "the line after it was fetched" cmp -s "$served/readme.txt" "$game/readme.txt"
check "every line was asked for" test "$(grep -c '"GET /update/' "$work/server.log")" -eq 3
check "the version stops before the held file's failed line" \
  cmp -s <(printf '1\r\n') "$game/Didazuz/ver.dat"
wait_game_started "$game"
check "the game was started" test -s "$game/game-started.txt"

echo "--- second run: nothing in use any more"
touch "$game/release"
wait "$holder_pid" || true
holder_pid=
run_updater
check "what was set aside is gone" test ! -e "$game/launcher.exe.updater-old~"
check "the file held before is replaced now" cmp -s "$served/locked.dat" "$game/locked.dat"
check "the launcher is the new one" cmp -s "$served/launcher.exe" "$game/launcher.exe"

echo "--- third run: an earlier one was stopped between the two renames, and the fetch fails"
mv "$game/readme.txt" "$game/readme.txt.updater-old~"
rm "$served/readme.txt"
run_updater
check "the set-aside file is back under its name, whole" \
  cmp -s <(printf 'Welcome to the new season.\r\n') "$game/readme.txt"
check "and no copy of it is left" test ! -e "$game/readme.txt.updater-old~"

checks_end "server log" "$work/server.log" "game folder" "$game"
