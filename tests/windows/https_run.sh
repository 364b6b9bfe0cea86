#!/usr/bin/env bash
# The Windows updater against an https server under Wine: nginx with a certificate of a test
# authority made for this run. While the prefix's root store does not hold the authority, every
# entry fails and the player's files stay as they were; once it does, the same run fetches every
# file, checks the digests the list names and unpacks the archive, the files with a digest over
# one kept connection that resumed the TLS session of the first. The authority leaves the store
# at the end.
#
# Usage: https_run.sh --updater EXE --unrar-dll DLL --game EXE --root-store EXE --port PORT
#          --wine-prefix DIR --authority-script make_test_authority.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_script_start.sh" https_run need_display --root-store --authority-script -- "$@"

make_work https
nginx_pid=
trusted=
stop_at_end nginx_pid
at_end '[ -z "$trusted" ] || "$here/wine-run" "$prefix" "$root_store" remove "Z:$work/tls/authority.der"'

"$authority_script" "$work/tls" >/dev/null
openssl x509 -in "$work/tls/authority.pem" -outform der -out "$work/tls/authority.der"

# --- The server's files, and a game folder whose list names some of their digests.
served=$work/server/update
mkdir -p "$served/patch" "$work/archive/maps" "$work/nginx/temp"
printf 'Welcome to the new season.\r\n' >"$served/readme.txt"
head -c 3000000 /dev/urandom >"$served/big.dat"
printf 'town map v3\n' >"$work/archive/maps/town.map"
(cd "$work/archive" && LC_ALL=C.UTF-8 rar a -idq -r "$served/patch/maps.rar" maps)
sha() { sha256sum "$1" | cut -c1-64; }

game=$work/game
put_wine_updater "$game"
printf 'the earlier file\r\n' >"$game/kept.txt"
cat >"$game/Didazuz/UpFileList.txt" <<LIST
1,readme.txt,readme.txt
2,big.dat,big.dat,sha256:$(sha "$served/big.dat" | tr a-f A-F)
3,patch/maps.rar,maps.rar,sha256:$(sha "$served/patch/maps.rar")
4,readme.txt,kept.txt,sha256:$(printf 'something else' | sha256sum | cut -c1-64)
LIST
cp -a "$game" "$work/game-untrusted"

# --- nginx, over https with the authority's certificate for localhost.
source "$here/../support/nginx_server.sh"
NGINX_PORT=$port NGINX_TLS="$work/tls/good.pem:$work/tls/good.key" start_nginx "$work" "$work/server"
agent='"Mozilla/3.0 (compatible; Indy Library)"'
requests() { grep -c " $agent\$" "$work/nginx/access.log" || true; }

run_updater() {  # run_updater FOLDER
  wine_run_in "$1" 120 explorer /desktop=updater-https,1024x768 updater.exe ||
    { echo "FAILED: the updater in $1 did not end by itself"; failures=$((failures + 1)); }
  wait_game_started "$1"
}

# --- The authority is nobody the system trusts: nothing is fetched, nothing is lost.
: >"$work/nginx/access.log"
untrusted=$work/game-untrusted
check "the prefix's root store does not hold the test authority" \
  test "$("$here/wine-run" "$prefix" "$root_store" has "Z:$work/tls/authority.der"; echo $?)" = 1
run_updater "$untrusted"
check "untrusted: kept.txt as it was" cmp -s <(printf 'the earlier file\r\n') "$untrusted/kept.txt"
check "untrusted: no file fetched or left behind" \
  test -z "$(cd "$untrusted" && ls | grep -v -x -e Didazuz -e Tarvelin.exe -e updater.exe \
    -e unrar.dll -e kept.txt -e game-started.txt)"
check "untrusted: every entry failed, the version stays 0" \
  cmp -s <(printf '0\r\n') "$untrusted/Didazuz/ver.dat"
check "untrusted: the game started" test -s "$untrusted/game-started.txt"
check "untrusted: the run log names the refused certificate for every entry" \
  test "$(grep -c ' outcome=failed reason=tls .*detail="TLS handshake with localhost failed: ' \
    "$untrusted/Didazuz/update.log")" -eq 4
sleep 0.2
check "untrusted: no request reached the server" test "$(requests)" -eq 0

# --- The same run with the authority in the machine's root store.
"$here/wine-run" "$prefix" "$root_store" add "Z:$work/tls/authority.der"
trusted=1
check "the prefix's root store holds the test authority" \
  "$here/wine-run" "$prefix" "$root_store" has "Z:$work/tls/authority.der"
run_updater "$game"
check "readme.txt fetched byte for byte" cmp -s "$served/readme.txt" "$game/readme.txt"
check "big.dat fetched and matching its digest" cmp -s "$served/big.dat" "$game/big.dat"
check "the archive unpacked beside the updater" cmp -s "$work/archive/maps/town.map" "$game/maps/town.map"
check "the archive deleted" test ! -e "$game/maps.rar"
check "a body other than its digest names leaves kept.txt as it was" \
  cmp -s <(printf 'the earlier file\r\n') "$game/kept.txt"
check "no receive file left" test -z "$(find "$game" -name '*.part')"
check "ver.dat holds the version before the failed kept.txt" \
  cmp -s <(printf '3\r\n') "$game/Didazuz/ver.dat"
for _ in $(seq 40); do [ "$(requests)" -ge 4 ] && break; sleep 0.05; done
check "one request per entry, over https" test "$(requests)" -eq 4
# readme.txt without a digest on a connection of its own; the three files with one on one kept
# connection, whose handshake resumed the session the first one gave.
connections=$(cut -d' ' -f1 "$work/nginx/connections.log")
check "the files with a digest share one kept connection" \
  test "$(sed -n '2,4p' <<<"$connections" | sort -u | wc -l)" -eq 1 -a \
  "$(sort -u <<<"$connections" | wc -l)" -eq 2
check "and its TLS session resumes the first connection's" \
  grep -q '^[0-9]* r GET /update/big.dat ' "$work/nginx/connections.log"

checks_end "nginx access log" "$work/nginx/access.log" "nginx error log" "$work/nginx/error.log" \
  "connections" "$work/nginx/connections.log"
echo "https run under Wine: all checks passed"
