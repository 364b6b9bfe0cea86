#!/usr/bin/env bash
# The Windows updater under Wine fetching a file the kit published with a chunked copy: a first
# install moves the compressed copy, and after edits and an insertion only the changed chunks
# move, in ranges of the copy, the rest taken from the player's old file; a copy that lies or is
# missing makes the line fall back to the plain file.
# Usage: chunks_under_wine.sh KIT_EXE UPDATER_EXE STUB_GAME PORT WINE_PREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments chunks_under_wine kit_exe updater_exe game_stub port prefix -- "$@"
on_a_display "$@"
source "$here/../support/nginx_server.sh"
source "$here/../support/checks.sh"

make_work chunks-wine
at_end stop_nginx

game=$work/game
mkdir -p "$work/server/update" "$game/Didazuz" "$work/files"
cp "$updater_exe" "$game/updater.exe"
cp "$game_stub" "$game/Tarvelin.exe"
kit() { (cd "$work" && "$here/wine-run" "$prefix" "$kit_exe" "$@") >>"$work/kit.txt" 2>&1; }
run_updater() { (cd "$1" && timeout 120 "$here/wine-run" "$prefix" updater.exe); }
field() { grep " entry name=game.pak " "$game/Didazuz/update.log" | tail -1 | tr ' ' '\n' |
  sed -n "s/^$1=//p"; }

# A pak of 4 MiB: text that compresses, then bytes that do not.
python3 - "$work/files/game.pak" <<'PY'
import random, sys
r = random.Random(34)
text = b"".join(b"%d,item_%d sword shield potion %d\n" % (i, r.randrange(500), r.randrange(10**6))
                for i in range(70000))[: 2 << 20]
open(sys.argv[1], "wb").write(text + r.randbytes(2 << 20))
PY
kit add --list list.txt --server server/update files/game.pak ||
  check "the first add: $(cat "$work/kit.txt")" false
check "the kit marked the content as having a copy" grep -q '^;chunks:' "$work/list.txt"
cp "$work/list.txt" "$game/Didazuz/UpFileList.txt"
NGINX_PORT=$port start_nginx "$work" "$work/server"

run_updater "$game" || check "the first run ended with status $?" false
check "a first install places the file" cmp -s "$work/files/game.pak" "$game/game.pak"
check "the chunked way, nothing reused" test "$(field way) $(field reused)" = "chunks 0"
copy=$(ls "$work"/server/update/chunks/*.zst)
check "it moved the index and the copy, less than the file" \
  test "$(field bytes)" -lt "$(stat -c %s "$work/files/game.pak")"

# Ten edits of 4 KiB and 64 KiB inserted.
python3 - "$work/files/game.pak" <<'PY'
import random, sys
r = random.Random(35)
data = bytearray(open(sys.argv[1], "rb").read())
for i in range(10):
    at = 100000 + i * 400000
    data[at:at + 4096] = r.randbytes(4096)
data[1 << 20:1 << 20] = r.randbytes(64 << 10)
open(sys.argv[1], "wb").write(data)
PY
kit add --list list.txt --server server/update files/game.pak ||
  check "the second add: $(cat "$work/kit.txt")" false
cp "$work/list.txt" "$game/Didazuz/UpFileList.txt"
# The first run's two requests stay at the head of the connections log.
: >"$work/nginx/access.log"
run_updater "$game" || check "the second run ended with status $?" false
check "the changed file is in place" cmp -s "$work/files/game.pak" "$game/game.pak"
check "the chunked way again" test "$(field way)" = chunks
check "most of it reused from the old file ($(field reused) bytes)" test "$(field reused)" -gt 3000000
check "under 1 MiB moved ($(field bytes) bytes)" test "$(field bytes)" -lt 1048576
sleep 0.3
check "the plain file was not asked for" test "$(grep -c ' GET /update/patch/' "$work/nginx/access.log")" -eq 0
ranges=$(grep -c " GET /update/chunks/.*\.zst HTTP/1.1 206$" "$work/nginx/connections.log" || true)
check "the copy came in ranges ($ranges)" test "$ranges" -gt 2
second=$(grep " GET /update/chunks/" "$work/nginx/connections.log" | tail -n +3 |
  cut -d' ' -f1 | sort -u | wc -l)
check "the update's index and ranges went over one connection" test "$second" -eq 1
check "no part or receive file is left" test -z "$(cd "$game" && ls | grep -v -e '^game.pak$' \
  -e '^Didazuz$' -e '^updater.exe$' -e '^Tarvelin.exe$' -e '^game-started.txt$' || true)"

# A part a broken run left, in a folder without the old file: its leading chunks are kept.
fresh=$work/fresh
mkdir -p "$fresh/Didazuz"
cp "$game/updater.exe" "$game/Tarvelin.exe" "$fresh/"
cp "$work/list.txt" "$fresh/Didazuz/UpFileList.txt"
digest=$(sha256sum "$work/files/game.pak" | cut -c1-64)
head -c 2000000 "$work/files/game.pak" >"$fresh/game.pak.${digest:0:16}.updater-part~"
run_updater "$fresh" || check "the run from a part ended with status $?" false
check "the file is in place from the part and the copy" cmp -s "$work/files/game.pak" "$fresh/game.pak"
reused=$(grep " entry name=game.pak " "$fresh/Didazuz/update.log" | tail -1 | tr ' ' '\n' |
  sed -n 's/^reused=//p')
check "the part's leading chunks were kept ($reused bytes)" test "${reused:-0}" -gt 1800000

# A new version whose copy lies, then one whose copy the server does not have: each line falls
# back once to the plain file, which is placed only as the list's digest names it.
new_version() {
  python3 - "$work/files/game.pak" "$1" <<'PY'
import random, sys
r = random.Random(int(sys.argv[2]))
data = bytearray(open(sys.argv[1], "rb").read())
data[3 << 20:(3 << 20) + 8192] = r.randbytes(8192)
open(sys.argv[1], "wb").write(data)
PY
  kit add --list list.txt --server server/update files/game.pak ||
    check "add of version $1: $(cat "$work/kit.txt")" false
  cp "$work/list.txt" "$game/Didazuz/UpFileList.txt"
  digest=$(sha256sum "$work/files/game.pak" | cut -c1-64)
}
new_version 36
copy=$work/server/update/chunks/$digest.zst
# A byte changed every 4 KiB of the copy's frames after its first third, the frames of the new
# bytes among them.
python3 - "$copy" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for at in range(len(data) // 3, len(data), 4096):
    data[at] ^= 0x55
open(sys.argv[1], "wb").write(data)
PY
run_updater "$game" || check "the run with a lying copy ended with status $?" false
check "a lying copy: the new file is in place by the plain one" \
  cmp -s "$work/files/game.pak" "$game/game.pak"
check "a lying copy: the log says why ($(field chunks-fallback))" test -n "$(field chunks-fallback)"
check "a lying copy: the line is done" test "$(field outcome)" = done
new_version 37
rm -f "$work/server/update/chunks/$digest".*
run_updater "$game" || check "the run without a copy ended with status $?" false
check "no copy on the server: the new file is in place by the plain one" \
  cmp -s "$work/files/game.pak" "$game/game.pak"
check "no copy on the server: the log says why ($(field chunks-fallback))" \
  test -n "$(field chunks-fallback)"

checks_end "update.log" "$game/Didazuz/update.log" "connections" "$work/nginx/connections.log" \
  "kit" "$work/kit.txt" "game" "$game"
echo "chunks under Wine: all checks passed"
