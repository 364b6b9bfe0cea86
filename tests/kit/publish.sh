#!/usr/bin/env bash
# updater-kit publish: the server's copy sent through rclone to a folder and to a WebDAV server
# on loopback (rclone's own, started and stopped by pid): the content first and the list last,
# nothing removed, and no list sent whose files are not all there or that players would refuse.
# Then prune: what none of the last lists published names goes, from the copy and the folder.
# Usage: publish.sh UPDATER_KIT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments publish kit -- "$@"
source "$here/../support/checks.sh"

make_work kit-publish
webdav_pid=
stop_at_end webdav_pid
export RCLONE_CONFIG=$work/rclone.conf  # none: every destination is named in full
: >"$RCLONE_CONFIG"

site=$work/site
list=$work/game/Didazuz/UpFileList.txt
mkdir -p "$work/files" "$work/game/Didazuz"
printf 'day one\n' >"$work/files/news.txt"
printf 'map v1\n' >"$work/files/地图.dat"
"$kit" add --list "$list" --server "$site" --under day1 --publish-list \
  "$work/files/news.txt" "$work/files/地图.dat" >/dev/null 2>&1

# An rclone that notes each of its commands, and fails the one named in $FAIL_AT.
calls=$work/calls
cat >"$work/rclone" <<'SH'
#!/usr/bin/env bash
echo "$1" >>"$CALLS"
[ "${FAIL_AT:-}" != "$1" ] || exit 1
exec rclone "$@"
SH
chmod +x "$work/rclone"
export CALLS=$calls
publish() { "$kit" publish --server "$site" --rclone "$work/rclone" "$@" >"$work/out" 2>&1; }
# The copy keeps the lists it was published with in .published, which is not sent.
same_tree() { diff -r -x .published "$site" "$1" >/dev/null; }

fails() { ! "$@"; }
without_day2() { ! grep -q day2 "$dest/list/UpFileList.txt"; }

dest=$work/dest
check "--dry-run sends nothing" publish --to "$dest" --dry-run
check "... and makes no destination" test ! -e "$dest"
: >"$calls"
check "publish to a folder" publish --to "$dest"
check "the folder serves the copy as it is" same_tree "$dest"
in_order() { [[ "$(tr '\n' ' ' <"$calls")" =~ ^copyto\ (copy\ )+check\ copyto\ moveto\ $ ]]; }
check "the content goes first, the list last, moved into place" in_order
check "no pending list is left behind" test ! -e "$dest/list/UpFileList.txt.publish~"
check "the copy records the list it published" cmp -s "$site"/.published/000001-*.txt \
  "$site/list/UpFileList.txt"

# Day two: a new file; what day one's list names stays where it was.
printf 'day two\n' >"$work/files/news2.txt"
"$kit" add --list "$list" --server "$site" --under day2 --publish-list "$work/files/news2.txt" \
  >/dev/null 2>&1
printf 'left by hand\n' >"$dest/kept-at-destination.txt"
FAIL_AT=copy check "a failed content transfer fails the publish" fails publish --to "$dest"
check "... and the destination keeps day one's list" without_day2
FAIL_AT=check check "a destination lacking a named file is not given the list" fails \
  publish --to "$dest"
check "... which stays day one's" without_day2
check "day two publishes" publish --to "$dest"
check "... with its list" grep -q 'day2/.*news2\.txt' "$dest/list/UpFileList.txt"
check "... and day one's files and what the destination had kept" \
  test -f "$(echo "$dest"/day1/*/news.txt)" -a -f "$dest/kept-at-destination.txt"

