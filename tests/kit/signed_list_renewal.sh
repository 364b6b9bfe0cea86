#!/usr/bin/env bash
# A list that renews itself, as an operator and a player meet it: keygen, add --key
# --publish-list, check, and the real updater (built with the list key) taking the new list in
# the same run; a tampered list and a replayed older one refused with the player's list intact;
# kills before and after the list's replacement followed by a clean run.
# Usage: signed_list_renewal.sh UPDATER_KIT UPDATER PORT KEY_FILE KEY_HEX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments signed_list_renewal kit updater port key key_hex -- "$@"
need_display "the updater"
source "$here/../support/nginx_server.sh"
source "$here/../support/run_updater.sh"
source "$here/../support/checks.sh"

make_work signed-list
at_end stop_nginx
at_end '[ -z "${updater_pid:-}" ] || kill -9 "$updater_pid" 2>/dev/null'

served=$work/server/update
game=$work/game
list=$work/release/UpFileList.txt
base="http://127.0.0.1:$port/update/"
mkdir -p "$served" "$game/Didazuz" "$work/release" "$work/files"
put_updater "$game"
same() { cmp -s "$1" "$2"; }
requested() { grep -q "GET /update/$1 " "$work/nginx/access.log"; }

# --- keygen: a private key only its owner reads, never written over, and its public half.
new_key_hex=$("$kit" keygen --key "$work/new.key" 2>"$work/keygen.txt")
check "keygen prints 64 hex digits" grep -qE '^[0-9a-f]{64}$' <<<"$new_key_hex"
check "keygen's key is readable by its owner only" [ "$(stat -c %a "$work/new.key")" = 600 ]
cp "$work/new.key" "$work/new.key.before"
status=0
"$kit" keygen --key "$work/new.key" >/dev/null 2>"$work/keygen.txt" || status=$?
check "keygen refuses an existing key file" [ "$status" -eq 1 ]
check "and leaves it as it was" same "$work/new.key" "$work/new.key.before"
printf '1,a,a.txt\r\n' >"$work/probe.txt"
"$kit" sign --list "$work/probe.txt" --key "$work/new.key" >/dev/null
"$kit" sign --list "$work/probe.txt" --key "$work/new.key" >/dev/null  # replaces, not appends
check "sign twice leaves one signature line" [ "$(grep -c '^;sig:' "$work/probe.txt")" -eq 1 ]
check "check takes the key keygen printed" \
  sh -c "'$kit' check --list '$work/probe.txt' --base '$base' --list-key $new_key_hex | grep -q '^OK   signature: '"

printf '1,a,公告.txt\r\n' >"$work/utf8.txt"
mkdir -p "$work/scratch-server"
"$kit" add --list "$work/utf8.txt" --server "$work/scratch-server" "$work/probe.txt" \
  >/dev/null 2>"$work/utf8-add.txt" || true
check "add warns of a list saved as UTF-8" grep -q 'utf8.txt is UTF-8, not GBK' "$work/utf8-add.txt"

# --- The first release: the list the game ships with, published as well.
printf 'one\r\n' >"$work/files/a.txt"
"$kit" add --list "$list" --server "$served" --key "$key" --publish-list "$work/files/a.txt" \
  >"$work/add1.txt" 2>&1 || fail "the first add: $(cat "$work/add1.txt")"
cp "$list" "$game/Didazuz/UpFileList.txt"
cp "$list" "$work/list-v1.txt"
check "the list line is the list's first line" \
  [ "$(head -n1 "$list")" = $'1,list/UpFileList.txt,Didazuz/UpFileList.txt\r' ]
check "the server's copy is the signed list" same "$served/list/UpFileList.txt" "$list"

# --- The second update: the player's updater takes the new list and its file in one run.
printf 'two\r\n' >"$work/files/b.txt"
"$kit" add --list "$list" --server "$served" --key "$key" --publish-list "$work/files/b.txt" \
  >"$work/add2.txt" 2>&1 || fail "the second add: $(cat "$work/add2.txt")"
