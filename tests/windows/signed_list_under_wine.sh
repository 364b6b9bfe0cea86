#!/usr/bin/env bash
# The Windows updater, built with the tests' list key, under Wine: the Windows kit signs and
# publishes a new list; the updater takes it and its new file in the same run, asks for it again
# only if it changed (a 304), then refuses a list changed on the server after signing and keeps
# the one it has.
# Usage: signed_list_under_wine.sh KIT_EXE UPDATER_EXE STUB_GAME PORT KEY_FILE WINE_PREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments signed_list_under_wine kit_exe updater_exe game_stub port key prefix -- "$@"
on_a_display "$@"
source "$here/../support/nginx_server.sh"
source "$here/../support/checks.sh"

make_work signed-wine
at_end stop_nginx

served=$work/server/update
game=$work/game
mkdir -p "$served" "$game/Didazuz" "$work/files"
cp "$updater_exe" "$game/updater.exe"
cp "$game_stub" "$game/Tarvelin.exe"
cp "$key" "$work/list.key"
kit() { (cd "$work" && "$here/wine-run" "$prefix" "$kit_exe" "$@") >>"$work/kit.txt" 2>&1; }
run_updater() { (cd "$game" && timeout 120 "$here/wine-run" "$prefix" updater.exe); }

printf 'one\r\n' >"$work/files/a.txt"
printf 'two\r\n' >"$work/files/b.txt"
kit add --list list.txt --server server/update --key list.key --publish-list files/a.txt ||
  check "the first add: $(cat "$work/kit.txt")" false
cp "$work/list.txt" "$game/Didazuz/UpFileList.txt"
kit add --list list.txt --server server/update --key list.key --publish-list files/b.txt ||
  check "the second add: $(cat "$work/kit.txt")" false
NGINX_PORT=$port start_nginx "$work" "$work/server"

run_updater || check "the updater ended with status $?" false
check "the signed list was taken" cmp -s "$work/list.txt" "$game/Didazuz/UpFileList.txt"
check "and its new file fetched in the same run" cmp -s "$work/files/b.txt" "$game/b.txt"
check "ver.dat holds the new list's version" cmp -s <(printf '2\r\n') "$game/Didazuz/ver.dat"

run_updater || check "the unchanged run ended with status $?" false
check "an unchanged list is answered 304" \
  grep -q 'GET /update/list/UpFileList.txt HTTP/1.1 304 ' "$work/nginx/access.log"
check "and the list stays" cmp -s "$work/list.txt" "$game/Didazuz/UpFileList.txt"

sed -i 's/^2,b.txt,b.txt/3,b.txt,b.txt/' "$served/list/UpFileList.txt"
run_updater || check "the second run ended with status $?" false
check "a list changed after signing is refused" \
  cmp -s "$work/list.txt" "$game/Didazuz/UpFileList.txt"
check "after it was asked for" \
  test "$(grep -c 'GET /update/list/UpFileList.txt ' "$work/nginx/access.log")" -eq 3
check "ver.dat keeps the version of the player's files" \
  cmp -s <(printf '2\r\n') "$game/Didazuz/ver.dat"

checks_end
echo "signed list under Wine: all checks passed"
