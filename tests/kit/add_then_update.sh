#!/usr/bin/env bash
# updater-kit add: the names it refuses (with nothing written), the names it warns about, the
# lines it writes; then a whole run of the real updater, built with the server's address,
# consuming the update set that add made.
# Usage: add_then_update.sh UPDATER_KIT UPDATER PORT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments add_then_update kit updater port -- "$@"
need_display "the updater"
source "$here/../support/nginx_server.sh"
source "$here/../support/run_updater.sh"
source "$here/../support/checks.sh"

make_work kit-add
updater_pid=
at_end stop_nginx
stop_at_end updater_pid

served=$work/server/update
game=$work/game
files=$work/files
# The server's copy does not exist yet: the first add makes it.
mkdir -p "$game/Didazuz" "$files/src/maps" "$files/$(printf 'd%.0s' $(seq 215))"
list=$game/Didazuz/UpFileList.txt
base="http://127.0.0.1:$port/update/"

printf 'news of the day\r\n' >"$files/news.txt"
printf '公告\r\n' >"$files/公告.txt"
printf 'town map v3\n' >"$files/src/maps/town.map"
printf 'notes\n' >"$files/src/说明.txt"
# Files of an earlier day, as a published archive holds them.
touch -d '2 hours ago' "$files/src/maps/town.map" "$files/src/说明.txt"
(cd "$files/src" && LC_ALL=C.UTF-8 rar a -idq -r ../maps.rar maps 说明.txt)
cp "$files/maps.rar" "$files/BACKUP.RAR"
cp "$files/maps.rar" "$files/datarar"
head -c 60000 /dev/urandom >"$files/big.dat"
(cd "$files" && rar a -idq -psecret locked.rar big.dat && rar a -idq -m0 -v20k split.rar big.dat)
(cd "$files" && rar a -idq -m0 damaged.rar big.dat)
printf 'XXXXXXXXXXXXXXXX' | dd of="$files/damaged.rar" bs=1 seek=30000 conv=notrunc status=none
printf 'x' >"$files/a,b.txt"
mkdir -p "$files/cut"
head -c $(($(stat -c %s "$files/maps.rar") - 8)) "$files/maps.rar" >"$files/cut/maps.rar"
printf 'x' >"$files/笑😀.txt"
printf 'x' >"$files/$(printf 'a%.0s' $(seq 247)).txt"

# --- Refused: nothing is copied and the list is not created, even for the sound file beside.
refused() {  # refused WHAT MESSAGE-REGEX ARGS...
  local what=$1 regex=$2 status=0
  shift 2
  "$kit" add --list "$list" --server "$served" "$@" 2>"$work/stderr" >/dev/null || status=$?
  if [ "$status" -ne 1 ] || ! grep -qE -- "$regex" "$work/stderr"; then
    fail "$what: status $status, $(cat "$work/stderr")"
  elif [ -e "$list" ] || [ -e "$served" ]; then
    fail "$what: something was written"
  else
    echo "ok: refused $what"
  fi
}
refused "a comma" "refused: .*a,b\\.txt holds a comma" "$files/news.txt" "$files/a,b.txt"
refused "a letter outside GBK" "refused: .*笑😀\\.txt holds a letter that GBK cannot write" \
  "$files/news.txt" "$files/笑😀.txt"
refused "a 251-byte name" "refused: .*the local name is 251 bytes in GBK; the updater keeps 250" \
  "$files/news.txt" "$files/$(printf 'a%.0s' $(seq 247)).txt"
refused "a long address" "refused: .*the address http://[^ ]* is 2[5-9][0-9] bytes \(30 of them the update address; .*\); the updater keeps 250" \
  --base "$base" --under "$(printf 'd%.0s' $(seq 215))" "$files/news.txt" "$files/公告.txt"
refused "an encrypted archive" "refused: .*locked\\.rar: the archive is encrypted: the updater has no password" \
  "$files/news.txt" "$files/locked.rar"
refused "a volume of several" "refused: .*split\\.part1\\.rar: the archive goes on in another volume \\(split\\.part2\\.rar\\)" \
  "$files/news.txt" "$files/split.part1.rar" "$files/split.part2.rar"
refused "a damaged archive" "refused: .*damaged\\.rar: the archive is damaged" "$files/news.txt" "$files/damaged.rar"
refused "a comma in the folder" "refused: --under a,b holds a comma" --under a,b "$files/news.txt"
refused "a cut archive" "refused: .*maps\\.rar: the archive is cut or damaged: no end-of-archive block" \
  "$files/news.txt" "$files/cut/maps.rar"
refused "a missing file" "refused: .*nothing\\.txt: not a file" "$files/news.txt" "$files/nothing.txt"
# Names Windows cannot create: one list serves every player, so they are refused here too.
mkdir -p "$files/win"
for name in con aux.dat nul.txt COM1.log 'bad:name.txt' 'q?.txt' 'lt<.txt' 'trail.' 'blank '; do
  printf 'x' >"$files/win/$name"
  pattern=$(printf '%s' "$name" | sed 's/[][\.*^$?+(){}|]/\\&/g')
  refused "the Windows name '$name'" "refused: .*the local name's part \"$pattern\" (is a device name|holds|ends in)" \
    "$files/news.txt" "$files/win/$name"
