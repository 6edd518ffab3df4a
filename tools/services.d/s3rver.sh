# s3rver: the S3 peer of the integration tests, path-style on loopback, in a data folder of its own.
# It checks SigV4 against its own key pair (S3RVER / S3RVER); continuation tokens need Node's
# legacy OpenSSL provider. Exports CALDERIX_S3RVER_URL (outside CI the S3 tests skip without it).
_s3rver_start() {
  local bin="$CALDERIX_SRC/node_modules/.bin/s3rver"
  if [ ! -x "$bin" ] || ! command -v node >/dev/null; then
    service_unavailable s3rver "node or s3rver is not installed"
    return 0
  fi
  local dir="$CALDERIX_SERVICES_DIR/s3rver" log="$CALDERIX_SERVICES_DIR/s3rver.log" port
  mkdir -p "$dir"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  NODE_OPTIONS=--openssl-legacy-provider "$bin" -d "$dir" -a 127.0.0.1 -p "$port" --silent --no-vhost-buckets \
    >"$log" 2>&1 &
  local pid=$!
  register_service_stop "kill $pid 2>/dev/null; wait $pid 2>/dev/null"
  local i
  for i in $(seq 1 100); do
    if curl -s -o /dev/null "http://127.0.0.1:$port/"; then
      export CALDERIX_S3RVER_URL="http://127.0.0.1:$port"
      return 0
    fi
    sleep 0.1
  done
  service_unavailable s3rver "the server did not start" "$log"
}
_s3rver_start
