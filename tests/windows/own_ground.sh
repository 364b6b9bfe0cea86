#!/usr/bin/env bash
# The Windows program under Wine in game folders where others have put things in the updater's
# own places: an archive carrying the update list (in another case, as Windows takes it, or
# under its short name) and the record, planted staging journals (an absolute place, one above
# the game, cut, a folder), and a kill among an archive's moves followed by a cut journal.
# Nothing outside the game changes, no file of the player is lost, and every start runs to the
# game.
#
# Usage: own_ground.sh --updater EXE --unrar-dll DLL --game EXE --port PORT --wine-prefix DIR
#          --server update_server.py
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_script_start.sh" own_ground on_a_display --server=server_script -- "$@"

make_work own-ground-wine
server_pid=
stop_at_end server_pid

served=$work/server/update
mkdir -p "$served" "$work/pack/didazuz" "$work/pack/data"
printf 'news\r\n' >"$served/news.txt"
printf '1,evil.txt,evil.txt\r\n' >"$work/pack/didazuz/upfilelist.txt"
printf 'readme v2\r\n' >"$work/pack/data/readme.txt"
(cd "$work/pack" && rar a -idq -r "$served/list.rar" data didazuz)
rm -rf "$work/pack/didazuz" && mkdir -p "$work/pack/Didazuz"
printf 'forged\r\n' >"$work/pack/Didazuz/verified.dat"
(cd "$work/pack" && rar a -idq -r "$served/record.rar" data Didazuz)
# Enough entries that a kill lands among their moves.
entries=1500
mkdir -p "$work/many/many"
for i in $(seq $entries); do printf 'new %s\n' "$i" >"$work/many/many/f$i.txt"; done
(cd "$work/many" && rar a -idq -m0 -r "$served/many.rar" many)

make_game() {
  game=$work/$1
  put_wine_updater "$game"
  printf '%s\r\n' "${@:2}" >"$game/Didazuz/UpFileList.txt"
}

run_updater() {
  local status=0
  wine_run_in "$game" 90 updater.exe || status=$?
  check "$1: the updater ended by itself (status $status)" test "$status" -eq 0
  wait_game_started "$game"
  check "$1: the game was started" test -s "$game/game-started.txt"
}

source "$here/../support/update_server.sh"
start_update_server "$server_script" "$port" "$work"

# 1. Archives carrying the list (as "didazuz\upfilelist.txt") or the record fail their lines
# with nothing of them applied; the run goes on.
for archive in list record; do
  make_game "carries-$archive" "1,$archive.rar,$archive.rar" "2,news.txt,news.txt"
  cp "$game/Didazuz/UpFileList.txt" "$work/list-before"
  run_updater "carries $archive"
  check "carries $archive: the list stays the player's" \
    cmp -s "$game/Didazuz/UpFileList.txt" "$work/list-before"
  check "carries $archive: no forged record" \
    test "$(cat "$game/Didazuz/verified.dat" 2>/dev/null)" != $'forged\r'
  check "carries $archive: nothing of the archive is applied" test ! -e "$game/data/readme.txt"
  check "carries $archive: its line failed (ver.dat 0)" \
    cmp -s <(printf '0\r\n') "$game/Didazuz/ver.dat"
  check "carries $archive: the next line was fetched" cmp -s "$served/news.txt" "$game/news.txt"
done

# 1b. An archive carrying the list under its short (8.3) name, as the system gives it in the
# player's folder, fails its line too: the name reaches the very file.
make_game carries-short-name "1,short.rar,short.rar" "2,news.txt,news.txt"
cp "$game/Didazuz/UpFileList.txt" "$work/list-before"
short=$(cd "$game/Didazuz" && "$here/wine-run" "$prefix" cmd /c dir /x UpFileList.txt | tr -d '\r' |
  awk '$NF == "UpFileList.txt" && NF >= 5 { print $(NF-1) }')
check "the list has a short name ($short)" test -n "$short"
rm -rf "$work/pack" && mkdir -p "$work/pack/Didazuz"
printf '1,evil.txt,evil.txt\r\n' >"$work/pack/Didazuz/$short"
(cd "$work/pack" && rar a -idq -r "$served/short.rar" Didazuz)
run_updater "carries the list's short name"
check "carries the list's short name: the list stays the player's" \
  cmp -s "$game/Didazuz/UpFileList.txt" "$work/list-before"
check "carries the list's short name: its line failed (ver.dat 0)" \
  cmp -s <(printf '0\r\n') "$game/Didazuz/ver.dat"
