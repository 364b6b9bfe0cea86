#!/usr/bin/env bash
# The real program killed while it assembles a file from its chunked copy, then started again:
# the old file stays whole through every kill, the part holds the start of the new file, and the
# next start keeps it, fetches the rest and puts the new file in place.
# Usage: chunk_kills.sh UPDATER UPDATER_KIT PORT
set -euo pipefail
source "$(dirname "$0")/../support/script_start.sh"
source "$(dirname "$0")/../support/run_updater.sh"
take_arguments chunk_kills updater kit port -- "$@"
need_display "the test"

make_work chunk-kills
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
mkdir -p "$server/update" "$game/Didazuz" "$work/files"
# Version 1: 2 MiB of text, then 4 MiB that do not compress. Version 2: the same with 3 MiB of
# new bytes from its second MiB on, one range of the copy that takes a while at the server's
# pace (nginx sends a second's worth at once, then keeps to the rate).
python3 - "$work/files" <<'PY'
import random, sys
r = random.Random(7)
words = [b"sword", b"shield", b"potion", b"dragon", b"castle", b"quest", b"gold"]
text = b"".join(b" ".join(r.choice(words) for _ in range(8)) + b" %d\n" % r.randrange(10**6)
                for _ in range(60000))[: 2 << 20]
v1 = bytearray(text + r.randbytes(4 << 20))
open(sys.argv[1] + "/v1.pak", "wb").write(v1)
v2 = bytearray(v1)
v2[1 << 20:4 << 20] = r.randbytes(3 << 20)
open(sys.argv[1] + "/v2.pak", "wb").write(v2)
PY
add() {
  cp "$work/files/$1" "$work/files/game.pak"
  (cd "$work" && "$kit" add --list list.txt --server server/update files/game.pak) >>"$work/kit.txt" 2>&1 ||
    fail "add $1: $(cat "$work/kit.txt")"
  cp "$work/list.txt" "$game/Didazuz/UpFileList.txt"
}
put_updater "$game"
source "$(dirname "$0")/../support/nginx_server.sh"
# Slow enough to be caught in the middle: 3 MiB of frames take two seconds.
NGINX_PORT=$port start_nginx "$work" "$server" "limit_rate 1m;"

add v1.pak
run_updater "$game"
cmp -s "$game/game.pak" "$work/files/v1.pak" || fail "version 1 is not in place"

add v2.pak
part_size() {
  local part
  part=$(ls "$game" | grep '^game\.pak\..*\.updater-part~$' || true)
  [ -n "$part" ] && stat -c %s "$game/$part" || echo 0
}
# Starts the updater and kills it once the part holds at least $1 bytes.
run_killed_at() {
  (cd "$game" && exec ./updater) &
  running=$!
  for _ in $(seq 500); do
    [ "$(part_size)" -ge "$1" ] && break
    sleep 0.01
  done
  kill -9 "$running"
  wait "$running" 2>/dev/null || true
  running=
  cmp -s "$game/game.pak" "$work/files/v1.pak" || fail "a kill at $1 bytes touched the old file"
}
run_killed_at $((3 << 19))
held=$(part_size)
[ "$held" -gt 0 ] || fail "no part was kept after the first kill"
cmp -s <(head -c "$held" "$game"/game.pak.*.updater-part~) <(head -c "$held" "$work/files/v2.pak") ||
  fail "the part is not the start of the new file"
run_killed_at $((3 << 20))
[ "$(part_size)" -gt "$held" ] || fail "the second run did not go on from the first's part"

run_updater "$game"
cmp -s "$game/game.pak" "$work/files/v2.pak" || fail "version 2 is not in place"
last=$(grep ' entry name=game.pak ' "$game/Didazuz/update.log" | tail -1)
grep -q ' way=chunks ' <<<"$last" || fail "the last run did not go the chunked way: $last"
reused=$(sed -n 's/.* reused=\([0-9]*\).*/\1/p' <<<"$last")
[ "$reused" -ge $((3 << 20)) ] || fail "the last run reused only $reused bytes: $last"
leftover=$(cd "$game" && ls -A | grep -v -x -e Didazuz -e Tarvelin.exe -e updater -e game.pak \
  -e started.txt || true)
[ -z "$leftover" ] || fail "left beside the files: $leftover"
grep -q ' GET /update/[0-9a-f]*/game.pak ' "$work/nginx/access.log" &&
  fail "the plain file was asked for"
echo "chunk kills: all checks passed"
