#!/usr/bin/env bash
# The Windows updater-kit under Wine, with the real unrar.dll beside it in a folder with a
# Chinese name: add and remove of a Chinese file name (the wide command line), then check of a
# sound and a broken update set against nginx, and the arguments publish hands rclone.
# Usage: kit_under_wine.sh KIT_EXE UNRAR_DLL WINE_PREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments kit_under_wine kit_exe unrar_dll prefix -- "$@"
source "$here/../support/nginx_server.sh"
source "$here/../kit/update_sets.sh"
source "$here/../support/checks.sh"
[ -f "$unrar_dll" ] || { echo "kit_under_wine: no $unrar_dll (run scripts/build-unrar-dll)" >&2; exit 1; }

make_work kit-wine
at_end stop_nginx

served=$work/server/update
make_update_files "$served" "$work/sources"
start_nginx "$work" "$work/server"
base="http://127.0.0.1:$nginx_port/update/"
kit_folder=$work/工具
mkdir -p "$kit_folder" "$work/lists"
cp "$kit_exe" "$kit_folder/updater-kit.exe"
cp "$unrar_dll" "$kit_folder/unrar.dll"
kit() { (cd "$work" && LC_ALL=en_US.UTF-8 "$here/wine-run" "$prefix" "$kit_folder/updater-kit.exe" "$@"); }

# add: the file's Chinese name reaches the list in GBK, and the file the server's folder, below
# the folder of its content's digest.
printf '公告\r\n' >"$work/公告.txt"
kit add --list "Z:$work/lists/added.txt" --server "Z:$served" --under 新 "Z:$work/公告.txt" \
  >"$work/add.txt" 2>&1 || fail "add: $(cat "$work/add.txt")"
sha=$(sha256sum "$work/公告.txt" | cut -c1-64)
tag=${sha:0:16}
cmp -s "$work/lists/added.txt" \
  <(printf '1,%%E6%%96%%B0/%s/%%E5%%85%%AC%%E5%%91%%8A.txt,公告.txt,sha256:%s\r\n' "$tag" "$sha" | iconv -f UTF-8 -t GBK) ||
  fail "the list add wrote: $(od -c "$work/lists/added.txt" | head)"
cmp -s "$served/新/$tag/公告.txt" "$work/公告.txt" || fail "add did not copy 公告.txt below 新/$tag/"

# add --root with a Windows path: the local name is the path below the top folder, with "/";
# adding a changed file again replaces its line.
mkdir -p "$work/tree/data"
printf 'one' >"$work/tree/data/a.pak"
kit add --list "Z:$work/lists/tree.txt" --server "Z:$work/tree-site" --root "Z:${work//\//\\}\\tree" \
  "Z:$work/tree/data/a.pak" >"$work/add-tree.txt" 2>&1 || fail "add --root: $(cat "$work/add-tree.txt")"
printf 'two' >"$work/tree/data/a.pak"
kit add --list "Z:$work/lists/tree.txt" --server "Z:$work/tree-site" --root "Z:$work/tree" \
  "Z:$work/tree/data/a.pak" >"$work/add-tree.txt" 2>&1 || fail "add --root again: $(cat "$work/add-tree.txt")"
sha_a=$(sha256sum "$work/tree/data/a.pak" | cut -c1-64)
check "add --root names the file by its path below the top folder, in one line" cmp -s "$work/lists/tree.txt" \
  <(printf '2,%s/data/a.pak,data/a.pak,sha256:%s\r\n' "${sha_a:0:16}" "$sha_a")
check "the earlier content stays on the server" \
  [ "$(find "$work/tree-site" -name a.pak | wc -l)" -eq 2 ]

# A large file gets its chunked copy and one mark; a new version under the same local name
# replaces the line and the mark, and check unpacks the copy the Windows kit made.
make_pak() {  # make_pak FILE: text and bytes that do not compress, above the size for a copy
  seq 1 200000 | sed 's/$/ sword shield potion/' >"$1"
  head -c 500000 /dev/urandom >>"$1"
}
make_pak "$work/data.pak"
kit add --list "Z:$work/lists/big.txt" --server "Z:$served" "Z:$work/data.pak" >"$work/add-big.txt" 2>&1 ||
  fail "add of a large file: $(cat "$work/add-big.txt")"
make_pak "$work/data.pak"
kit add --list "Z:$work/lists/big.txt" --server "Z:$served" "Z:$work/data.pak" >"$work/add-big.txt" 2>&1 ||
  fail "add of its new version: $(cat "$work/add-big.txt")"