check "carries the list's short name: the next line was fetched" \
  cmp -s "$served/news.txt" "$game/news.txt"

# 2. Planted journals, their paths in UTF-16 as the Windows program writes them.
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
path_field() { printf '%s:' "$((2 * ${#1}))"; utf16 "$1"; }
seal() {
  cat "$1" >"$1.sealed"
  printf 'end %s\n' "$(sha256sum "$1" | cut -c1-64)" >>"$1.sealed"
  mv "$1.sealed" "$1"
}
victim=$work/victim
victim_windows="Z:${victim//\//\\}"
for kind in absolute above cut folder; do
  make_game "planted-$kind" "1,news.txt,news.txt"
  printf "the player's own\r\n" >"$victim"
  printf 'current\r\n' >"$game/game.dat"
  staging=$game/.updater-unpack~
  mkdir -p "$staging/old"
  printf 'kept notes\r\n' >"$staging/old/notes.txt"
  printf 'old game.dat\r\n' >"$staging/old/game.dat"
  journal=$staging/journal
  {
    printf 'updater unpack journal 2\n'
    path_field old
    printf K
    case $kind in
    absolute) path_field "$victim_windows" ;;
    *) path_field '..\victim' ;;
    esac
    path_field 'new\game.dat'
  } >"$journal"
  seal "$journal"
  case $kind in
  cut) truncate -s -1 "$journal" ;;
  folder) rm "$journal" && mkdir "$journal" ;;
  esac
  run_updater "$kind"
  check "$kind: nothing outside the game changes" test "$(cat "$victim")" = "the player's own"$'\r'
  check "$kind: what has its place free goes back" \
    test "$(cat "$game/notes.txt" 2>/dev/null)" = $'kept notes\r'
  check "$kind: what has not stays kept" \
    test "$(cat "$staging/old/game.dat" 2>/dev/null)" = $'old game.dat\r'
  check "$kind: the player's file stays" test "$(cat "$game/game.dat")" = $'current\r'
  check "$kind: the run goes on" cmp -s "$served/news.txt" "$game/news.txt"
done

# 3. Killed among an archive's moves, its journal then cut and the archive gone: every old
# content is in place or kept aside, and the next start applies the archive whole.
# The numbers from 1 to $entries for which none of the FILES f<i>.txt holds "WORD <i>".
not_holding() {
  local word=$1
  shift
  { grep -H . "$@" 2>/dev/null || true; } | tr -d '\r' | awk -F: -v n="$entries" -v word="$word" '
    { i = $1; sub(/.*\/f/, "", i); sub(/\.txt$/, "", i); if ($2 == word " " i) ok[i] = 1 }
    END { for (i = 1; i <= n; i++) if (!(i in ok)) print i }'
}
make_game killed "1,many.rar,many.rar,sha256:$(sha256sum "$served/many.rar" | cut -c1-64)"
mkdir -p "$game/many"
for i in $(seq $entries); do printf 'old %s\n' "$i" >"$game/many/f$i.txt"; done
journal=$game/.updater-unpack~/journal
(cd "$game" && exec "$here/wine-run" "$prefix" updater.exe) &
starter=$!
# Killed once a few old contents are kept aside: the moves have begun and go on.
for _ in $(seq 6000); do
  [ "$(ls -A "$game/.updater-unpack~/old/many" 2>/dev/null | wc -l)" -ge 20 ] && break
  sleep 0.01
done
# The program itself, by its pid: the child of the starter.
for child in $(pgrep -P "$starter" || true); do kill -9 "$child" 2>/dev/null || true; done
wait "$starter" 2>/dev/null || true
new_now=$(grep -l '^new' "$game"/many/f*.txt 2>/dev/null | wc -l)
echo "killed with $new_now of $entries entries in place"
truncate -s -1 "$journal" 2>/dev/null || true
rm -f "$game/many.rar" "$game/game-started.txt"
not_holding old "$game"/many/f*.txt >"$work/away"
run_updater "killed"
not_holding old "$game"/.updater-unpack~/old*/many/f*.txt >"$work/not-kept"
lost=$(comm -12 <(sort "$work/away") <(sort "$work/not-kept") | wc -l)
check "killed: the kill came among the moves" test "$new_now" -gt 0 -a "$new_now" -lt "$entries"
check "killed: no old content is lost" test "$lost" -eq 0
check "killed: the next start applies the archive whole" \
  test "$(not_holding new "$game"/many/f*.txt | wc -l)" -eq 0

checks_end "server log" "$work/server.log"
echo "ok: the updater's own places held under Wine"
