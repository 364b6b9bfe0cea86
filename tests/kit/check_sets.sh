#!/usr/bin/env bash
# updater-kit check against nginx: for each update set of the table, the line the check must
# print for it and its exit status.
# Usage: check_sets.sh UPDATER_KIT MAKE_TEST_AUTHORITY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments check_sets kit make_authority -- "$@"
source "$here/../support/nginx_server.sh"
source "$here/update_sets.sh"

make_work kit-check
tls_pid= untrusted_pid=
stop_at_end tls_pid untrusted_pid
at_end stop_nginx

make_update_files "$work/server/update" "$work/sources"
start_nginx "$work" "$work/server" "$(redirect_lines)"
base="http://127.0.0.1:$nginx_port/update/"
good_sha=$(sha256sum "$work/server/update/good.txt" | cut -c1-64)
zero_sha=$(printf '0%.0s' $(seq 64))
long_name="$(printf 'a%.0s' $(seq 296)).txt"
# 250 bytes in GBK, as the list allows, but 373 in UTF-8: too long for one name on Linux.
chinese_name="$(printf '中%.0s' $(seq 123)).dat"
mkdir -p "$work/game/Didazuz"

source "$here/../support/checks.sh"
# check_case NAME STATUS REGEX [gbk|utf8|raw] [extra check options...] < list text (UTF-8)
# The list is written in GBK with CR LF (gbk), as UTF-8 with CR LF (utf8) or byte for byte
# (raw); some output line must match REGEX, and the check must end with STATUS.
check_case() {
  local name=$1 want_status=$2 regex=$3 form=${4:-gbk}
  shift 4 || shift $#
  local list=$work/lists/$name.txt
  mkdir -p "$work/lists"
  case $form in
    gbk) iconv -f UTF-8 -t GBK | sed 's/$/\r/' >"$list" ;;
    utf8) sed 's/$/\r/' >"$list" ;;
    raw) cat >"$list" ;;
  esac
  local status=0 output
  output=$("$kit" check --list "$list" --base "$base" "$@" 2>"$work/stderr") || status=$?
  if [ "$status" -ne "$want_status" ] || ! grep -qE -- "$regex" <<<"$output"; then
    echo "FAILED: $name: exit status $status (wanted $want_status), output:"
    echo "$output"
    cat "$work/stderr"
    echo "  wanted a line matching: $regex"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