cp "$list" "$work/list-v2.txt"
NGINX_PORT=$port start_nginx "$work" "$work/server"
"$kit" check --list "$game/Didazuz/UpFileList.txt" --base "$base" --list-key "$key_hex" \
  >"$work/check2.txt" 2>&1 || fail "check before the run: $(cat "$work/check2.txt")"
check "check says players accept the server's list" \
  grep -q 'players accept the server.s list, signed by the list key.*version 1 -> 2' "$work/check2.txt"
check "and that, unchanged, it costs them a 304" \
  grep -q 'while it is unchanged, the list costs players a 304 (ETag "' "$work/check2.txt"
run_updater "$game"
check "the run put the new list in place" same "$game/Didazuz/UpFileList.txt" "$work/list-v2.txt"
check "and fetched its new file in the same run" same "$game/b.txt" "$work/files/b.txt"
check "the version reached is the new list's" [ "$(cat "$game/Didazuz/ver.dat")" = $'2\r' ]
version_is() { [ "$(cat "$game/Didazuz/ver.dat")" = "$1"$'\r' ]; }
list_line_logged() {  # list_line_logged PATTERN: the last run's list line, from its outcome on
  awk '/ start /{run=""} {run=run $0 "\n"} END{printf "%s", run}' "$game/Didazuz/update.log" |
    grep -qE "entry name=Didazuz/UpFileList.txt version=1 outcome=$1" && return 0
  tail -n 5 "$game/Didazuz/update.log"
  return 1
}

# --- The next start, nothing published: the list costs a 304 and no list bytes.
: >"$work/nginx/access.log"
: >"$work/nginx/bytes.log"
run_updater "$game"
check "an unchanged list is answered 304" \
  grep -q 'GET /update/list/UpFileList.txt HTTP/1.1 304 ' "$work/nginx/access.log"
check "and moves no list bytes" grep -q '^GET /update/list/UpFileList.txt HTTP/1.1 304 0$' "$work/nginx/bytes.log"
check "its line is done" list_line_logged "done .*status=304"
check "the list stays" same "$game/Didazuz/UpFileList.txt" "$work/list-v2.txt"
check "and so does the version" version_is 2

# --- The server down: the list line fails, every file is current, the version stays.
stop_nginx
run_updater "$game"
check "with the server down the list line fails" list_line_logged "failed reason=connection"
check "and the version is the last line's" version_is 2
NGINX_PORT=$port start_nginx "$work" "$work/server"

# --- A list changed on the server after signing: refused, the player's list kept.
cp "$served/list/UpFileList.txt" "$work/good-server-list.txt"
printf 'evil\r\n' >"$served/evil.txt"
sed -i '2i 9,evil.txt,evil.txt\r' "$served/list/UpFileList.txt"
status=0
"$kit" check --list "$game/Didazuz/UpFileList.txt" --base "$base" --list-key "$key_hex" \
  >"$work/check-tampered.txt" 2>&1 || status=$?
check "check fails on the tampered server list" [ "$status" -eq 1 ]
check "and says players refuse it" \
  grep -q "players refuse the server's list (the list's signature does not match" "$work/check-tampered.txt"
: >"$work/nginx/access.log"
run_updater "$game"
check "the tampered list is refused: the player's list is kept" \
  same "$game/Didazuz/UpFileList.txt" "$work/list-v2.txt"
check "and nothing it names is fetched" sh -c "! grep -q 'GET /update/evil.txt' '$work/nginx/access.log'"
check "the list was asked for" requested list/UpFileList.txt
check "the version stays the player's" version_is 2

# --- An older list, correctly signed, replayed: refused.
cp "$work/list-v1.txt" "$served/list/UpFileList.txt"
run_updater "$game"
check "a replayed older list is refused" same "$game/Didazuz/UpFileList.txt" "$work/list-v2.txt"
check "an edge serving the previous list leaves the version at the last line's" version_is 2

