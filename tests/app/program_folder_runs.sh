#!/usr/bin/env bash
# The real program in game folders named in Chinese, German and Korean letters, each run under
# a bare environment (env -i) or a locale that is not UTF-8, with a libunrar.so beside it: a
# Chinese archive entry is unpacked into that folder, a damaged archive changes nothing, an
# archive replaces the library in use, the game keeps its mode when a list line replaces it,
# and nothing of the run is left behind.
# Usage: program_folder_runs.sh UPDATER PORT
set -euo pipefail
source "$(dirname "$0")/../support/script_start.sh"
take_arguments program_folder_runs updater port -- "$@"
need_display "the test"

make_work folders
server_pid=
stop_at_end server_pid
fail() {
  echo "FAILED ($case_name): $*" >&2
  exit 1
}
case_name=setup
source "$(dirname "$0")/../support/run_updater.sh"

library=$(ls /usr/lib/*/libunrar.so.5 | head -n 1)
server=$work/server/update
mkdir -p "$server" "$work/src/maps" "$work/src/lib" "$work/src/damaged"
printf 'town map v3\n' >"$work/src/maps/town.map"
printf 'notes\n' >"$work/src/说明.txt"
(cd "$work/src" && LC_ALL=C.UTF-8 rar a -idq -r "$server/maps.rar" maps 说明.txt)
{ cat "$library"; head -c 4096 /dev/zero; } >"$work/src/lib/libunrar.so"
(cd "$work/src/lib" && LC_ALL=C.UTF-8 rar a -idq -m1 "$server/lib.rar" libunrar.so)
printf 'new keep\n' >"$work/src/damaged/keep.txt"
for i in $(seq 0 1999); do echo "payload line $i"; done >"$work/src/damaged/payload.txt"
(cd "$work/src/damaged" && LC_ALL=C.UTF-8 rar a -idq -m0 "$server/damaged.rar" keep.txt payload.txt)
at=$(grep -boa 'payload line 1000' "$server/damaged.rar" | head -n 1 | cut -d: -f1)
printf 'P' | dd of="$server/damaged.rar" bs=1 seek="$at" conv=notrunc status=none
printf '#!/bin/sh\necho new >>"$(dirname "$0")/started.txt"\n' >"$server/game.sh"
printf 'news of the day\r\n' >"$server/news.txt"

(cd "$work/server" && exec python3 -m http.server --bind 127.0.0.1 "$port" >/dev/null 2>&1) &
server_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/update/news.txt" && break
  sleep 0.05
done

# folder name | how the program is started
runs=(
  "游戏|env -i DISPLAY=$DISPLAY XAUTHORITY=${XAUTHORITY:-}"
  "Größe|env LANG=C LC_ALL="
  "게임|env LC_ALL=POSIX"
)
for run in "${runs[@]}"; do
  folder=${run%%|*}
  starter=${run#*|}
  case_name="$folder, $starter"
  game=$work/games/$folder
  mkdir -p "$game/Didazuz"
  iconv -f UTF-8 -t GBK >"$game/Didazuz/UpFileList.txt" <<'LIST'
1,maps.rar,maps.rar
2,damaged.rar,damaged.rar
3,lib.rar,lib.rar
4,game.sh,Tarvelin.exe
5,news.txt,news.txt
LIST
  printf '#!/bin/sh\necho old >>"$(dirname "$0")/started.txt"\n' >"$game/Tarvelin.exe"
  chmod 0755 "$game/Tarvelin.exe"
  printf 'old keep\n' >"$game/keep.txt"
  cp "$library" "$game/libunrar.so"
  cp "$updater" "$game/updater"

  run_updater "$game" $starter  # unquoted: the starter is a command line of its own

  [ "$(cat "$game/maps/town.map" 2>/dev/null)" = "town map v3" ] || fail "maps.rar was not unpacked"
  [ "$(cat "$game/说明.txt" 2>/dev/null)" = "notes" ] || fail "the Chinese entry name was not unpacked"
  [ "$(cat "$game/keep.txt")" = "old keep" ] || fail "the damaged archive changed keep.txt"
  [ ! -e "$game/payload.txt" ] || fail "the damaged archive left payload.txt"
  cmp -s "$game/libunrar.so" "$work/src/lib/libunrar.so" || fail "the library was not replaced"
  [ "$(stat -c %a "$game/Tarvelin.exe")" = 755 ] || fail "the game lost its mode"
  [ "$(cat "$game/started.txt" 2>/dev/null)" = "new" ] || fail "the new game was not started"
  # damaged.rar, the second line, fails: the version is the first's.
  [ "$(od -An -tx1 "$game/Didazuz/ver.dat" | tr -d ' \n')" = "310d0a" ] || fail "ver.dat is not 1"
  expected="Didazuz
Tarvelin.exe
keep.txt
libunrar.so
maps
news.txt
started.txt
updater
说明.txt"
  [ "$(cd "$game" && LC_ALL=C ls -A)" = "$(LC_ALL=C sort <<<"$expected")" ] ||
    fail "the game folder holds: $(cd "$game" && ls -A | tr '\n' ' ')"
  [ "$(cd "$game/Didazuz" && ls -A | tr '\n' ' ')" = "UpFileList.txt update.log ver.dat " ] ||
    fail "Didazuz holds: $(ls -A "$game/Didazuz" | tr '\n' ' ')"
  # The run's log, in every environment: the damaged archive's line says why it failed.
  log=$game/Didazuz/update.log
  grep -q ' entry name=maps\.rar version=1 outcome=done ' "$log" &&
    grep -q ' entry name=damaged\.rar version=2 outcome=failed reason=archive .*unrar-code=' "$log" &&
    grep -q ' end version=1 version-file=written game=started$' "$log" ||
    fail "the run log: $(cat "$game/Didazuz/update.log")"
done
echo "program folder runs: all checks passed"