url="http://127\\.0\\.0\\.1:$nginx_port/update"
check_case sound 0 "^OK   good\\.txt: line 2, version 1, GET $url/good\\.txt: HTTP 200, 5 bytes, [0-9.]+ s; sha256 matches\$" <<LIST
; a comment
1,good.txt,good.txt,sha256:$good_sha
2,maps.rar,maps.rar
LIST
check_case sound-archive 0 "^OK   maps\\.rar: line 1, version 2, GET $url/maps\\.rar: HTTP 200, [0-9]+ bytes, [0-9.]+ s; the archive tests good \\(3 entries\\)\$" <<LIST
2,maps.rar,maps.rar
LIST
check_case missing-file 1 "^FAIL missing\\.dat: line 1, version 1, GET $url/missing\\.dat: HTTP 404 Not Found \\([0-9.]+ s\\); the updater marks it failed\$" <<LIST
1,missing.dat,missing.dat
LIST
check_case redirect 1 "^FAIL moved\\.dat: .*HTTP 302 Moved Temporarily, redirect to https://updates\\.example\\.invalid/moved\\.dat not followed" <<LIST
1,moved.dat,moved.dat
LIST
check_case damaged-archive 1 "^FAIL damaged\\.rar: .*HTTP 200, .*the archive is damaged: an entry fails its test after 0 good entries \\(unrar code 12\\)" <<LIST
1,damaged.rar,damaged.rar
LIST
check_case encrypted-archive 1 "^FAIL encrypted\\.rar: .*the archive is encrypted: the updater has no password" <<LIST
1,encrypted.rar,encrypted.rar
LIST
check_case encrypted-names 1 "^FAIL hidden\\.rar: .*the archive is encrypted" <<LIST
1,hidden.rar,hidden.rar
LIST
check_case missing-volume 1 "^FAIL vol\\.part1\\.rar: .*the archive goes on in another volume \\(vol\\.part2\\.rar\\), which the updater does not have beside it" <<LIST
1,vol.part1.rar,vol.part1.rar
LIST
check_case escaping-names 1 "^FAIL escaping\\.rar: .*entries try to leave the folder they are unpacked into: \\.\\./\\.\\./outside/big\\.dat" <<LIST
1,escaping.rar,escaping.rar
LIST
check_case own-files 1 "^FAIL own\\.rar: .*entries would write the updater's own files, so the updater applies nothing of the archive: didazuz/upfilelist\\.txt" <<LIST
1,own.rar,own.rar
LIST
check_case link-outside 1 "^FAIL linked\\.rar: .*entries try to leave the folder they are unpacked into: data/link -> \\.\\./\\.\\./\\.\\./outside\$" <<LIST
1,linked.rar,linked.rar
LIST
check_case not-an-archive 1 "^FAIL notarchive\\.rar: .*not an archive the unrar library can open \\(unrar code 13\\)" <<LIST
1,notarchive.rar,notarchive.rar
LIST
check_case cut-archive 1 "^FAIL cut\\.rar: .*HTTP 200, .*the archive is cut or damaged: no end-of-archive block \\(at byte [0-9]+\\): the updater unpacks nothing of it\$" <<LIST
1,cut.rar,cut.rar
LIST
check_case partial-answer 1 "^FAIL partial\\.dat: .*HTTP 206 Partial Content to a request for the whole file.*the updater marks it failed" <<LIST
1,partial.dat,partial.dat
LIST
check_case no-content 0 "^WARN nothing\\.dat: .*the server answers 204 No Content: the updater stores what comes with it \\(0 bytes\\) as the file" <<LIST
1,nothing.dat,nothing.dat
LIST
check_case other-2xx 0 "^WARN created\\.dat: .*the server answers 201, not 200: the updater stores its body as the file" <<LIST
1,created.dat,created.dat
LIST
check_case content-encoding 1 "^FAIL zipped\\.txt: .*the server sends Content-Encoding: gzip: the updater does not decode it and saves the encoded bytes as the file" <<LIST
1,zipped.txt,zipped.txt
LIST
# The player gets the GBK reading of the UTF-8 bytes as the file's name.
check_case utf8-list 1 "^FAIL 鍏[^:]*\\.txt: line 1, .*HTTP 200, .*the list is UTF-8, not GBK: the updater reads this line as \"1,good\\.txt,鍏[^\"]*\\.txt\"" utf8 <<LIST
1,good.txt,公告.txt
LIST
check_case byte-order-mark 1 "^FAIL good\\.txt: line 1, version 0, .*the list starts with a byte-order mark" raw < <(printf '\xEF\xBB\xBF1,good.txt,good.txt\r\n')
check_case upper-case-rar 0 "^WARN MAPS\\.RAR: .*HTTP 200, .*the name ends in \"RAR\", not \"rar\": the updater keeps the file as it is and does not unpack it\$" <<LIST
1,MAPS.RAR,MAPS.RAR
LIST
check_case rar-without-dot 0 "^WARN datarar: .*the name ends in \"rar\" without a dot: the updater unpacks it as an archive" <<LIST
1,maps.rar,datarar
LIST
check_case long-name 1 "^FAIL a{250}: line 1, .*the local name is 300 bytes: the updater cuts it to 250 and writes \"a{250}\"\$" <<LIST
1,good.txt,$long_name
LIST
check_case wrong-hash 1 "^FAIL good\\.txt: .*sha256 differs: received $good_sha, the list names $zero_sha: the updater refuses the file\$" <<LIST
1,good.txt,good.txt,sha256:$zero_sha
LIST
# Two digests for one local name: each line finds the other's file, so both move at every start.
check_case two-digests 1 "^FAIL \\./GOOD\\.txt: line 2, .*every start moves 10 bytes for it \\(line 1: 5, this line: 5\\); line 1 names this local name with another digest" <<LIST
1,good.txt,good.txt,sha256:$zero_sha
2,good.txt,./GOOD.txt,sha256:$good_sha
LIST
check_case windows-name 1 "^FAIL aux\\.txt: line 1, .*the local name's part \"aux\\.txt\" is a device name on Windows" <<LIST
1,good.txt,aux.txt
LIST
check_case linux-name 1 "^FAIL (中){123}\\.dat: line 1, .*the local name's part \"(中){123}\\.dat\" is 373 bytes in UTF-8, over the 255 that Linux allows" <<LIST
1,good.txt,$chinese_name
LIST
check_case version-down 0 "^WARN second\\.txt: line 2, version 3, .*version 3 is lower than 5 on line 1: the updater records the last line's version\$" <<LIST
5,good.txt,first.txt
3,good.txt,second.txt
LIST
check_case duplicate-name 0 "^WARN Good\\.txt: line 2, .*differs from line 1's only in letter case" <<LIST
1,good.txt,good.txt
2,good.txt,Good.txt
LIST
check_case leaves-game-folder 0 "^WARN \\.\\./good\\.txt: .*the local name is absolute or has a \"\\.\\.\" part" <<LIST
1,good.txt,../good.txt
LIST
check_case missing-field 0 "^WARN -: line 1: skipped by the updater: no local name field" <<LIST
1,good.txt
LIST
check_case ascii-lf-list 0 "^OK   good\\.txt: line 1, " raw < <(printf '1,good.txt,good.txt\n')
check_case gzip-edge 1 "^FAIL config\\.ini: .*HTTP 200, .*the server sends Content-Encoding: gzip: the updater does not decode it" <<LIST
1,gz/config.ini,config.ini
LIST
check_case gzip-edge-digest 1 "^FAIL config\\.ini: .*Content-Encoding: gzip: .*; sha256 differs" <<LIST
1,gz/config.ini,config.ini,sha256:$(sha256sum "$work/sources/config.ini" | cut -c1-64)
LIST
check_case folder-listing 1 "^FAIL patch: .*Content-Type: text/html.* for a file that is not HTML.*; the path ends in \"/\": it names a folder" <<LIST
1,dir/patch/,patch
LIST
check_case soft-error-page 1 "^FAIL soft\\.dat: .*HTTP 200, .*the server sends Content-Type: text/html for a file that is not HTML" <<LIST
1,soft.dat,soft.dat
LIST
mkdir -p "$work/game/地图"
check_case packed-too-high 0 "^WARN nested\\.rar: .*every entry sits below game/, and the updater unpacks into the game folder: the files land in game/game/地图/\\.\\.\\., while the game folder has 地图 at its top" gbk --game "$work/game" <<LIST
1,nested.rar,nested.rar
LIST
check_case quick 0 "^OK   maps\\.rar: .*HTTP 200, [0-9]+ bytes declared, .*the body was not read \\(--quick\\)" gbk --quick <<LIST
2,maps.rar,maps.rar
LIST
check_case unlisted-files 0 "^WARN notarchive\\.rar: in the server's copy, but no line of the list names it" gbk --server "$work/server/update" <<LIST
1,good.txt,good.txt
LIST
check_case other-base 0 "^NOTE this check asks http://127\\.0\\.0\\.1:$nginx_port/update/; players' updaters ask the address built into them, http://" <<LIST
1,good.txt,good.txt
LIST
check_case missing-game-folder 1 "^FAIL data/good\\.txt: .*the game folder has no folder data: the updater cannot create the file" gbk --game "$work/game" <<LIST
1,good.txt,data/good.txt
LIST
mkdir -p "$work/game/maps.dat"
printf 'x' >"$work/game/blocker"
check_case name-is-a-folder 1 "^FAIL maps\\.dat: .*maps\\.dat in the game folder is a folder: the updater cannot put the file in its place" gbk --game "$work/game" <<LIST
1,good.txt,maps.dat
LIST
check_case file-in-the-way 1 "^FAIL blocker/good\\.txt: .*blocker in the game folder is a file, where the name needs a folder" gbk --game "$work/game" <<LIST
1,good.txt,blocker/good.txt
LIST

