#!/usr/bin/env bash
# updater-kit and the chunked copies: add publishes chunks/D.idx and chunks/D.zst beside a large
# file and names them in the list, once per digest and only while a line names the digest; check
# unpacks every frame and fails a copy that is missing, cut or damaged; publish sends the copies
# and prune takes a dropped content's copies with it.
# Usage: chunked_copies.sh UPDATER_KIT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments chunked_copies kit -- "$@"
source "$here/../support/nginx_server.sh"
source "$here/../support/checks.sh"

make_work kit-chunks
at_end stop_nginx
export RCLONE_CONFIG=$work/rclone.conf
: >"$RCLONE_CONFIG"

site=$work/server/update
list=$work/game/Didazuz/UpFileList.txt
files=$work/files
mkdir -p "$files" "$work/game/Didazuz" "$site"
# A pak of text and bytes that do not compress, well above the size that gets a copy.
make_pak() {  # make_pak FILE SEED
  awk -v seed="$2" 'BEGIN {
    srand(seed); split("sword shield potion dragon castle quest level gold armor magic", w, " ")
    for (n = 0; n < 1500000; n += length(line) + 1) {
      line = ""; for (i = 0; i < 8; i++) line = line w[int(rand() * 10) + 1] " "
      line = line int(rand() * 100000); print line
    }
  }' >"$1"
  head -c 700000 /dev/urandom >>"$1"
}
make_pak "$files/data.pak" 1
printf 'small\n' >"$files/small.txt"
add() { "$kit" add --list "$list" --server "$site" "$@" >"$work/out" 2>&1; }
digest_of() { sha256sum "$1" | cut -c1-64; }
chunks_lines() { grep -c '^;chunks:' "$list" || true; }
d1=$(digest_of "$files/data.pak")

check "add publishes a large file and a small one" add "$files/data.pak" "$files/small.txt"
check "... the large one's index and copy" test -s "$site/chunks/$d1.idx" -a -s "$site/chunks/$d1.zst"
check "... says what they cost" grep -qE "^chunked copy: chunks/$d1\\.zst [0-9]+ bytes" "$work/out"
check "... the list names its digest once" grep -qx ";chunks:$d1"$'\r' "$list"
check "... and no other" test "$(chunks_lines)" -eq 1
copy_smaller() { [ "$(stat -c %s "$site/chunks/$d1.zst")" -lt "$(stat -c %s "$files/data.pak")" ]; }
check "... the copy is smaller than the file" copy_smaller

# The same content again keeps its copy: those bytes never change.
before=$(stat -c %Y.%i "$site/chunks/$d1.zst")
check "adding the same file again" add "$files/data.pak"
check "... keeps the copy there" grep -q "^chunked copy kept: chunks/$d1.zst" "$work/out"
check "... untouched" test "$before" = "$(stat -c %Y.%i "$site/chunks/$d1.zst")"
check "... and one line and one mark for it" test "$(grep -c ',data.pak,' "$list")" -eq 1 -a "$(chunks_lines)" -eq 1

# A new version under the same local name replaces the line and the mark.
make_pak "$files/data.pak" 2
d2=$(digest_of "$files/data.pak")
check "a new version of the file" add "$files/data.pak"
check "... replaces its line" test "$(grep -c ',data.pak,' "$list")" -eq 1
check "... and marks only the new digest" grep -qx ";chunks:$d2"$'\r' "$list"
check "... once" test "$(chunks_lines)" -eq 1

start_nginx "$work" "$work/server"
base="http://127.0.0.1:$nginx_port/update/"
check_list() { "$kit" check --list "$list" --base "$base" "$@" >"$work/out" 2>&1; }
fails() { ! "$@"; }
check "check unpacks the copy" check_list
check "... and says so" grep -qE "^OK   data\\.pak: .*chunked copy: [0-9]+ chunks, copy [0-9]+ bytes .*every frame unpacks to its chunk" "$work/out"
check "check --quick reads the index only" check_list --quick
check "... and says so" grep -q "chunked copy: index sound, .*(--quick: the frames were not unpacked)" "$work/out"

