# Shared pieces of the benchmark scripts: nginx on a free loopback port, timing, medians and the
# updater built with that server's address. Sourced, not run, from the repository's top folder.

# A failing step inside $(...) (a build, say) fails the substitution too.
shopt -s inherit_errexit

bench_top=$PWD
# The Wine prefix the Windows program runs in (made on first use by tests/windows/wine-run).
bench_wine_prefix=${BENCH_WINE_PREFIX:-$bench_top/build/bench-wine-prefix}

# A free TCP port on the loopback interface.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts nginx serving folder $2 on 127.0.0.1:$1, with its own configuration and logs in $3;
# sets nginx_pid. Pass a fourth argument "log" to keep an access log in $3/access.log: one line
# per request, "end-time-in-seconds request-seconds status address body-bytes" (see served_span).
start_nginx() {
  local port=$1 root=$2 dir=$3 log=${4:-}
  mkdir -p "$dir/temp"
  local user_line= access="access_log off;"
  if [ "$(id -u)" -eq 0 ]; then user_line="user root;"; fi
  if [ "$log" = log ]; then
    access='log_format timed "$msec $request_time $status $request_uri $body_bytes_sent";'
    access+=" access_log $dir/access.log timed;"
  fi
  cat >"$dir/nginx.conf" <<CONF
$user_line
worker_processes 1;
pid $dir/nginx.pid;
lock_file $dir/nginx.lock;
error_log $dir/error.log;
events { worker_connections 1024; }
http {
  $access
  log_not_found off;
  default_type application/octet-stream;
  sendfile on;
  client_body_temp_path $dir/temp/body;
  proxy_temp_path $dir/temp/proxy;
  fastcgi_temp_path $dir/temp/fastcgi;
  uwsgi_temp_path $dir/temp/uwsgi;
  scgi_temp_path $dir/temp/scgi;
  server { listen 127.0.0.1:$port backlog=4096; root $root; }
}
CONF
  local nginx
  nginx=$(command -v nginx || echo /usr/sbin/nginx)
  "$nginx" -e "$dir/error.log" -c "$dir/nginx.conf" -p "$dir/" -g 'daemon off;' &
  nginx_pid=$!
  for _ in $(seq 200); do
    if curl -s --noproxy '*' -o /dev/null "http://127.0.0.1:$port/"; then return 0; fi
    sleep 0.05
  done
  echo "nginx did not start on port $port" >&2
  return 1
}

stop_nginx() {
  if [ -n "${nginx_pid:-}" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
  fi
}

# Microseconds from the start of the first request in access log $1 to the end of the last: the
# time a program spent on its transfers, without its own start and end.
served_span() {
  awk '{ s = $1 - $2; if (NR == 1 || s < lo) lo = s; if (NR == 1 || $1 > hi) hi = $1 }
       END { printf "%d\n", (hi - lo) * 1e6 }' "$1"
}

# Microseconds taken by one command; its standard output is dropped.
timed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%d\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# a / b with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Seconds with two decimals from microseconds.
seconds() { awk -v us="$1" 'BEGIN { printf "%.2f", us / 1e6 }'; }

# Builds the Linux updater with the update address $2 in build folder $1 (RelWithDebInfo) and
# prints its path. Only the list reader is compiled again when the address changes.
build_updater() {
  local build_dir=$1 base_url=$2
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BUILD_TESTS=OFF \
    -DUPDATE_BASE_URL="$base_url" >/dev/null
  cmake --build "$build_dir" -j "${UPDATER_JOBS:-4}" --target updater >/dev/null
  realpath "$build_dir/updater"
}

# Builds the Windows updater (and unrar.dll, and the window probes) with the update address $2 in
# build folder $1 and prints the path of updater.exe.
build_windows_updater() {
  local build_dir=$1 base_url=$2
  scripts/build-unrar-dll "$build_dir" >/dev/null
  # The windows preset's OpenSSL when it has one; else one of this folder's own.
  local openssl=$PWD/build/windows/openssl-mingw
  if [ ! -f "$openssl/lib/libssl.a" ]; then
    scripts/build-openssl-mingw "$build_dir" >/dev/null
    openssl=$(realpath "$build_dir")/openssl-mingw
  fi
  # libzstd the same way.
  local zstd=$PWD/build/windows/zstd-mingw
  if [ ! -f "$zstd/lib/libzstd.a" ]; then
    scripts/build-zstd-mingw "$build_dir" >/dev/null
    zstd=$(realpath "$build_dir")/zstd-mingw
  fi
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_TESTS=OFF -DUPDATE_BASE_URL="$base_url" \
    -DUPDATER_OPENSSL_MINGW="$openssl" -DUPDATER_ZSTD_MINGW="$zstd" >/dev/null
  cmake --build "$build_dir" -j "${UPDATER_JOBS:-4}" --target updater window_probe answer_probe \
    >/dev/null
  realpath "$build_dir/updater.exe"
}

# A game folder at $1 with the updater $2 (and, for updater.exe, the unrar.dll beside it), a
# Didazuz folder and a stand-in game that does nothing.
make_game_folder() {
  local game=$1 updater=$2
  mkdir -p "$game/Didazuz"
  cp "$updater" "$game/"
  if [[ $updater == *.exe ]]; then
    cp "$(dirname "$updater")/unrar.dll" "$game/"
  else
    printf '#!/bin/sh\n' >"$game/Tarvelin.exe"
    chmod +x "$game/Tarvelin.exe"
  fi
}

# Runs the updater of game folder $1 until it ends by itself; fails when that takes more than
# $2 seconds (default 600).
run_updater() {
  local game=$1 limit=${2:-600}
  if [ -e "$game/updater.exe" ]; then
    (cd "$game" && exec timeout "$limit" "$bench_top/tests/windows/wine-run" "$bench_wine_prefix" \
      ./updater.exe 2>/dev/null)
  else
    (cd "$game" && exec timeout "$limit" ./updater)
  fi
}

# "lowest to highest" of the numbers on standard input.
range() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s to %s", lo, hi }'; }

# The load average over the last 1, 5 and 15 minutes, for printing beside a figure.
load_average() { cut -d' ' -f1-3 /proc/loadavg; }