# The list a list line brings is checked as deeply as the list itself.
mkdir -p "$work/server/update/list"
printf '1,list/,Didazuz/UpFileList.txt\r\n2,good.txt,good.txt\r\n' >"$work/server/update/list/broken.txt"
check_case served-list-broken-line 1 "^FAIL Didazuz/UpFileList\\.txt: .*the server's list, line 1: the path ends in \"/\"" <<LIST
1,list/broken.txt,Didazuz/UpFileList.txt
LIST
printf '\xEF\xBB\xBF1,list/bom.txt,Didazuz/UpFileList.txt\r\n2,good.txt,good.txt\r\n' >"$work/server/update/list/bom.txt"
check_case served-list-bom 1 "^FAIL Didazuz/UpFileList\\.txt: .*the server's list, line 1: the list starts with a byte-order mark" <<LIST
1,list/bom.txt,Didazuz/UpFileList.txt
LIST

# With a game folder: what a player with it would move. good.txt is there already, new.txt is
# not, and of news.txt a part of 2 bytes was kept from a broken transfer.
mkdir -p "$work/cost-game/Didazuz"
cp "$work/server/update/good.txt" "$work/cost-game/good.txt"
printf 'stale' >"$work/cost-game/news.txt"
printf '%s' "$(head -c 2 "$work/server/update/good.txt")" \
  >"$work/cost-game/news.txt.${good_sha:0:16}.updater-part~"