# Each damage fails the check, naming the copy; the line itself still passes.
copy=$site/chunks/$d2.zst index=$site/chunks/$d2.idx
cp "$copy" "$work/copy.keep"
cp "$index" "$work/index.keep"
damaged() {  # damaged WHAT REGEX: the check fails and an output line matches
  if fails check_list && grep -qE "^FAIL data\\.pak: .*sha256 matches.*$2" "$work/out"; then
    echo "ok: $1"
  else
    fail "$1: $(cat "$work/out")"
  fi
  cp "$work/copy.keep" "$copy"
  cp "$work/index.keep" "$index"
}
printf 'XXXX' | dd of="$copy" bs=1 seek=400000 conv=notrunc status=none
damaged "a damaged frame" "chunked copy: chunks/$d2\\.zst: (a frame does not unpack|chunk [0-9]+ unpacks to other bytes)"
head -c 100000 "$work/copy.keep" >"$copy"
damaged "a cut copy" "chunks/$d2\\.zst is 100000 bytes, its index says"
head -c 500 "$work/index.keep" >"$index"
damaged "a cut index" "chunks/$d2\\.idx: index (damaged|cut short)"
cp "$site/chunks/$d1.idx" "$index"
damaged "another file's index" "chunks/$d2\\.idx: index of another file"
rm "$copy"
damaged "a missing copy" "chunks/$d2\\.zst: (HTTP |the server answers )404"

# check --game counts what the updater's own plan moves for a player's folder: a player whose
# file differs in a few bytes moves the chunks around them and the index, far below the file.
player=$work/player
mkdir -p "$player/Didazuz"
cp "$list" "$player/Didazuz/UpFileList.txt"
cp "$files/data.pak" "$player/data.pak"
printf 'EDIT' | dd of="$player/data.pak" bs=1 seek=300000 conv=notrunc status=none
check "check --game" "$kit" check --game "$player" --base "$base" >"$work/out" 2>&1
size=$(stat -c %s "$files/data.pak")
moved=$(sed -n 's/.*a player with that game folder moves \([0-9]*\) bytes.*/\1/p' "$work/out")
check "... by the copy, with the old file's chunks reused" \
  grep -qE "^OK   data\\.pak: .*by its chunked copy: [0-9]+ bytes in [0-9]+ requests, [0-9]+ bytes reused" "$work/out"
check "... moves far less than the file ($moved of $size bytes)" test "${moved:-$size}" -lt $((size / 4))
rm "$player/data.pak"
check "check --game for a first install" "$kit" check --game "$player" --base "$base" >"$work/out" 2>&1
moved=$(sed -n 's/.*a player with that game folder moves \([0-9]*\) bytes.*/\1/p' "$work/out")
check "... moves the index and the copy, and small.txt ($moved bytes)" \
  test "${moved:-0}" -eq $(($(stat -c %s "$copy") + $(stat -c %s "$index") + 6))

# publish sends the copies; prune takes the dropped content's copies with it.
dest=$work/dest
mkdir -p "$site/list" && cp "$list" "$site/list/UpFileList.txt"
check "publish" "$kit" publish --server "$site" --to "$dest" >"$work/out" 2>&1
check "... sends the copy of the listed content" test -s "$dest/chunks/$d2.zst" -a -s "$dest/chunks/$d2.idx"
check "prune --yes" "$kit" prune --server "$site" --keep 1 --to "$dest" --yes >"$work/out" 2>&1
check "... removes the old content's copies" test ! -e "$site/chunks/$d1.zst" -a ! -e "$site/chunks/$d1.idx"
check "... keeps the listed content's" test -s "$site/chunks/$d2.zst" -a -s "$dest/chunks/$d2.idx"
rm "$site/chunks/$d2.idx"
check "publish refuses a list whose copy is missing" fails "$kit" publish --server "$site" --to "$dest"

checks_end "the list" "$list" "the server's copy" "$site"
