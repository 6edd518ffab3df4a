# redis-server 7, the cache peer of the Valkey client tests: in memory, no persistence, debug
# commands from loopback, on two free loopback ports: plain and TLS. The TLS port serves a leaf
# for an ElastiCache-like host name, signed by a test CA made here with openssl. Exports
# CALDERIX_REDIS_PORT, CALDERIX_REDIS_TLS_PORT, CALDERIX_REDIS_CA (the CA's PEM file) and
# CALDERIX_REDIS_TLS_HOST (the leaf's name); outside CI the Valkey tests skip when they are unset.
_redis_start() {
  local dir port tls_port host log
  if ! command -v redis-server >/dev/null || ! command -v redis-cli >/dev/null || ! command -v openssl >/dev/null; then
    service_unavailable redis-server "redis-server, redis-cli or openssl is missing"
    return 0
  fi
  dir="$CALDERIX_SERVICES_DIR/redis"
  mkdir -p "$dir"
  host="master.calderix-test.x1y2z3.use1.cache.amazonaws.com"
  if ! (
    cd "$dir" &&
      openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Calderix cache test CA" &&
      openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=$host" &&
      printf 'subjectAltName=DNS:%s,IP:127.0.0.1\n' "$host" >san.ext &&
      openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile san.ext
  ) >"$dir/openssl.log" 2>&1; then
    service_unavailable redis-server "could not make the test certificates" "$dir/openssl.log"
    return 0
  fi
  read -r port tls_port < <(python3 -c '
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks: s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in socks])')
  log="$dir/redis.log"
  redis-server --bind 127.0.0.1 --port "$port" --tls-port "$tls_port" \
    --tls-cert-file "$dir/server.pem" --tls-key-file "$dir/server.key" --tls-ca-cert-file "$dir/ca.pem" \
    --tls-auth-clients no --enable-debug-command local --save "" --appendonly no --dir "$dir" \
    --daemonize no --logfile "$log" &
  local pid=$!
  register_service_stop "kill $pid"
  for _ in $(seq 1 100); do
    [ "$(redis-cli -h 127.0.0.1 -p "$port" ping 2>/dev/null)" = PONG ] && break
    sleep 0.1
  done
  if [ "$(redis-cli -h 127.0.0.1 -p "$port" ping 2>/dev/null)" != PONG ]; then
    service_unavailable redis-server "the server did not start" "$log"
    return 0
  fi
  export CALDERIX_REDIS_PORT="$port" CALDERIX_REDIS_TLS_PORT="$tls_port"
  export CALDERIX_REDIS_CA="$dir/ca.pem" CALDERIX_REDIS_TLS_HOST="$host"
}
_redis_start
