#!/usr/bin/env bash
# Mirrors as an operator and a player meet them: the update address is down, the one mirror
# serves the update folder. The real updater (built with the tests' list key and the mirror)
# takes the signed list and the lines with a digest from the mirror, keeps a line without a
# digest to the one address, and names the mirror in its log; the kit built with the same
# settings reports the mirror.
# Usage: mirrors.sh UPDATER_KIT UPDATER DOWN_PORT MIRROR_PORT KEY_FILE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments mirrors kit updater down_port mirror_port key -- "$@"
need_display "the updater"
source "$here/../support/nginx_server.sh"
source "$here/../support/run_updater.sh"
source "$here/../support/checks.sh"

make_work mirrors
at_end stop_nginx
at_end '[ -z "${updater_pid:-}" ] || kill -9 "$updater_pid" 2>/dev/null'

served=$work/server/update
game=$work/game
list=$work/release/UpFileList.txt
mirror="http://127.0.0.1:$mirror_port/update/"
mkdir -p "$served" "$game/Didazuz" "$work/release" "$work/files"
put_updater "$game"
same() { cmp -s "$1" "$2"; }
sha() { sha256sum "$1" | cut -c1-64; }
curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$down_port/" &&
  fail "something answers on the update address's port $down_port"

# The game ships with the first list; the second, with a new file, is on the server.
printf 'one\r\n' >"$work/files/a.txt"
"$kit" add --list "$list" --server "$served" --key "$key" --publish-list "$work/files/a.txt" \
  >"$work/add1.txt" 2>&1 || fail "the first add: $(cat "$work/add1.txt")"
cp "$list" "$game/Didazuz/UpFileList.txt"
printf 'two\r\n' >"$work/files/b.txt"
"$kit" add --list "$list" --server "$served" --key "$key" --publish-list "$work/files/b.txt" \
  >"$work/add2.txt" 2>&1 || fail "the second add: $(cat "$work/add2.txt")"
NGINX_PORT=$mirror_port start_nginx "$work" "$work/server"

# --- The kit reports the mirror: every line it may serve, served as the list names it.
"$kit" check --list "$list" >"$work/check.txt" 2>&1 || true
check "check reports the mirror serving all three checked lines" \
  grep -qF "OK   mirror $mirror: 3 lines, each served as the list names it" "$work/check.txt"
# Where add put each file on the server.
path_of() { grep ",$1,sha256:" "$list" | cut -d, -f2; }
b_served=$served/$(path_of b.txt)
cp "$b_served" "$work/b.txt.kept"
printf 'tampered\r\n' >"$b_served"
"$kit" check --list "$list" >"$work/check-bad.txt" 2>&1 || true
check "and warns of a mirror that serves other content" \
  grep -qF "WARN mirror $mirror: 1 of 3 lines fail there" "$work/check-bad.txt"
cp "$work/b.txt.kept" "$b_served"

# --- The player's run: the list line and the new file come from the mirror.
run_updater "$game"
check "the new list was taken from the mirror" same "$game/Didazuz/UpFileList.txt" "$list"
check "and its new file" same "$game/b.txt" "$work/files/b.txt"
check "the version reached is the new list's" [ "$(cat "$game/Didazuz/ver.dat")" = $'2\r' ]
check "the log names the mirror for the list line" \
  grep -q "name=Didazuz/UpFileList.txt version=1 outcome=done status=200 .*address=$mirror" "$game/Didazuz/update.log"
check "and for each file it served" \
  [ "$(grep -c "outcome=done .*address=$mirror" "$game/Didazuz/update.log")" -ge 3 ]

check "the kit's log summary counts what the mirror served" \
  sh -c "'$kit' log '$game/Didazuz/update.log' | grep -qxF 'entries asked of mirrors: $mirror (3)'"

# --- A line without a digest keeps the one address: it fails, and the mirror is not asked.
plain=$work/plain
mkdir -p "$plain/Didazuz"
cp "$game/Tarvelin.exe" "$game/updater" "$plain/"
printf '%s\r\n' "1,$(path_of b.txt),plain.txt" "1,$(path_of a.txt),a.txt,sha256:$(sha "$work/files/a.txt")" \
  >"$plain/Didazuz/UpFileList.txt"
: >"$work/nginx/access.log"
run_updater "$plain"
check "the line without a digest fails" [ ! -e "$plain/plain.txt" ]
check "the line with one is fetched from the mirror" same "$plain/a.txt" "$work/files/a.txt"
sleep 0.2
check "the mirror was not asked for the line without a digest" \
  [ "$(grep -c "GET /update/$(path_of b.txt) " "$work/nginx/access.log" || true)" -eq 0 ]

checks_end "check" "$work/check.txt" "check with a bad mirror" "$work/check-bad.txt" \
  "update.log" "$game/Didazuz/update.log" "plain update.log" "$plain/Didazuz/update.log" \
  "mirror's access log" "$work/nginx/access.log"
echo "mirrors: all checks passed"
