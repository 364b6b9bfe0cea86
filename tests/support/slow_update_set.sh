# Sourced by the window-responsiveness scripts of both platforms, after script_start.sh: the
# update set they run, served slowly by the demo's update server, and the waits they share.
#   start_slow_update_set PORT SERVER_SCRIPT
# Makes a fresh folder $work and serves the set from it (below). At the end the server and the
# caller's run $run_pid, when set, are stopped by their pids and $work is removed.
#   wait_for TENTHS COMMAND...   true once COMMAND succeeds within TENTHS tenths of a second,
#                                false at once when the run $run_pid has ended
#   requested NAME               whether the server's log holds a GET of /update/NAME
#   now_ms                       the time in milliseconds
#   serve_slow_update_set WORK PORT SERVER_SCRIPT
# Makes WORK/server/update with slow.dat (two seconds at the server's rate), stall.dat (its body
# stalls after the first block), after.txt, readme.txt and zeros.rar (a small archive of
# $unpacked_size zero bytes, which takes a while to unpack), then starts the server on PORT with
# its log in WORK/server.log (update_server.sh). Sets $served and $server_pid; the caller stops
# the server by pid.
source "$(dirname "${BASH_SOURCE[0]}")/update_server.sh"
unpacked_size=$((384 * 1024 * 1024))

start_slow_update_set() {
  make_work responsive
  server_pid= run_pid=
  stop_at_end server_pid run_pid
  serve_slow_update_set "$work" "$1" "$2"
}

wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    kill -0 "$run_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
requested() { grep -q "\"GET /update/$1 " "$work/server.log"; }
now_ms() { date +%s%3N; }

serve_slow_update_set() {
  local work=$1 port=$2 server_script=$3
  served=$work/server/update
  mkdir -p "$served" "$work/archive"
  head -c 262144 /dev/urandom >"$served/slow.dat"
  head -c 300000 /dev/urandom >"$served/stall.dat"
  printf 'after\n' >"$served/after.txt"
  printf 'readme\n' >"$served/readme.txt"
  head -c "$unpacked_size" /dev/zero >"$work/archive/zeros.dat"
  (cd "$work/archive" && rar a -idq -m1 "$served/zeros.rar" zeros.dat)
  rm "$work/archive/zeros.dat"

  start_update_server "$server_script" "$port" "$work" --rate 131072 --stall /update/stall.dat
}