check_case cost-current 0 "^OK   good\\.txt: .*a player with this game folder has it: no request" gbk --game "$work/cost-game" <<LIST
1,good.txt,good.txt,sha256:$good_sha
LIST
check_case cost-fetched 0 "^OK   new\\.txt: .*a player with this game folder fetches it: 5 bytes;" gbk --game "$work/cost-game" <<LIST
1,good.txt,new.txt,sha256:$good_sha
LIST
check_case cost-resumed 0 "^OK   news\\.txt: .*fetches it: 3 bytes \\(the rest of a kept part\\)" gbk --game "$work/cost-game" <<LIST
1,good.txt,news.txt,sha256:$good_sha
LIST
status=0
"$kit" check --json --list "$work/lists/cost-current.txt" --base "$base" --game "$work/cost-game" \
  >"$work/cost.json" 2>"$work/cost.err" || status=$?
printf '1,good.txt,good.txt,sha256:%s\r\n1,good.txt,new.txt,sha256:%s\r\n1,good.txt,plain.txt\r\n' \
  "$good_sha" "$good_sha" >"$work/lists/cost-all.txt"
"$kit" check --list "$work/lists/cost-all.txt" --base "$base" --game "$work/cost-game" \
  >/dev/null 2>"$work/cost-all.err" || status=$?
if [ "$status" -eq 0 ] && grep -q "a player with that game folder moves 10 bytes" "$work/cost-all.err" &&
  python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
assert report["lines"][0]["player"] == {"fetches": False, "bytes": 0}, report["lines"][0]
assert report["summary"]["bytesToMove"] == 0, report["summary"]
' "$work/cost.json"; then
  echo "ok: cost"
else
  echo "FAILED: cost: status $status, $(cat "$work/cost.json" "$work/cost-all.err")"
  failures=$((failures + 1))
fi

