# Sourced by the tests' scripts: the demo's update server (scripts/demo-files/update_server.py)
# serving WORK/server on a loopback port, with its log in WORK/server.log.
#   start_update_server SERVER_SCRIPT PORT WORK [SERVER_OPTION...]
# Sets server_pid, for the caller to stop by pid. Fails when something already answers on the
# port, or when the server does not answer within ten seconds.
start_update_server() {
  local server_script=$1 port=$2 work=$3
  shift 3
  if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/"; then
    echo "$(basename "$0"): something already answers on 127.0.0.1:$port" >&2
    return 1
  fi
  python3 "$server_script" --root "$work/server" --port "$port" "$@" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/" && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): the update server did not answer on 127.0.0.1:$port" >&2
  return 1
}
