#!/usr/bin/env bash
# The Windows updater under Wine, built with the tests' list key, an update address nothing
# answers at and one mirror: it takes the signed list and every file from the mirror, over one
# kept connection, names the mirror in its log, and asks no mirror for a line without a digest.
# Usage: mirrors_under_wine.sh KIT_EXE UPDATER_EXE STUB_GAME DOWN_PORT MIRROR_PORT KEY_FILE
#        WINE_PREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments mirrors_under_wine kit_exe updater_exe game_stub down_port mirror_port key prefix -- "$@"
on_a_display "$@"
source "$here/../support/nginx_server.sh"
source "$here/../support/checks.sh"

make_work mirrors-wine
at_end stop_nginx

served=$work/server/update
game=$work/game
mirror="http://127.0.0.1:$mirror_port/update/"
mkdir -p "$served" "$game/Didazuz" "$work/files"
cp "$updater_exe" "$game/updater.exe"
cp "$game_stub" "$game/Tarvelin.exe"
cp "$key" "$work/list.key"
kit() { (cd "$work" && "$here/wine-run" "$prefix" "$kit_exe" "$@") >>"$work/kit.txt" 2>&1; }
run_updater() { (cd "$1" && timeout 120 "$here/wine-run" "$prefix" updater.exe); }
curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$down_port/" &&
  check "nothing answers on the update address's port $down_port" false

printf 'one\r\n' >"$work/files/a.txt"
kit add --list list.txt --server server/update --key list.key --publish-list files/a.txt ||
  check "the first add: $(cat "$work/kit.txt")" false
cp "$work/list.txt" "$game/Didazuz/UpFileList.txt"
for i in 1 2 3 4 5 6; do printf 'file %s\r\n' "$i" >"$work/files/f$i.txt"; done
kit add --list list.txt --server server/update --key list.key --publish-list \
  files/f1.txt files/f2.txt files/f3.txt files/f4.txt files/f5.txt files/f6.txt ||
  check "the second add: $(cat "$work/kit.txt")" false
NGINX_PORT=$mirror_port start_nginx "$work" "$work/server"

run_updater "$game" || check "the updater ended with status $?" false
check "the signed list was taken from the mirror" cmp -s "$work/list.txt" "$game/Didazuz/UpFileList.txt"
all_fetched() {
  local i
  for i in 1 2 3 4 5 6; do cmp -s "$work/files/f$i.txt" "$game/f$i.txt" || return 1; done
}
check "and its new files" all_fetched
check "ver.dat holds the new list's version" cmp -s <(printf '2\r\n') "$game/Didazuz/ver.dat"
check "the log names the mirror for the list and each file" \
  test "$(grep -c "outcome=done .*address=$mirror" "$game/Didazuz/update.log")" -eq 8
sleep 0.3
requests=$(grep -c ' GET /update/' "$work/nginx/connections.log" || true)
connections=$(grep ' GET /update/' "$work/nginx/connections.log" | cut -d' ' -f1 | sort -u | wc -l)
check "all $requests requests went over at most two connections" test "$connections" -le 2

# A line without a digest keeps the one address.
plain=$work/plain
mkdir -p "$plain/Didazuz"
cp "$game/updater.exe" "$game/Tarvelin.exe" "$plain/"
path=$(grep ',f1.txt,sha256:' "$work/list.txt" | cut -d, -f2)
printf '1,%s,f1.txt\r\n' "$path" >"$plain/Didazuz/UpFileList.txt"
: >"$work/nginx/access.log"
run_updater "$plain" || check "the plain run ended with status $?" false
check "the line without a digest fails" test ! -e "$plain/f1.txt"
check "and the mirror was not asked for it" test ! -s "$work/nginx/access.log"

checks_end "update.log" "$game/Didazuz/update.log" "connections" "$work/nginx/connections.log" \
  "kit" "$work/kit.txt"
echo "mirrors under Wine: all checks passed"
