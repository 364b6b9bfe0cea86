# Sourced by the tests' scripts: nginx serving a folder on a free loopback port, with its pid file,
# temporary folders and logs in a folder of its own, stopped by its pid. WORK/nginx/bytes.log
# gives each request's status and the body bytes sent.
#   start_nginx WORK ROOT [EXTRA_SERVER_LINES]  sets nginx_port and nginx_pid
#   stop_nginx
# With NGINX_PORT set, that port is used instead of a free one (for a program built with the
# server's address); with NGINX_TLS=CERTIFICATE:KEY the server speaks https with them. Once it
# answers, its access log (WORK/nginx/access.log) is emptied, so it holds the callers' requests.

nginx_template="$(dirname "${BASH_SOURCE[0]}")/nginx.conf.in"

# Writes the configuration from the template shared with the C++ tests' starter.
#   write_nginx_conf FILE PREFIX PORT LISTEN_OPTIONS ROOT SERVER_LINES USER_LINE
write_nginx_conf() (
  shopt -u patsub_replacement 2>/dev/null || true  # an & in a value stays an &
  local conf
  conf=$(<"$nginx_template")
  conf=${conf//@PREFIX@/$2}
  conf=${conf//@PORT@/$3}
  conf=${conf//@LISTEN@/$4}
  conf=${conf//@ROOT@/$5}
  conf=${conf//@SERVER@/$6}
  conf=${conf//@USER@/$7}
  printf '%s\n' "$conf" >"$1"
)

start_nginx() {
  local work=$1 root=$2 extra=${3:-}
  local nginx user= listen_options= tls= scheme=http
  if [ -n "${NGINX_TLS:-}" ]; then
    listen_options=" ssl"
    tls="ssl_certificate ${NGINX_TLS%%:*}; ssl_certificate_key ${NGINX_TLS#*:};"
    scheme=https
  fi
  nginx=$(command -v nginx || echo /usr/sbin/nginx)
  [ "$(id -u)" -eq 0 ] && user="user root;"
  mkdir -p "$work/nginx/temp"
  if [ -n "${NGINX_PORT:-}" ] && curl -sk -o /dev/null --max-time 1 "$scheme://127.0.0.1:$NGINX_PORT/"; then
    echo "something already answers on 127.0.0.1:$NGINX_PORT" >&2
    return 1
  fi
  for _ in 1 2 3 4 5; do
    nginx_port=${NGINX_PORT:-$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
    write_nginx_conf "$work/nginx/nginx.conf" "$work/nginx" "$nginx_port" "$listen_options" \
      "$root" "$tls $extra" "$user"
    "$nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" -p "$work/nginx/" \
      -g 'daemon off;' &
    nginx_pid=$!
    for _ in $(seq 100); do
      kill -0 "$nginx_pid" 2>/dev/null || break
      if curl -sk -o /dev/null "$scheme://127.0.0.1:$nginx_port/"; then
        : >"$work/nginx/access.log"
        : >"$work/nginx/connections.log"
        return 0
      fi
      sleep 0.05
    done
    # The port was taken in the meantime, or nginx is slow to start: try another one.
    kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    nginx_pid=
  done
  echo "nginx did not start: $(cat "$work/nginx/error.log" 2>/dev/null)" >&2
  return 1
}

stop_nginx() {
  if [ -n "${nginx_pid:-}" ]; then
    kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    nginx_pid=
  fi
  return 0
}
