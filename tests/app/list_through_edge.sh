#!/usr/bin/env bash
# The list line through an edge: varnish in front of nginx on loopback, and the real program
# built with the edge's address. The first start takes a new list through the edge, which
# fetches it from nginx; the next start asks only for a changed list, and the edge answers 304
# from its cache without asking nginx again. The files with a digest share one kept connection
# to the edge.
# Usage: list_through_edge.sh UPDATER PORT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments list_through_edge updater port -- "$@"
need_display "the updater"
source "$here/../support/nginx_server.sh"
source "$here/../support/run_updater.sh"
source "$here/../support/checks.sh"

make_work edge
at_end stop_nginx
varnish_pid=
stop_at_end varnish_pid
at_end '[ -z "${updater_pid:-}" ] || kill -9 "$updater_pid" 2>/dev/null'

served=$work/server/update
game=$work/game
mkdir -p "$served/list" "$game/Didazuz" "$work/varnish"
put_updater "$game"
printf 'one\r\n' >"$served/a.txt"
printf 'two\r\n' >"$served/b.txt"
sha() { sha256sum "$1" | cut -c1-64; }
printf '1,list/UpFileList.txt,Didazuz/UpFileList.txt\r\n1,a.txt,a.txt,sha256:%s\r\n' \
  "$(sha "$served/a.txt")" >"$game/Didazuz/UpFileList.txt"
{
  cat "$game/Didazuz/UpFileList.txt"
  printf '2,b.txt,b.txt,sha256:%s\r\n' "$(sha "$served/b.txt")"
} >"$served/list/UpFileList.txt"

# The origin on a free port; the edge on the program's own, with varnish's default rules.
start_nginx "$work" "$work/server"
varnishd=$(command -v varnishd || echo /usr/sbin/varnishd)
jail=()
[ "$(id -u)" -eq 0 ] && jail=(-j none)
"$varnishd" -F "${jail[@]}" -n "$work/varnish" -a "127.0.0.1:$port" -b "127.0.0.1:$nginx_port" \
  -s malloc,16m >"$work/varnish.log" 2>&1 &
varnish_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  kill -0 "$varnish_pid" 2>/dev/null || { cat "$work/varnish.log"; exit 1; }
  sleep 0.05
done
: >"$work/nginx/access.log"

list_requests() { grep -c 'GET /update/list/UpFileList.txt ' "$work/nginx/access.log" || true; }
list_line_logged() {  # list_line_logged PATTERN: the last run's list line, from its outcome on
  awk '/ start /{run=""} {run=run $0 "\n"} END{printf "%s", run}' "$game/Didazuz/update.log" |
    grep -qE "entry name=Didazuz/UpFileList.txt version=1 outcome=$1" && return 0
  tail -n 5 "$game/Didazuz/update.log"
  return 1
}

# The edge's count of client connections so far (its own probes above included).
edge_connections() { varnishstat -n "$work/varnish" -1 -f MAIN.sess_conn | awk '{print $2}'; }
connections_before=$(edge_connections)
run_updater "$game"
check "the new list came through the edge" cmp -s "$served/list/UpFileList.txt" "$game/Didazuz/UpFileList.txt"
check "and its new file with it" cmp -s "$served/b.txt" "$game/b.txt"
check "the version is the new list's" cmp -s <(printf '2\r\n') "$game/Didazuz/ver.dat"
check "the edge asked the origin once" [ "$(list_requests)" -eq 1 ]
# The list line without a digest on a connection of its own; both files on one kept connection.
check "the run took two connections at the edge" \
  [ "$(($(edge_connections) - connections_before))" -eq 2 ]

run_updater "$game"
check "at the next start the edge answers 304" list_line_logged "done .*status=304"
check "without asking the origin" [ "$(list_requests)" -eq 1 ]
check "the list stays" cmp -s "$served/list/UpFileList.txt" "$game/Didazuz/UpFileList.txt"
check "and so does the version" cmp -s <(printf '2\r\n') "$game/Didazuz/ver.dat"

checks_end "run log" "$game/Didazuz/update.log" "origin's log" "$work/nginx/access.log"
echo "list through an edge: all checks passed"