big_sha=$(sha256sum "$work/data.pak" | cut -c1-64)
check "one line and one mark for the large file, of its new version" cmp -s "$work/lists/big.txt" \
  <(printf '2,%s/data.pak,data.pak,sha256:%s\r\n;chunks:%s\r\n' "${big_sha:0:16}" "$big_sha" "$big_sha")
check "its index and copy are on the server" test -s "$served/chunks/$big_sha.idx" -a -s "$served/chunks/$big_sha.zst"
big_check() { kit check --list "Z:$work/lists/big.txt" --base "$base" >"$work/big-check.txt" 2>&1; }
check "check passes the copy" big_check
check "... after unpacking every frame" grep -q "every frame unpacks to its chunk" "$work/big-check.txt"

# remove: the Chinese name from the wide command line finds its GBK line, which gives way to the
# line that retires it.
cp "$work/lists/added.txt" "$work/lists/removed.txt"
kit remove --list "Z:$work/lists/removed.txt" 公告.txt >"$work/remove.txt" 2>&1 ||
  fail "remove: $(cat "$work/remove.txt")"
cmp -s "$work/lists/removed.txt" <(printf ';retired:公告.txt\r\n' | iconv -f UTF-8 -t GBK) ||
  fail "the list remove wrote: $(od -c "$work/lists/removed.txt" | head)"

run_check() {  # run_check NAME WANTED_STATUS REGEX... < list (UTF-8, written as GBK)
  local name=$1 want=$2 status=0
  shift 2
  iconv -f UTF-8 -t GBK | sed 's/$/\r/' >"$work/lists/$name.txt"
  kit check --list "Z:$work/lists/$name.txt" --base "$base" >"$work/$name.out" 2>&1 || status=$?
  [ "$status" -eq "$want" ] || fail "$name: exit status $status, $(cat "$work/$name.out")"
  for regex in "$@"; do
    grep -qE -- "$regex" "$work/$name.out" || fail "$name: no line matching $regex in: $(cat "$work/$name.out")"
  done
}
run_check sound 0 \
  "^OK   good\\.txt: line 1, version 1, .*: HTTP 200, 5 bytes, [0-9.]+ s\$" \
  "^OK   公告\\.txt: line 2, version 2, .*/%E6%96%B0/$tag/%E5%85%AC%E5%91%8A\\.txt: HTTP 200, 8 bytes, .*; sha256 matches\$" \
  "^OK   地图包\\.rar: line 3, .*; the archive tests good \\(3 entries\\)\$" <<LIST
1,good.txt,good.txt
2,%E6%96%B0/$tag/%E5%85%AC%E5%91%8A.txt,公告.txt,sha256:$sha
3,maps.rar,地图包.rar
LIST
run_check broken 1 \
  "^FAIL missing\\.dat: .*HTTP 404 Not Found" \
  "^FAIL encrypted\\.rar: .*the archive is encrypted" \
  "^FAIL vol\\.part1\\.rar: .*another volume \\(vol\\.part2\\.rar\\)" \
  "^WARN MAPS\\.RAR: .*does not unpack it" <<LIST
1,missing.dat,missing.dat
2,encrypted.rar,encrypted.rar
3,vol.part1.rar,vol.part1.rar
4,MAPS.RAR,MAPS.RAR
LIST

# publish hands rclone each argument whole, whatever it holds: the Windows command line is
# quoted for the C runtime's reading. Wine starts the Linux program named here; it notes its
# arguments, one a line.
cat >"$work/rclone" <<'SH'
#!/usr/bin/env bash
printf '%s\n' "$@" >"$(dirname "$0")/rclone-arguments.txt"
SH
chmod +x "$work/rclone"
mkdir -p "$work/publish-copy"
printf 'x' >"$work/publish-copy/a.txt"
destination='remote:更新 "quoted" a\b\'
kit publish --server "Z:$work/publish-copy" --to "$destination" --rclone "$work/rclone" \
  >"$work/publish.txt" 2>&1 || true
check "publish hands rclone its arguments whole" \
  test "$(sed -n 1,3p "$work/rclone-arguments.txt" 2>/dev/null)" = \
  "$(printf 'copy\nZ:%s/publish-copy\n%s' "$work" "$destination")"
[ "$failures" -eq 0 ] || cat "$work/publish.txt" "$work/rclone-arguments.txt" 2>/dev/null

checks_end
echo "updater-kit under Wine: all checks passed"
