#!/usr/bin/env bash
# The real program in a game folder where others have put things in the updater's own places:
# planted staging journals (an absolute place, one above the game, the old form, cut, sealed
# wrongly, oversize, a FIFO), a staging folder that is a link, a journal cut or removed after a
# kill in the middle of an archive's moves, and an archive that carries the update list, in a
# build without a list key and in one with. Nothing outside the game changes, no file of the
# player is lost, and every start runs to the game.
# Usage: own_ground.sh UPDATER KEYED_UPDATER PORT
set -euo pipefail
source "$(dirname "$0")/../support/script_start.sh"
take_arguments own_ground updater keyed_updater port -- "$@"
need_display "the test"
source "$(dirname "$0")/../support/checks.sh"

make_work own-ground
nginx_pid=
running=
stop_at_end nginx_pid
at_end '[ -z "$running" ] || { kill -9 "$running" 2>/dev/null; wait "$running" 2>/dev/null; }'

server=$work/server/update
mkdir -p "$server" "$work/pack/maps" "$work/pack/sneaky/Didazuz" "$work/pack/sneaky/data" \
  "$work/pack/many/many"
sha() { sha256sum "$1" | cut -c1-64; }
printf 'news\r\n' >"$server/news.txt"
printf 'town map v2\n' >"$work/pack/maps/town.map"
(cd "$work/pack" && rar a -idq -r "$server/maps.rar" maps)
printf '1,evil.txt,evil.txt\r\n' >"$work/pack/sneaky/Didazuz/UpFileList.txt"
printf 'readme v2\n' >"$work/pack/sneaky/data/readme.txt"
(cd "$work/pack/sneaky" && rar a -idq -r "$server/sneaky.rar" data Didazuz)
# Enough entries that a kill lands among their moves.
entries=3000
for i in $(seq $entries); do printf 'new %s\n' "$i" >"$work/pack/many/many/f$i.txt"; done
(cd "$work/pack/many" && rar a -idq -m0 -r "$server/many.rar" many)

# A game folder NAME with the given list lines, the updater (the keyed one when $2 is "keyed")
# and a game that notes its start.
make_game() {
  local game=$work/$1
  mkdir -p "$game/Didazuz"
  printf '%s\r\n' "${@:3}" >"$game/Didazuz/UpFileList.txt"
  if [ "$2" = keyed ]; then put_updater "$game" "$keyed_updater"; else put_updater "$game"; fi
}

source "$(dirname "$0")/../support/nginx_server.sh"
NGINX_PORT=$port start_nginx "$work" "$work/server"
source "$(dirname "$0")/../support/run_updater.sh"

# 1. An archive that carries the update list fails its line, nothing of it applied, with and
# without a list key.
for build in plain keyed; do
  game=$work/sneaky-$build
  make_game "sneaky-$build" "$build" "1,sneaky.rar,sneaky.rar" "2,news.txt,news.txt"
  cp "$game/Didazuz/UpFileList.txt" "$work/list-before"
  run_updater "$game"
  check "$build: the list an archive carries is not installed" \
    cmp -s "$game/Didazuz/UpFileList.txt" "$work/list-before"
  check "$build: nothing of that archive is applied" test ! -e "$game/data/readme.txt"
  check "$build: its line fails (ver.dat 0)" \
    test "$(od -An -tx1 "$game/Didazuz/ver.dat" | tr -d ' \n')" = "300d0a"
  check "$build: the run goes on" cmp -s "$game/news.txt" "$server/news.txt"
  check "$build: the game starts" test -f "$game/started.txt"
  check "$build: the log says why" grep -q 'mise' "$game/Didazuz/update.log"
done

# A checked archive that fails its unpack stays for the next start, which fetches nothing.
game=$work/sneaky-checked
make_game sneaky-checked plain "1,sneaky.rar,sneaky.rar,sha256:$(sha "$server/sneaky.rar")"
run_updater "$game"
check "checked: the archive refused stays" cmp -s "$game/sneaky.rar" "$server/sneaky.rar"
: >"$work/nginx/bytes.log"
rm -f "$game/started.txt"
run_updater "$game"
check "checked: the next start fetches nothing" test ! -s "$work/nginx/bytes.log"
check "checked: and applies nothing" test ! -e "$game/data/readme.txt"

