#!/usr/bin/env bash
# What the record of verified files decides across starts, through the real updater. Files the
# list retires: a file it placed and nobody touched since is set aside under the retired ending,
# a file the player changed and one the updater never placed stay as they are, and a retired
# archive takes the files it placed with it, but for the one the player changed. An archive whose
# entries are dated a day ahead (an operator's clock ahead) is fetched once, not at every start,
# and so is a line before it that writes one of its files: the archive's content stands.
# A listed file that is current costs no request. With --kit, the retiring list is made by
# `updater-kit remove` and must come out byte for byte as the updater is given it here.
# Usage: record_across_starts.sh --updater PROGRAM --port PORT --server update_server.py
#          [--kit KIT] [--unrar-dll DLL --game EXE --wine-prefix DIR]   (the last three: Wine)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
kit= unrar_dll= game_stub= prefix=
while [ $# -gt 0 ]; do
  case $1 in
    --updater) updater=$2 ;;
    --port) port=$2 ;;
    --server) server_script=$2 ;;
    --kit) kit=$2 ;;
    --unrar-dll) unrar_dll=$2 ;;
    --game) game_stub=$2 ;;
    --wine-prefix) prefix=$2 ;;
    *) echo "record_across_starts.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
on_a_display "$@"
source "$here/../support/checks.sh"
source "$here/../support/update_server.sh"

make_work record-starts
server_pid=
stop_at_end server_pid

served=$work/server/update
game=$work/game
mkdir -p "$served" "$game/Didazuz"
printf 'kept file\r\n' >"$served/keep.dat"
printf 'a file of an earlier season\r\n' >"$served/旧.dat"
printf 'settings as shipped\r\n' >"$served/changed.dat"
printf 'made by the player\r\n' >"$game/player.dat"
printf 'town map from its own line\n' >"$served/town.map"
mkdir -p "$work/pack/maps" "$game/maps"
printf 'town map v4\n' >"$work/pack/maps/town.map"
touch -d tomorrow "$work/pack/maps/town.map"
(cd "$work/pack" && rar a -idq -r "$served/maps.rar" maps)
mkdir -p "$work/pack/stray"
printf 'packed one folder too high\n' >"$work/pack/stray/a.txt"
printf 'and this one too\n' >"$work/pack/stray/b.txt"
(cd "$work/pack" && rar a -idq -r "$served/stray.rar" stray)
if [ -n "$prefix" ]; then
  cp "$updater" "$game/updater.exe"
  cp "$unrar_dll" "$game/unrar.dll"
  cp "$game_stub" "$game/Tarvelin.exe"
else
  cp "$updater" "$game/updater"
  printf '#!/bin/sh\necho started >>"$(dirname "$0")/started.txt"\n' >"$game/Tarvelin.exe"
  chmod +x "$game/Tarvelin.exe"
fi
sha() { sha256sum "$1" | cut -c1-64; }
list=$game/Didazuz/UpFileList.txt
# player.dat's line names content the server does not have: the line fails, and the player's
# own file is never one the updater placed.
printf '%s\r\n' "; the list" \
  "1,keep.dat,keep.dat,sha256:$(sha "$served/keep.dat")" \
  "1,town.map,maps/town.map,sha256:$(sha "$served/town.map")" \
  "1,maps.rar,maps.rar,sha256:$(sha "$served/maps.rar")" \
  "1,stray.rar,stray.rar,sha256:$(sha "$served/stray.rar")" \
  "1,%E6%97%A7.dat,旧.dat,sha256:$(sha "$served/旧.dat")" \
  "1,changed.dat,changed.dat,sha256:$(sha "$served/changed.dat")" \
  "1,missing.dat,player.dat,sha256:$(sha "$served/keep.dat")" | iconv -f UTF-8 -t GBK >"$list"
printf '%s\r\n' "; the list" \
  "1,keep.dat,keep.dat,sha256:$(sha "$served/keep.dat")" \
  "1,town.map,maps/town.map,sha256:$(sha "$served/town.map")" \
  "1,maps.rar,maps.rar,sha256:$(sha "$served/maps.rar")" \
  ";retired:changed.dat" ";retired:player.dat" ";retired:stray.rar" ";retired:旧.dat" |
  iconv -f UTF-8 -t GBK >"$work/retiring.txt"

