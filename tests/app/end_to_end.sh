#!/usr/bin/env bash
# A whole update run of the real program against nginx on a loopback port: the program is the
# one built with that server's address, started in a temporary game folder on an X display.
# With an authority script the server speaks https with a certificate of that test authority,
# which the updater then trusts; a second run against a self-signed server must fail every
# entry and leave the player's files alone.
# Usage: end_to_end.sh UPDATER PORT [AUTHORITY_SCRIPT]
set -euo pipefail
source "$(dirname "$0")/../support/script_start.sh"
source "$(dirname "$0")/../support/run_updater.sh"
take_arguments end_to_end updater port authority_script? -- "$@"
need_display "the end-to-end test"

make_work e2e
nginx_pid=
stop_at_end nginx_pid
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

server=$work/server
game=$work/game
mkdir -p "$server/update/patch" "$game/Didazuz" "$work/archive/maps" "$work/nginx/temp"

printf 'news of the day\r\n' >"$server/update/news.txt"
head -c 5000000 /dev/urandom >"$server/update/patch/big.pak"
printf 'town map v3\n' >"$work/archive/maps/town.map"
printf 'notes\n' >"$work/archive/说明.txt"
(cd "$work/archive" && LC_ALL=C.UTF-8 rar a -idq -r ../server/update/patch/maps.rar maps 说明.txt)

sha() { sha256sum "$1" | cut -c1-64; }
big_sha=$(sha "$server/update/patch/big.pak" | tr a-f A-F)
maps_sha=$(sha "$server/update/patch/maps.rar")
# A digest that no file here has: its entry fails and leaves the earlier file alone.
other_sha=$(printf 'something else' | sha256sum | cut -c1-64)
printf 'the earlier file\n' >"$game/kept.txt"
iconv -f UTF-8 -t GBK >"$game/Didazuz/UpFileList.txt" <<LIST
; version,path,local name[,sha256:digest]
1,news.txt,news.txt
2,patch/big.pak,big.pak,sha256:$big_sha
3,patch/maps.rar,maps.rar,sha256:$maps_sha
4,patch/missing.dat,missing.dat
7,news.txt,kept.txt,sha256:$other_sha
6,news.txt,公告.txt,a note, not a digest
5,patch/big.pak,again.pak
LIST
put_updater "$game"
# The same folder before the run, for the run against a server that is refused.
cp -a "$game" "$work/game-before"

if [ -n "$authority_script" ]; then
  "$authority_script" "$work/tls" >/dev/null
  # OpenSSL's default trust, as the updater loads it, becomes the test authority alone.
  export SSL_CERT_FILE=$work/tls/authority.pem SSL_CERT_DIR=$work/tls
fi

source "$(dirname "$0")/../support/nginx_server.sh"
# Starts nginx on the program's port, over https with the test authority's certificate NAME
# when one is given.
serve() {
  if [ -n "${1:-}" ]; then
    NGINX_PORT=$port NGINX_TLS="$work/tls/$1.pem:$work/tls/$1.key" start_nginx "$work" "$server"
  else
    NGINX_PORT=$port start_nginx "$work" "$server"
  fi
}

serve ${authority_script:+good}
run_updater "$game"

# missing.dat, the fourth line, fails: the version is the third's.
[ "$(od -An -tx1 "$game/Didazuz/ver.dat" | tr -d ' \n')" = "330d0a" ] ||
  fail "ver.dat holds '$(od -An -c "$game/Didazuz/ver.dat")', not 3 CR LF"
cmp -s "$game/news.txt" "$server/update/news.txt" || fail "news.txt differs"
cmp -s "$game/公告.txt" "$server/update/news.txt" || fail "the Chinese local name is missing"
cmp -s "$game/big.pak" "$server/update/patch/big.pak" || fail "big.pak differs"
cmp -s "$game/again.pak" "$server/update/patch/big.pak" || fail "again.pak differs"
[ "$(cat "$game/maps/town.map")" = "town map v3" ] || fail "the archive was not unpacked beside the updater"
[ "$(cat "$game/说明.txt")" = "notes" ] || fail "the archive's Chinese file name was not unpacked"
[ ! -e "$game/maps.rar" ] || fail "the archive was not deleted"
[ ! -e "$game/missing.dat" ] && [ ! -e "$game/missing.dat.part" ] || fail "the failed entry left a file"
[ "$(cat "$game/kept.txt")" = "the earlier file" ] && [ ! -e "$game/kept.txt.part" ] ||
  fail "a body that does not match its digest replaced the earlier file"
[ "$(wc -l <"$game/started.txt")" -eq 1 ] || fail "the game was not started exactly once"
# nginx logs a request once it has sent the answer, which may be a moment after the updater
# ended; only the updater's own requests (by their agent) are counted.
agent='"Mozilla/3.0 (compatible; Indy Library)"'
for _ in $(seq 100); do
  [ "$(grep -c " $agent\$" "$work/nginx/access.log")" -ge 7 ] && break
  sleep 0.05
