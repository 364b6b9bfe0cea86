#!/usr/bin/env bash
# A whole update run of the real program against nginx on a loopback port: the program is the
# one built with that server's address, started in a temporary game folder on an X display.
# Usage: end_to_end.sh UPDATER PORT
set -euo pipefail
updater=$1
port=$2
: "${DISPLAY:?the end-to-end test needs an X display (scripts/test provides one)}"

work=$(mktemp -d /tmp/updater-e2e-XXXXXX)
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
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
cat >"$game/Tarvelin.exe" <<'GAME'
#!/bin/sh
echo started >>"$(dirname "$0")/started.txt"
GAME
chmod +x "$game/Tarvelin.exe"
cp "$updater" "$game/updater"

user=
[ "$(id -u)" -eq 0 ] && user="user root;"
cat >"$work/nginx/nginx.conf" <<CONF
$user
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  log_format agent '\$request \$status "\$http_user_agent"';
  access_log $work/nginx/access.log agent;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  server {
    listen 127.0.0.1:$port;
    root $server;
  }
}
CONF
nginx=$(command -v nginx || echo /usr/sbin/nginx)
"$nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" -p "$work/nginx/" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/update/news.txt" && break
  sleep 0.05
done
: >"$work/nginx/access.log"

(cd "$game" && exec ./updater) &
pid=$!
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  fail "the updater did not end by itself within a minute"
fi
wait "$pid" || fail "the updater exited with status $?"
for _ in $(seq 50); do [ -f "$game/started.txt" ] && break; sleep 0.1; done

[ "$(od -An -tx1 "$game/Didazuz/ver.dat" | tr -d ' \n')" = "350d0a" ] ||
  fail "ver.dat holds '$(od -An -c "$game/Didazuz/ver.dat")', not 5 CR LF"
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
echo "end-to-end run against nginx: all checks passed"
