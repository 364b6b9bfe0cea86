# Sourced by the tests' scripts: nginx serving a folder on a free loopback port, with its pid file,
# temporary folders and logs in a folder of its own, stopped by its pid.
#   start_nginx WORK ROOT [EXTRA_SERVER_LINES]  sets nginx_port and nginx_pid
#   stop_nginx
# With NGINX_PORT set, that port is used instead of a free one (for a program built with the
# server's address); with NGINX_TLS=CERTIFICATE:KEY the server speaks https with them. Once it
# answers, its access log (WORK/nginx/access.log) is emptied, so it holds the callers' requests.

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
    cat >"$work/nginx/nginx.conf" <<CONF
$user
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  log_format agent '\$request \$status "\$http_user_agent"';
  access_log $work/nginx/access.log agent;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  server {
    listen 127.0.0.1:$nginx_port$listen_options;
    $tls
    root $root;
    $extra
  }
}
CONF
    "$nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" -p "$work/nginx/" \
      -g 'daemon off;' &
    nginx_pid=$!
    for _ in $(seq 100); do
      kill -0 "$nginx_pid" 2>/dev/null || break
      if curl -sk -o /dev/null "$scheme://127.0.0.1:$nginx_port/"; then
        : >"$work/nginx/access.log"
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