# 2. Planted journals are never acted on: no file outside the game changes, an old content kept
# aside goes back where nothing has its name and stays kept where something does.
seal() { printf '%send %s\n' "$1" "$(printf '%s' "$1" | sha256sum | cut -c1-64)"; }
victim=$work/victim
heading=$'updater unpack journal 2\n'
for kind in absolute above old-form cut sealed-wrongly oversize fifo; do
  game=$work/planted-$kind
  make_game "planted-$kind" plain "1,news.txt,news.txt"
  printf "the player's own\n" >"$victim"
  printf 'current\n' >"$game/game.dat"
  printf 'extra\n' >"$game/extra.txt"
  staging=$game/.updater-unpack~
  mkdir -p "$staging/old" "$staging/new"
  printf 'kept notes\n' >"$staging/old/notes.txt"
  printf 'old game.dat\n' >"$staging/old/game.dat"
  journal=$staging/journal
  case $kind in
  absolute) seal "${heading}3:oldK${#victim}:${victim}12:new/whatever" >"$journal" ;;
  above) seal "${heading}3:oldK9:../victim12:new/whatever" >"$journal" ;;
  old-form)
    printf 'X\n' >"$staging/old/0"
    printf 'updater unpack journal 1\n3:oldK%s:%s12:nothing-here' "${#victim}" "$victim" >"$journal"
    ;;
  cut)
    seal "${heading}3:oldN9:extra.txt13:new/extra.txt" >"$journal"
    truncate -s -1 "$journal"
    ;;
  sealed-wrongly)
    seal "${heading}3:oldN9:extra.txt13:new/extra.txt" | sed 's/end ./end 0/' >"$journal"
    ;;
  oversize)
    seal "${heading}3:oldN9:extra.txt13:new/extra.txt" >"$journal"
    truncate -s 70M "$journal"
    ;;
  fifo) mkfifo "$journal" ;;
  esac
  run_updater "$game"
  check "$kind: nothing outside the game changes" \
    test "$(cat "$victim")" = "the player's own"
  check "$kind: no file in the game goes" test -f "$game/extra.txt" -a -f "$game/game.dat"
  check "$kind: what has its place free goes back" \
    test "$(cat "$game/notes.txt" 2>/dev/null)" = "kept notes"
  check "$kind: what has not stays kept" \
    test "$(cat "$staging/old/game.dat" 2>/dev/null)" = "old game.dat"
  check "$kind: the player's file stays" test "$(cat "$game/game.dat")" = "current"
  check "$kind: the journal is gone" test ! -e "$journal"
  check "$kind: the run goes on" cmp -s "$game/news.txt" "$server/news.txt"
  check "$kind: the game starts" test -f "$game/started.txt"
done

# 3. A staging folder that is a link is not followed: what it leads to stays, the archive is
# applied in a real folder.
game=$work/linked
make_game linked plain "1,maps.rar,maps.rar"
mkdir -p "$work/documents/new" "$work/documents/old"
printf 'a letter\n' >"$work/documents/new/letter.txt"
printf 'a list\n' >"$work/documents/old/list.txt"
ln -s "$work/documents" "$game/.updater-unpack~"
run_updater "$game"
check "linked: what the link led to stays" \
  test "$(cat "$work/documents/new/letter.txt")" = "a letter" -a \
  "$(cat "$work/documents/old/list.txt")" = "a list"
check "linked: the archive is applied" test "$(cat "$game/maps/town.map")" = "town map v2"
check "linked: the link is gone" test ! -L "$game/.updater-unpack~" -a ! -e "$game/.updater-unpack~"
check "linked: the game starts" test -f "$game/started.txt"

# The numbers from 1 to $entries for which none of the FILES f<i>.txt holds "WORD <i>".
not_holding() {
  local word=$1
  shift
  { grep -H . "$@" 2>/dev/null || true; } | awk -F: -v n="$entries" -v word="$word" '
    { i = $1; sub(/.*\/f/, "", i); sub(/\.txt$/, "", i); if ($2 == word " " i) ok[i] = 1 }
    END { for (i = 1; i <= n; i++) if (!(i in ok)) print i }'
}

# 4. Killed among an archive's moves, its journal then cut or removed and the archive gone:
# every old content is in place or kept aside, and the next start applies the archive whole.
# Left as the kill left it, the next start puts it back by its journal and applies the checked
# archive it kept, without fetching it again.
for damage in cut removed none; do
  game=$work/killed-$damage
  make_game "killed-$damage" plain "1,many.rar,many.rar,sha256:$(sha "$server/many.rar")"
  mkdir -p "$game/many"
  for i in $(seq $entries); do printf 'old %s\n' "$i" >"$game/many/f$i.txt"; done
  journal=$game/.updater-unpack~/journal
  (cd "$game" && exec ./updater) &
  running=$!
  # Killed once a few old contents are kept aside: the moves have begun and go on.
  for _ in $(seq 3000); do
    [ "$(ls -A "$game/.updater-unpack~/old/many" 2>/dev/null | wc -l)" -ge 20 ] && break
    sleep 0.005
  done
  kill -9 "$running"
  wait "$running" 2>/dev/null || true
  running=
  new_now=$(grep -l '^new' "$game"/many/f*.txt 2>/dev/null | wc -l)
  echo "killed with $new_now of $entries entries in place"
  [ "$damage" = cut ] && truncate -s -1 "$journal"
  [ "$damage" = removed ] && rm -f "$journal"
  [ "$damage" = none ] || rm -f "$game/many.rar"
  : >"$work/nginx/bytes.log"
  # Each old content the kill left out of place, by its number.
  not_holding old "$game"/many/f*.txt >"$work/away"
  run_updater "$game"
  not_holding old "$game"/.updater-unpack~/old*/many/f*.txt >"$work/not-kept"
  lost=$(comm -12 <(sort "$work/away") <(sort "$work/not-kept") | wc -l)
  check "killed, journal $damage: the kill came among the moves" \
    test "$new_now" -gt 0 -a "$new_now" -lt "$entries"
  # (Put back by a whole journal, they are the archive's to replace again.)
  [ "$damage" = none ] || check "killed, journal $damage: no old content is lost" test "$lost" -eq 0
  check "killed, journal $damage: the next start applies the archive whole" \
    test "$(not_holding new "$game"/many/f*.txt | wc -l)" -eq 0
  check "killed, journal $damage: the game starts" test -f "$game/started.txt"
  if [ "$damage" = none ]; then
    check "killed, journal whole: the checked archive is not fetched again" \
      test "$(grep -c 'many.rar' "$work/nginx/bytes.log")" -eq 0
  fi
done

checks_end "server log" "$work/nginx/bytes.log"
echo "ok: the updater's own places held"