# --- The third update, killed before the list is replaced, then after; then a clean run.
cp "$work/good-server-list.txt" "$served/list/UpFileList.txt"
head -c 400000 /dev/urandom >"$work/files/big.dat"
# Comment lines make the list long enough to be caught in its transfer.
for i in $(seq 3000); do printf '; padding line %s of the third list\r\n' "$i"; done >>"$list"
"$kit" add --list "$list" --server "$served" --key "$key" --publish-list "$work/files/big.dat" \
  >"$work/add3.txt" 2>&1 || fail "the third add: $(cat "$work/add3.txt")"
cp "$list" "$work/list-v3.txt"
while_running=  # a command run once UNTIL holds, before the kill
start_killed() {  # start_killed NGINX_LINES UNTIL-COMMAND...
  stop_nginx
  NGINX_PORT=$port start_nginx "$work" "$work/server" "$1"
  shift
  (cd "$game" && exec ./updater) &
  updater_pid=$!
  for _ in $(seq 100); do "$@" && break; sleep 0.1; done
  [ -z "$while_running" ] || "$while_running"
  kill -9 "$updater_pid"
  wait "$updater_pid" 2>/dev/null || true
  updater_pid=
}
# The receive file beside the list shows its transfer under way (the run log and the record of
# verified files are always there).
receive_files() {
  ls "$game/Didazuz" |
    grep -v -e '^UpFileList.txt$' -e '^ver.dat$' -e '^update.log$' -e '^verified.dat$' \
      -e '^list-validator.dat$'
}
receiving() { [ -n "$(receive_files)" ]; }
start_killed 'location /update/list/ { limit_rate 20k; }' receiving
check "killed during the list's transfer: the old list, whole" \
  same "$game/Didazuz/UpFileList.txt" "$work/list-v2.txt"
check "the list's transfer was caught under way" receiving
# A second start while the first goes on with the list it renewed leaves everything to the
# first, as before the renewal: it ends at once, without a request.
second_start_leaves_it() {
  local status=0 lists
  lists=$(grep -c 'GET /update/list/UpFileList.txt ' "$work/nginx/access.log" || true)
  (cd "$game" && exec timeout 20 ./updater) || status=$?
  check "a second start during the renewed run ends at once (status $status)" [ "$status" -eq 0 ]
  sleep 0.3
  check "and asks for nothing" \
    [ "$(grep -c 'GET /update/list/UpFileList.txt ' "$work/nginx/access.log" || true)" -eq "$lists" ]
}
while_running=second_start_leaves_it
start_killed 'location ~ /big\.dat$ { limit_rate 20k; }' \
  same "$game/Didazuz/UpFileList.txt" "$work/list-v3.txt"
while_running=
check "big.dat was caught in its transfer" [ ! -e "$game/big.dat" ]
check "killed after the list's replacement: the new list, whole" \
  same "$game/Didazuz/UpFileList.txt" "$work/list-v3.txt"
stop_nginx
NGINX_PORT=$port start_nginx "$work" "$work/server"
rm -f "$game/started.txt"
run_updater "$game"
check "the next start runs the new list to its end" same "$game/big.dat" "$work/files/big.dat"
check "and records its version" [ "$(cat "$game/Didazuz/ver.dat")" = $'3\r' ]
# Beside the list and the version file only the run log and the record of the files the
# updater verified.
check "nothing of the killed runs is left beside the list and its run log" \
  [ "$(ls "$game/Didazuz" | LC_ALL=C sort | tr '\n' ' ')" = "UpFileList.txt list-validator.dat update.log ver.dat verified.dat " ]
killed_runs_logged() {
  local summary
  summary=$("$kit" log "$game/Didazuz/update.log")
  grep -qE "^[0-9]+ runs in 1 log, 2 without an end" <<<"$summary" && return 0
  echo "$summary"
  cat "$game/Didazuz/update.log"
  return 1
}
check "the run log counts the killed runs as runs without an end" killed_runs_logged

checks_end
echo "signed list renewal: all checks passed"
