#!/usr/bin/env bash
# The real program killed at chosen points of a run over lines with digests, each time followed
# by another start: the game folder ends complete and correct, a broken transfer goes on from
# where it stopped, and a start over a current folder makes no request at all.
# Usage: kills_and_resumes.sh UPDATER PORT
set -euo pipefail
source "$(dirname "$0")/../support/script_start.sh"
source "$(dirname "$0")/../support/run_updater.sh"
take_arguments kills_and_resumes updater port -- "$@"
need_display "the test"

make_work kills
nginx_pid=
running=
stop_at_end nginx_pid
at_end '[ -z "$running" ] || { kill -9 "$running" 2>/dev/null; wait "$running" 2>/dev/null; }'
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

server=$work/server
game=$work/game
mkdir -p "$server/update" "$game/Didazuz" "$work/archive/maps"
size=$((6 * 1024 * 1024))
head -c "$size" /dev/urandom >"$server/update/big.pak"
printf 'news\r\n' >"$server/update/news.txt"
printf 'town map v4\n' >"$work/archive/maps/town.map"
(cd "$work/archive" && rar a -idq -r ../server/update/maps.rar maps)
sha() { sha256sum "$1" | cut -c1-64; }
printf '%s\r\n' "1,big.pak,big.pak,sha256:$(sha "$server/update/big.pak")" \
  "2,news.txt,news.txt,sha256:$(sha "$server/update/news.txt")" \
  "3,maps.rar,maps.rar,sha256:$(sha "$server/update/maps.rar")" >"$game/Didazuz/UpFileList.txt"
put_updater "$game"

source "$(dirname "$0")/../support/nginx_server.sh"
# Slow enough to be caught in the middle: 6 MiB take three seconds.
NGINX_PORT=$port start_nginx "$work" "$server" "limit_rate 2m;"
: >"$work/nginx/bytes.log"
: >"$work/nginx/ranges.log"

part_size() {
  local part
  part=$(ls "$game" | grep '^big\.pak\..*\.updater-part~$' || true)
  [ -n "$part" ] && stat -c %s "$game/$part" || echo 0
}
# Starts the updater and kills it once the kept part holds at least $1 bytes.
run_killed_at() {
  (cd "$game" && exec ./updater) &
  running=$!
  for _ in $(seq 400); do
    [ "$(part_size)" -ge "$1" ] && break
    sleep 0.02
  done
  kill -9 "$running"
  wait "$running" 2>/dev/null || true
  running=
}

run_killed_at $((1024 * 1024))
held=$(part_size)
[ "$held" -gt 0 ] || fail "no part was kept after the first kill"
run_killed_at $((4 * 1024 * 1024))
[ "$(part_size)" -gt "$held" ] || fail "the second run did not go on from the first's part"
[ ! -e "$game/big.pak" ] || fail "big.pak is in place before it is complete"

run_updater "$game"
cmp -s "$game/big.pak" "$server/update/big.pak" || fail "big.pak differs"
cmp -s "$game/news.txt" "$server/update/news.txt" || fail "news.txt differs"
[ "$(cat "$game/maps/town.map" 2>/dev/null)" = "town map v4" ] || fail "maps.rar was not applied"
[ "$(od -An -tx1 "$game/Didazuz/ver.dat" | tr -d ' \n')" = "330d0a" ] || fail "ver.dat is not 3"
leftover=$(cd "$game" && ls -A | grep -v -x -e Didazuz -e Tarvelin.exe -e updater -e big.pak \
  -e news.txt -e maps -e started.txt || true)
[ -z "$leftover" ] || fail "left beside the files: $leftover"

# Three requests for big.pak: the first from zero, each later one for the rest only. What they
# moved together is the file and at most what was in flight at each kill.
big=$(grep '^GET /update/big.pak ' "$work/nginx/bytes.log")
[ "$(grep -c . <<<"$big")" -eq 3 ] || fail "big.pak was asked for other than three times: $big"
[ "$(sed -n 2p <<<"$big" | cut -d' ' -f4)" = 206 ] || fail "the second request was not resumed: $big"
[ "$(sed -n 3p <<<"$big" | cut -d' ' -f4)" = 206 ] || fail "the third request was not resumed: $big"
# Each resume names the content it goes on with, the first one too: the validator was in the
# record from the killed run's first blocks. (nginx writes a quote as \x22.)
ranges=$(grep '^GET /update/big.pak ' "$work/nginx/ranges.log")
for request in 2 3; do
  sed -n "${request}p" <<<"$ranges" | grep -q '"bytes=[0-9]*-" "\\x22[^"]*\\x22"$' ||
    fail "request $request for big.pak sent no If-Range: $ranges"
done
moved=$(awk '{ sum += $5 } END { print sum }' <<<"$big")
[ "$moved" -le $((size + 2 * 1024 * 1024)) ] || fail "big.pak cost $moved bytes for $size"

# A start over the current folder asks for nothing; nor does one after the record is deleted.
for round in "with the record" "without the record"; do
  : >"$work/nginx/bytes.log"
  rm -f "$game/started.txt"
  [ "$round" = "without the record" ] && rm "$game/Didazuz/verified.dat"
  run_updater "$game"
  # The archive, applied and gone, is fetched again: only the plain files are skipped.
  ! grep -q -e 'big.pak' -e 'news.txt' "$work/nginx/bytes.log" ||
    fail "a start $round asked for current files: $(cat "$work/nginx/bytes.log")"
done
echo "ok: three kills and resumes, big.pak moved $moved bytes for $size"