done
grep -q "^GET /update/patch/missing.dat HTTP/1.1 404 $agent\$" "$work/nginx/access.log" ||
  fail "unexpected requests: $(cat "$work/nginx/access.log")"
[ "$(grep -c " 200 $agent\$" "$work/nginx/access.log")" -eq 6 ] ||
  fail "expected six fetched files: $(cat "$work/nginx/access.log")"

# Lines with a digest go over connections kept from one request to the next; lines without
# one each take a connection of their own, as they always did, and over https those resume the
# TLS session of the one before.
# Requests in order: news.txt, patch/big.pak and patch/maps.rar (with digests), missing.dat,
# news.txt (kept.txt, with a digest), news.txt and patch/big.pak (without).
connections=$(cut -d' ' -f1 "$work/nginx/connections.log")
[ "$(sed -n 2p <<<"$connections")" = "$(sed -n 3p <<<"$connections")" ] ||
  fail "two lines with a digest in a row took two connections: $(cat "$work/nginx/connections.log")"
[ "$(sort -u <<<"$connections" | wc -l)" -eq 6 ] ||
  fail "lines without a digest shared a connection: $(cat "$work/nginx/connections.log")"
if [ -n "$authority_script" ]; then
  grep -q "^[0-9]* r GET /update/patch/missing.dat " "$work/nginx/connections.log" ||
    fail "no TLS session was resumed: $(cat "$work/nginx/connections.log")"
fi

# A first install of many lines with a digest: at most two connections for all of them.
install=$work/install
mkdir -p "$install/Didazuz" "$server/update/many"
: >"$install/Didazuz/UpFileList.txt"
for i in $(seq 40); do
  printf 'file %s\n' "$i" >"$server/update/many/f$i.txt"
  printf '%s\r\n' "$i,many/f$i.txt,f$i.txt,sha256:$(sha "$server/update/many/f$i.txt")" \
    >>"$install/Didazuz/UpFileList.txt"
done
cp "$game/Tarvelin.exe" "$game/updater" "$install/"
: >"$work/nginx/connections.log"
run_updater "$install"
[ "$(od -An -c "$install/Didazuz/ver.dat" | tr -d ' ')" = "40\r\n" ] ||
  fail "first install: ver.dat holds '$(od -An -c "$install/Didazuz/ver.dat")'"
for _ in $(seq 100); do
  [ "$(grep -c ' GET /update/many/' "$work/nginx/connections.log")" -ge 40 ] && break
  sleep 0.05
done
[ "$(grep -c ' GET /update/many/.* 200$' "$work/nginx/connections.log")" -eq 40 ] ||
  fail "first install: not every file was fetched: $(cat "$work/nginx/connections.log")"
[ "$(grep ' GET /update/many/' "$work/nginx/connections.log" | cut -d' ' -f1 | sort -u | wc -l)" -le 2 ] ||
  fail "first install took more than two connections: $(cat "$work/nginx/connections.log")"

# A second updater started while another runs in the same folder (here the lock the running one
# holds on the list is taken by flock) ends at once and touches nothing: no request, no version
# file, no game start.
if [ -z "$authority_script" ]; then
  rm "$game/Didazuz/ver.dat" "$game/started.txt"
  : >"$work/nginx/access.log"
  status=0
  (cd "$game" && flock -o Didazuz/UpFileList.txt timeout 20 ./updater) || status=$?
  [ "$status" -eq 0 ] || fail "the second updater exited with status $status"
  sleep 0.3
  [ ! -e "$game/Didazuz/ver.dat" ] || fail "the second updater wrote the version file"
  [ ! -e "$game/started.txt" ] || fail "the second updater started the game"
  ! grep -q "$agent" "$work/nginx/access.log" ||
    fail "the second updater made requests: $(cat "$work/nginx/access.log")"
fi

if [ -n "$authority_script" ]; then
  # The same run against a server whose certificate nobody vouches for: every entry fails
  # without a request reaching the server, and the player's files stay as they were.
  stop_nginx
  serve self-signed
  refused=$work/game-before
  run_updater "$refused"
  [ "$(od -An -tx1 "$refused/Didazuz/ver.dat" | tr -d ' \n')" = "300d0a" ] ||
    fail "refused run: ver.dat holds '$(od -An -c "$refused/Didazuz/ver.dat")', not 0 CR LF"
  [ "$(cat "$refused/kept.txt")" = "the earlier file" ] || fail "refused run: kept.txt changed"
  leftover=$(cd "$refused" && ls | grep -v -x -e Didazuz -e Tarvelin.exe -e updater -e kept.txt -e started.txt || true)
  [ -z "$leftover" ] || fail "refused run left files: $leftover"
  [ "$(wc -l <"$refused/started.txt")" -eq 1 ] || fail "refused run: the game was not started once"
  sleep 0.2
  ! grep -q "$agent" "$work/nginx/access.log" ||
    fail "refused run: requests reached the server: $(cat "$work/nginx/access.log")"
fi
echo "end-to-end run against nginx${authority_script:+ over https}: all checks passed"