done
mkdir -p "$files/tree/data/sub" "$files/tree/COM2"
printf 'x' >"$files/tree/COM2/a.txt"
refused "a device name as a folder" "refused: .*the local name's part \"COM2\" is a device name" \
  --root "$files/tree" "$files/tree/COM2/a.txt"
refused "a file outside --root" "refused: .*news\\.txt: not below --root" \
  --root "$files/tree" "$files/news.txt"

# --- What check warns of in a line, add warns of before it writes the line.
printf 'x' >"$files/ lead.txt"
"$kit" add --list "$work/lead-list.txt" --server "$work/lead-served" "$files/ lead.txt" \
  >/dev/null 2>"$work/stderr" || fail "the add of a name with a leading blank: $(cat "$work/stderr")"
grep -q 'warning:  lead\.txt: the local name begins or ends with a blank' "$work/stderr" ||
  fail "no warning for a leading blank: $(cat "$work/stderr")"

# --- Added: a list that ends without a line end, then two adds with versions of their own; a
# file added again replaces its line. Each file goes below a folder named after its content.
printf '; update list' | iconv -f UTF-8 -t GBK >"$list"
"$kit" add --list "$list" --server "$served" --base "$base" "$files/news.txt" >/dev/null ||
  fail "the first add"
"$kit" add --list "$list" --server "$served" --under patch --base "$base" \
  "$files/maps.rar" "$files/公告.txt" "$files/BACKUP.RAR" "$files/datarar" >/dev/null 2>"$work/stderr" ||
  fail "the second add: $(cat "$work/stderr")"
grep -q 'warning: BACKUP.RAR: ends in "RAR", not "rar": the updater keeps it as it is' "$work/stderr" ||
  fail "no warning for BACKUP.RAR: $(cat "$work/stderr")"
grep -q 'warning: datarar: ends in "rar" without a dot: the updater unpacks it' "$work/stderr" ||
  fail "no warning for datarar: $(cat "$work/stderr")"
"$kit" add --list "$list" --server "$served" --version 7 "$files/news.txt" >"$work/stdout" ||
  fail "the add with --version"
grep -q '^replaced: line 2: 1,' "$work/stdout" || fail "the add again: $(cat "$work/stdout")"

sha() { sha256sum "$1" | cut -c1-64; }
tag() { sha "$1" | cut -c1-16; }
printf '%s\r\n' "; update list" \
  "2,patch/$(tag "$files/maps.rar")/maps.rar,maps.rar,sha256:$(sha "$files/maps.rar")" \
  "2,patch/$(tag "$files/公告.txt")/%E5%85%AC%E5%91%8A.txt,公告.txt,sha256:$(sha "$files/公告.txt")" \
  "2,patch/$(tag "$files/maps.rar")/BACKUP.RAR,BACKUP.RAR,sha256:$(sha "$files/maps.rar")" \
  "2,patch/$(tag "$files/maps.rar")/datarar,datarar,sha256:$(sha "$files/maps.rar")" \
  "7,$(tag "$files/news.txt")/news.txt,news.txt,sha256:$(sha "$files/news.txt")" | iconv -f UTF-8 -t GBK >"$work/expected.txt"
cmp -s "$list" "$work/expected.txt" ||
  fail "the list is not as expected:$(echo; od -c "$list" | head -30)"
cmp -s "$served/patch/$(tag "$files/公告.txt")/公告.txt" "$files/公告.txt" ||
  fail "公告.txt was not copied below patch/"
[ "$failures" -eq 0 ] && echo "ok: the lines add wrote"

# --- A changed file: its line is replaced, its new content gets a path of its own, and the
# earlier content stays where players still running the earlier list find it.
printf 'news of another day\r\n' >"$work/news.txt"
"$kit" add --list "$list" --server "$served" "$work/news.txt" >/dev/null 2>"$work/stderr" ||
  fail "adding the changed news.txt: $(cat "$work/stderr")"