start_update_server "$server_script" "$port" "$work"

run() {
  rm -f "$game/started.txt" "$game/game-started.txt"
  local status=0
  if [ -n "$prefix" ]; then
    (cd "$game" && exec timeout 90 "$here/../windows/wine-run" "$prefix" updater.exe) || status=$?
  else
    (cd "$game" && exec timeout 60 ./updater) || status=$?
  fi
  check "the updater ended by itself (status $status)" test "$status" -eq 0
}

echo "--- first run: every file placed but the player's"
run
check "keep.dat arrived" cmp -s "$served/keep.dat" "$game/keep.dat"
check "旧.dat arrived" cmp -s "$served/旧.dat" "$game/旧.dat"
check "the player's file stayed" cmp -s <(printf 'made by the player\r\n') "$game/player.dat"
check "the archive was applied" cmp -s <(printf 'town map v4\n') "$game/maps/town.map"
check "the stray archive was applied" test -f "$game/stray/a.txt" -a -f "$game/stray/b.txt"
printf 'edited by the player\n' >"$game/stray/b.txt"
printf 'volume=3\r\n' >>"$game/changed.dat"

echo "--- the operator retires four names"
if [ -n "$kit" ]; then
  status=0
  "$kit" remove --list "$list" nothing.dat 2>"$work/stderr" >/dev/null || status=$?
  check "a name no line fetches is refused" grep -q "refused: nothing.dat: no line of the list fetches it" "$work/stderr"
  "$kit" remove --list "$list" 旧.dat changed.dat player.dat stray.rar >"$work/removed.txt" ||
    fail "remove: $(cat "$work/removed.txt")"
  check "remove drops the four lines and retires their names, every other byte kept" \
    cmp -s "$list" "$work/retiring.txt"
else
  cp "$work/retiring.txt" "$list"
fi

echo "--- second run: the retired files"
run
check "the placed, untouched file left its name" test ! -e "$game/旧.dat"
check "it was set aside, whole" cmp -s "$served/旧.dat" "$game/旧.dat.updater-retired~"
check "the file the player changed stayed" \
  cmp -s <(printf 'settings as shipped\r\nvolume=3\r\n') "$game/changed.dat"
check "the player's own file stayed" cmp -s <(printf 'made by the player\r\n') "$game/player.dat"
check "nothing else was set aside" test "$(ls "$game" | grep -c 'retired~')" -eq 1
check "the retired archive's untouched file was set aside" \
  cmp -s <(printf 'packed one folder too high\n') "$game/stray/a.txt.updater-retired~"
check "and gone from its name" test ! -e "$game/stray/a.txt"
check "its file the player edited stayed" \
  cmp -s <(printf 'edited by the player\n') "$game/stray/b.txt"
check "and was not set aside" test ! -e "$game/stray/b.txt.updater-retired~"
check "the run log tells" grep -q 'retired name=旧.dat' "$game/Didazuz/update.log"
check "keep.dat was asked for once in two runs" \
  test "$(grep -c '"GET /update/keep.dat' "$work/server.log")" -eq 1
check "the archive dated ahead was asked for once in two runs" \
  test "$(grep -c '"GET /update/maps.rar' "$work/server.log")" -eq 1

echo "--- third run: what was set aside stays for support to put back"
run
check "the set-aside copy is still there" cmp -s "$served/旧.dat" "$game/旧.dat.updater-retired~"
check "the archive was asked for once in three runs" \
  test "$(grep -c '"GET /update/maps.rar' "$work/server.log")" -eq 1
check "so was the line before it for one of its files" \
  test "$(grep -c '"GET /update/town.map' "$work/server.log")" -eq 1
check "and the archive's content stands" cmp -s <(printf 'town map v4\n') "$game/maps/town.map"
check "the run log tells of no second retirement" \
  test "$(grep -c 'retired name=' "$game/Didazuz/update.log")" -eq 2

checks_end "server log" "$work/server.log" "run log" "$game/Didazuz/update.log" "game folder" "$game"
echo "the record across starts: all checks passed"
