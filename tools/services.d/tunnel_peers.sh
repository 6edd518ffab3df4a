# Destinations for the tunnel tests, on loopback: PostgreSQL 15 (run as the postgres user: the
# server refuses root) and redis-server with a plain and a TLS port (a test CA made here).
# Exports CALDERIX_TUNNEL_PG_PORT, CALDERIX_TUNNEL_REDIS_PORT, CALDERIX_TUNNEL_REDIS_TLS_PORT and
# CALDERIX_TUNNEL_REDIS_CA (outside CI the tunnel tests skip without them).
_tunnel_free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

_tunnel_pg_start() {
  local bin=${CALDERIX_PG_BIN:-/usr/lib/postgresql/15/bin}
  # As root the server runs as the postgres user (it refuses root); otherwise as whoever runs this.
  if [ ! -x "$bin/pg_ctl" ] || { [ "$(id -u)" = 0 ] && ! id postgres >/dev/null 2>&1; }; then
    service_unavailable "PostgreSQL (tunnel destination)" "PostgreSQL 15 ($bin) or the postgres user is missing"
    return 0
  fi
  local dir port run
  dir=$(mktemp -d /tmp/calderix-pg.XXXXXX)
  register_service_stop "rm -rf $(printf '%q' "$dir")"
  port=$(_tunnel_free_port)
  run=()
  if [ "$(id -u)" = 0 ]; then
    chown postgres "$dir"
    run=(runuser -u postgres --)
  fi
  if ! "${run[@]}" "$bin/initdb" -D "$dir/data" -A trust -U postgres >"$dir/initdb.log" 2>&1 ||
    ! "${run[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
      -o "-p $port -k $dir -c listen_addresses=127.0.0.1" start >/dev/null 2>&1; then
    service_unavailable "PostgreSQL (tunnel destination)" "the server did not start" "$dir/initdb.log" "$dir/server.log"
    return 0
  fi
  register_service_stop "${run[*]} $bin/pg_ctl -D $dir/data -m immediate stop >/dev/null 2>&1"
  export CALDERIX_TUNNEL_PG_PORT="$port"
}

_tunnel_redis_start() {
  if ! command -v redis-server >/dev/null; then
    service_unavailable "redis-server (tunnel destination)" "redis-server is not installed"
    return 0
  fi
  local dir="$CALDERIX_SERVICES_DIR/tunnel-redis" port tls_port
  mkdir -p "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Calderix test CA" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -subj "/CN=cache.internal" -keyout "$dir/server.key" -out "$dir/server.csr" \
    >/dev/null 2>&1
  printf 'subjectAltName=DNS:cache.internal,DNS:localhost\n' >"$dir/san.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
    -extfile "$dir/san.ext" -out "$dir/server.pem" >/dev/null 2>&1
  port=$(_tunnel_free_port)
  tls_port=$(_tunnel_free_port)
  redis-server --bind 127.0.0.1 --port "$port" --tls-port "$tls_port" --tls-cert-file "$dir/server.pem" \
    --tls-key-file "$dir/server.key" --tls-ca-cert-file "$dir/ca.pem" --tls-auth-clients no \
    --save '' --appendonly no --dir "$dir" --daemonize no >"$dir/redis.log" 2>&1 &
  local pid=$! i
  register_service_stop "kill $pid 2>/dev/null; wait $pid 2>/dev/null"
  for i in $(seq 1 50); do
    if redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1; then
      export CALDERIX_TUNNEL_REDIS_PORT="$port" CALDERIX_TUNNEL_REDIS_TLS_PORT="$tls_port"
      export CALDERIX_TUNNEL_REDIS_CA="$dir/ca.pem"
      return 0
    fi
    sleep 0.1
  done
  service_unavailable "redis-server (tunnel destination)" "the server did not start" "$dir/redis.log"
}

_tunnel_pg_start
_tunnel_redis_start