# --quick counts what a full check counts, from the declared lengths: a file larger than the
# first block a quick check reads.
head -c 3000000 /dev/zero >"$work/server/update/large.dat"
printf '1,large.dat,large.dat\r\n1,good.txt,plain.txt\r\n' >"$work/lists/large.txt"
moved() {  # moved [OPTION]: the bytes the check says a player with cost-game moves
  "$kit" check --list "$work/lists/large.txt" --base "$base" --game "$work/cost-game" "$@" 2>&1 \
    >/dev/null | sed -n 's/.*a player with that game folder moves \([0-9]*\) bytes.*/\1/p'
}
full=$(moved) quick=$(moved --quick)
if [ "$full" = 3000005 ] && [ "$quick" = "$full" ]; then
  echo "ok: quick-totals"
else
  echo "FAILED: quick-totals: a full check moves '$full' bytes, a quick one '$quick'"
  failures=$((failures + 1))
fi
# Where the server declares no length, --quick says it cannot count the line.
mkdir -p "$work/server/update/chunked"
head -c 100000 /dev/zero >"$work/server/update/chunked/big.dat"
printf '1,chunked/big.dat,big.dat\r\n' >"$work/lists/large.txt"
if "$kit" check --list "$work/lists/large.txt" --base "$base" --game "$work/cost-game" --quick \
  2>&1 | grep -q "moves 0 bytes and what 1 line without a declared length hold"; then
  echo "ok: quick-uncounted"
else
  echo "FAILED: quick-uncounted"
  failures=$((failures + 1))
fi

# Over https, with a test authority trusted in place of the system's: the updater's client
# checks the certificate, and so does the check.
"$make_authority" "$work/tls" >/dev/null
plain_port=$nginx_port plain_pid=$nginx_pid
NGINX_TLS="$work/tls/good.pem:$work/tls/good.key" start_nginx "$work/https" "$work/server"
tls_pid=$nginx_pid
tls_base="https://localhost:$nginx_port/update/"
NGINX_TLS="$work/tls/self-signed.pem:$work/tls/self-signed.key" start_nginx "$work/untrusted" "$work/server"
untrusted_base="https://localhost:$nginx_port/update/"
untrusted_pid=$nginx_pid
nginx_port=$plain_port nginx_pid=$plain_pid
export SSL_CERT_FILE=$work/tls/authority.pem SSL_CERT_DIR=$work/tls
base=$tls_base
check_case https 0 "^OK   good\\.txt: line 1, version 1, GET https://localhost:[0-9]+/update/good\\.txt: HTTP 200, 5 bytes" <<LIST
1,good.txt,good.txt
LIST
base=$untrusted_base
check_case https-untrusted 1 "^FAIL good\\.txt: line 1, .*certificate.*; the updater marks it failed\$" <<LIST
1,good.txt,good.txt
LIST
unset SSL_CERT_FILE SSL_CERT_DIR
base="http://127.0.0.1:$nginx_port/update/"

# The report for scripts, and a command line the kit refuses.
status=0
"$kit" check --json --list "$work/lists/missing-file.txt" --base "$base" >"$work/report.json" || status=$?
if [ "$status" -eq 1 ] && python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
line = report["lines"][0]
assert line["verdict"] == "FAIL" and line["request"]["status"] == 404, line
assert any(name.lower() == "content-type" for name, _ in line["request"]["headers"]), line
assert report["summary"] == {"ok": 0, "warn": 0, "fail": 1}, report["summary"]
' "$work/report.json"; then
  echo "ok: json"
else
  echo "FAILED: json: exit status $status, $(cat "$work/report.json")"
  failures=$((failures + 1))
fi
status=0
"$kit" check --list "$work/lists/sound.txt" --base ftp://h/ >/dev/null 2>&1 || status=$?
if [ "$status" -eq 2 ]; then echo "ok: usage"; else echo "FAILED: usage: status $status"; failures=$((failures + 1)); fi

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "updater-kit check: all update sets gave the expected lines"