# Bytes under a path named after their digest are never written over at the destination: other
# bytes there are found, and the list is not given to players.
day1_news=$(cd "$site" && echo day1/*/news.txt)
cp "$dest/$day1_news" "$work/news.good"
printf 'damaged at the destination' >"$dest/$day1_news"
cp "$dest/list/UpFileList.txt" "$work/list.published"
check "other bytes under a digest's path stop the list" fails publish --to "$dest"
check "... are not written over" grep -q damaged "$dest/$day1_news"
check "... and the published list stays" cmp -s "$work/list.published" "$dest/list/UpFileList.txt"
cp "$work/news.good" "$dest/$day1_news"

# Lists that must not reach players, each refused before anything moves.
cp -a "$site" "$work/site.good"
refused() {  # refused WHAT SETUP-COMMAND...: publishing after SETUP fails and sends nothing
  local what=$1
  shift
  rm -rf "$site" && cp -a "$work/site.good" "$site"
  "$@"
  : >"$calls"
  if publish --to "$dest" || grep -qE '^(copy|moveto)$' "$calls"; then
    fail "refused: $what"
    cat "$work/out"
  else
    echo "ok: refused: $what ($(grep -m1 -o 'line [0-9]*: .\{0,60\}\|is at version.\{0,40\}' "$work/out" || true))"
  fi
}
refused "a file the list names is missing" bash -c 'rm "$1"/day2/*/news2.txt' _ "$site"
refused "a file differs from its digest" bash -c 'printf changed >"$1"/day1/*/news.txt' _ "$site"
refused "a list saved as UTF-8 with a byte-order mark" \
  bash -c 'printf "\xEF\xBB\xBF" | cat - "$1" >"$1.new" && mv "$1.new" "$1"' _ \
  "$site/list/UpFileList.txt"
refused "a list older than the published one" \
  bash -c 'sed -i "/day2/d" "$1"' _ "$site/list/UpFileList.txt"
rm -rf "$site" && cp -a "$work/site.good" "$site"

# prune: day three replaces news.txt; day four's file is added but not published yet.
printf 'day three\n' >"$work/files/news.txt"
"$kit" add --list "$list" --server "$site" --under day3 --publish-list "$work/files/news.txt" \
  >/dev/null 2>&1
check "day three publishes" publish --to "$dest"
printf 'day four\n' >"$work/files/news4.txt"
"$kit" add --list "$list" --server "$site" --under day4 --publish-list "$work/files/news4.txt" \
  >/dev/null 2>&1
printf 'stray\n' >"$site/day1/stray.txt"
old_news=$(cd "$site" && echo day1/*/news.txt)
prune() { "$kit" prune --server "$site" --rclone "$work/rclone" "$@" >"$work/out" 2>&1; }
in_both() { [ -f "$site/$1" ] && [ -f "$dest/$1" ]; }
in_neither() { [ ! -e "$site/$1" ] && [ ! -e "$dest/$1" ]; }
check "prune --keep 2 lists nothing of day two's list" prune --keep 2 --to "$dest"
check "... but the stray file" grep -qx "would remove: day1/stray.txt" "$work/out"
check "... and removes nothing without --yes" test -f "$site/day1/stray.txt"
check "prune --keep 1 lists what only day two's list names" prune --keep 1 --to "$dest"
check "... day one's news" grep -qx "would remove: $old_news" "$work/out"
check "prune --keep 1 --yes removes it" prune --keep 1 --to "$dest" --yes
check "... from the copy and the destination" in_neither "$old_news"
check "... and the stray file from the copy" test ! -e "$site/day1/stray.txt"
check "... keeps what the published list names" in_both "$(cd "$site" && echo day1/*/地图.dat)"
check "... keeps what the copy's list names, not published yet" \
  test -f "$(echo "$site"/day4/*/news4.txt)"
check "... keeps the record of what was published" test -n "$(ls "$site/.published")"
check "... and day four publishes onto what is left" publish --to "$dest"
rm -rf "$work/unpublished" && mkdir -p "$work/unpublished/list" && cp "$list" "$work/unpublished/list/UpFileList.txt"
check "a copy never published is not pruned" fails \
  "$kit" prune --server "$work/unpublished" --keep 1 --yes 2>/dev/null
check "... and keeps its files" test -f "$work/unpublished/list/UpFileList.txt"
check "--keep 0 is refused" fails prune --keep 0

# The same through WebDAV, on a port the server picks and names in its log.
webdav=$work/webdav
mkdir -p "$webdav"
rclone serve webdav "$webdav" --addr 127.0.0.1:0 >"$work/webdav.log" 2>&1 &
webdav_pid=$!
url=
for _ in $(seq 100); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$work/webdav.log" || true)
  [ -z "$url" ] || break
  sleep 0.1
done
check "the WebDAV server started" test -n "$url"
check "publish through WebDAV" publish --to ":webdav,url='$url':"
check "the WebDAV folder serves the copy as it is" same_tree "$webdav"
: >"$calls"
check "publishing it again" publish --to ":webdav,url='$url':"
check "... sends no list: it is the published one" fails grep -qx moveto "$calls"

checks_end "publish output" "$work/out" "destination" "$dest"
