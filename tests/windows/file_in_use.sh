#!/usr/bin/env bash
# Files of the game in use while the updater runs, under Wine: a launcher running from the game
# folder is replaced through the set-aside, a file that its program holds against renaming fails
# its own line only, and the run goes on to the next line and to its end. The next start, with
# nothing in use any more, removes what was set aside and replaces the file that was held.
#
# Usage: file_in_use.sh --updater EXE --unrar-dll DLL --game EXE --holder EXE --port PORT
#          --wine-prefix DIR --server update_server.py
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

while [ $# -gt 0 ]; do
  case $1 in
    --updater) updater=$2 ;;
    --unrar-dll) unrar_dll=$2 ;;
    --game) game_stub=$2 ;;
    --holder) holder=$2 ;;
    --port) port=$2 ;;
    --wine-prefix) prefix=$2 ;;
    --server) server_script=$2 ;;
    *) echo "file_in_use: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --updater "$updater" --unrar-dll "$unrar_dll" \
    --game "$game_stub" --holder "$holder" --port "$port" --wine-prefix "$prefix" \
    --server "$server_script"
fi

source "$here/../support/checks.sh"

work=$(mktemp -d /tmp/updater-in-use-XXXXXX)
server_pid=
holder_pid=
cleanup() {
  [ -n "$holder_pid" ] && { touch "$work/game/release"; wait "$holder_pid" 2>/dev/null || true; }
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

served=$work/server/update
mkdir -p "$served"
printf 'launcher v2\r\n' >"$served/launcher.exe"
printf 'locked v2\r\n' >"$served/locked.dat"
printf 'Welcome to the new season.\r\n' >"$served/readme.txt"

game=$work/game
mkdir -p "$game/Didazuz"
cp "$updater" "$game/updater.exe"
cp "$unrar_dll" "$game/unrar.dll"
cp "$game_stub" "$game/Tarvelin.exe"
cp "$holder" "$game/launcher.exe"
printf 'locked v1\r\n' >"$game/locked.dat"
printf '1,launcher.exe,launcher.exe\r\n2,locked.dat,locked.dat\r\n3,readme.txt,readme.txt\r\n' \
  >"$game/Didazuz/UpFileList.txt"

if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/"; then
  echo "file_in_use: something already answers on 127.0.0.1:$port" >&2
  exit 1
fi
python3 "$server_script" --root "$work/server" --port "$port" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/" && break
  sleep 0.1
done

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
  (cd "$game" && exec timeout 90 "$here/wine-run" "$prefix" updater.exe) || status=$?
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
for _ in $(seq 50); do
  [ -s "$game/game-started.txt" ] && break
  sleep 0.1
done
check "the game was started" test -s "$game/game-started.txt"

echo "--- second run: nothing in use any more"
touch "$game/release"
wait "$holder_pid" || true
holder_pid=
run_updater
check "what was set aside is gone" test ! -e "$game/launcher.exe.updater-old~"
check "the file held before is replaced now" cmp -s "$served/locked.dat" "$game/locked.dat"
check "the launcher is the new one" cmp -s "$served/launcher.exe" "$game/launcher.exe"

if [ "$failures" -gt 0 ]; then
  echo "--- server log"
  cat "$work/server.log"
  echo "--- game folder"
  (cd "$game" && find . -print | sort)
  echo "$failures check(s) failed"
  exit 1
fi
