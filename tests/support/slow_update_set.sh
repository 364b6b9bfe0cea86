# Sourced by the window-responsiveness scripts of both platforms: the update set they run, served
# slowly by the demo's update server.
#   start_slow_update_set PORT SERVER_SCRIPT
# Makes a fresh folder $work and serves the set from it (below). At the exit the server and the
# caller's run $run_pid, when set, are stopped by their pids and $work is removed.
#   serve_slow_update_set WORK PORT SERVER_SCRIPT
# Makes WORK/server/update with slow.dat (two seconds at the server's rate), stall.dat (its body
# stalls after the first block), after.txt, readme.txt and zeros.rar (a small archive of
# $unpacked_size zero bytes, which takes a while to unpack), then starts the server on PORT with
# its log in WORK/server.log. Sets $served and $server_pid; the caller stops the server by pid.
unpacked_size=$((384 * 1024 * 1024))

start_slow_update_set() {
  work=$(mktemp -d /tmp/updater-responsive-XXXXXX)
  server_pid= run_pid=
  trap stop_slow_update_set EXIT
  serve_slow_update_set "$work" "$1" "$2"
}

stop_slow_update_set() {
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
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

  if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/"; then
    echo "responsive_window: something already answers on 127.0.0.1:$port" >&2
    return 1
  fi
  python3 "$server_script" --root "$work/server" --port "$port" --rate 131072 \
    --stall /update/stall.dat >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/" && return 0
    sleep 0.1
  done
  echo "responsive_window: the update server did not answer" >&2
  return 1
}