check "one line for news.txt" [ "$(grep -c ',news\.txt,' "$list")" -eq 1 ]
check "the line names the new content" grep -q "^8,$(tag "$work/news.txt")/news.txt,news.txt,sha256:$(sha "$work/news.txt")" "$list"
check "the earlier content stays" cmp -s "$served/$(tag "$files/news.txt")/news.txt" "$files/news.txt"
check "the new content is at its own path" cmp -s "$served/$(tag "$work/news.txt")/news.txt" "$work/news.txt"
# Bytes already at a content path are never replaced: other bytes there are refused.
printf 'tampered' >"$served/patch/$(tag "$files/公告.txt")/公告.txt"
cp "$list" "$work/list-before.txt"
status=0
"$kit" add --list "$list" --server "$served" --under patch "$files/公告.txt" 2>"$work/stderr" >/dev/null || status=$?
check "other bytes at a content path are refused" grep -q "refused: .*the server's copy holds other bytes at patch/$(tag "$files/公告.txt")/公告.txt" "$work/stderr"
check "and nothing is written" cmp -s "$list" "$work/list-before.txt"
cp "$files/公告.txt" "$served/patch/$(tag "$files/公告.txt")/公告.txt"
cp "$list" "$work/scratch-list.txt"
mkdir -p "$work/scratch-server"
"$kit" add --list "$work/scratch-list.txt" --server "$work/scratch-server" --version 3 \
  --under later "$files/news.txt" 2>"$work/stderr" >/dev/null || fail "the add into the scratch list: $(cat "$work/stderr")"
grep -q "warning: version 3 is below 8, the highest in the list" "$work/stderr" ||
  fail "no warning for a lower version: $(cat "$work/stderr")"
# --fixed-path keeps a file at one address, as earlier releases did.
"$kit" add --list "$work/scratch-list.txt" --server "$work/scratch-server" --fixed-path \
  --under fixed "$files/news.txt" >/dev/null 2>&1 || fail "the add with --fixed-path"
check "--fixed-path puts the file at UNDER/name" cmp -s "$work/scratch-server/fixed/news.txt" "$files/news.txt"

# --- Files in folders: --root names each file by its path below the game's top folder.
printf 'pak\n' >"$files/tree/data/a.pak"
printf '深\n' >"$files/tree/data/sub/深.txt"
"$kit" add --list "$list" --server "$served" --root "$files/tree" \
  "$files/tree/data/a.pak" "$files/tree/data/sub/深.txt" >/dev/null 2>"$work/stderr" ||
  fail "the add with --root: $(cat "$work/stderr")"
check "--root keeps the folders in the local name" grep -q ",data/sub/$(printf '深' | iconv -f UTF-8 -t GBK).txt,sha256:" "$list"
check "and in the server's path" cmp -s "$served/$(tag "$files/tree/data/a.pak")/data/a.pak" "$files/tree/data/a.pak"
mkdir -p "$game/data/sub"  # the game as shipped has the folders; the updater makes none

# --- The updater consumes the set.
NGINX_PORT=$port start_nginx "$work" "$work/server"
# add warned of two names; check agrees, and finds nothing broken.
"$kit" check --list "$list" --base "$base" >"$work/check.txt" 2>&1 ||
  fail "check of what add wrote: $(cat "$work/check.txt")"
[ "$(grep -c '^WARN ' "$work/check.txt")" -eq 2 ] || fail "check: $(cat "$work/check.txt")"
put_updater "$game"
run_updater "$game"
[ "$(od -An -tx1 "$game/Didazuz/ver.dat" | tr -d ' \n')" = "390d0a" ] ||
  fail "ver.dat holds '$(od -An -c "$game/Didazuz/ver.dat" 2>/dev/null)', not 9 CR LF"
cmp -s "$game/news.txt" "$work/news.txt" || fail "news.txt did not arrive"
cmp -s "$game/data/sub/深.txt" "$files/tree/data/sub/深.txt" || fail "data/sub/深.txt did not arrive"
cmp -s "$game/公告.txt" "$files/公告.txt" || fail "公告.txt did not arrive"
[ "$(cat "$game/maps/town.map" 2>/dev/null)" = "town map v3" ] || fail "maps.rar was not unpacked"
[ "$(cat "$game/说明.txt" 2>/dev/null)" = "notes" ] || fail "the archive's Chinese name was not unpacked"
[ ! -e "$game/maps.rar" ] || fail "maps.rar was not deleted"
cmp -s "$game/BACKUP.RAR" "$files/maps.rar" || fail "BACKUP.RAR was not kept as it is"
[ ! -e "$game/datarar" ] || fail "datarar was not taken for an archive"


# check with the game folder tells what a player with it would move: the plain files are
# current, and datarar is applied, as the updater's record says; maps.rar is not, since datarar,
# the same archive, put its files in place after it.
"$kit" check --list "$list" --base "$base" --game "$game" >"$work/cost.txt" 2>&1 ||
  fail "check --game: $(cat "$work/cost.txt")"
grep -q '^WARN datarar: .*a player with this game folder has it applied: no request' \
  "$work/cost.txt" || fail "check --game did not find datarar applied: $(cat "$work/cost.txt")"
grep -q '^OK   news\.txt: .*a player with this game folder has it: no request' "$work/cost.txt" ||
  fail "check --game did not find news.txt current: $(cat "$work/cost.txt")"
grep -q "a player with that game folder moves $(stat -c %s "$files/maps.rar") bytes\$" \
  "$work/cost.txt" || fail "check --game: $(cat "$work/cost.txt")"

checks_end
echo "updater-kit add, then the updater: all checks passed"
