# dynalite, the DynamoDB peer of the integration tests: in memory, tables ACTIVE at once, on a
# free loopback port, seeded with the aws CLI. Exports CALDERIX_DYNALITE_URL (sourced by
# tools/services.sh; outside CI the DynamoDB tests skip when it is unset).
_dynalite_start() {
  local cli="$CALDERIX_SRC/node_modules/dynalite/cli.js" port log
  if [ ! -f "$cli" ] || ! command -v node >/dev/null || ! command -v aws >/dev/null; then
    service_unavailable dynalite "node, the aws CLI or dynalite is missing"
    return 0
  fi
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  log="$CALDERIX_SERVICES_DIR/dynalite.log"
  node "$cli" --host 127.0.0.1 --port "$port" --createTableMs 0 --deleteTableMs 0 --updateTableMs 0 >"$log" 2>&1 &
  local pid=$!
  register_service_stop "kill $pid"
  for _ in $(seq 1 100); do
    grep -q "listening" "$log" 2>/dev/null && break
    sleep 0.1
  done
  if ! grep -q "listening" "$log" 2>/dev/null; then
    service_unavailable dynalite "the server did not start" "$log"
    return 0
  fi
  if ! bash "$CALDERIX_SRC/tests/dynamodb/seed_dynalite.sh" "http://127.0.0.1:$port" >"$CALDERIX_SERVICES_DIR/dynalite-seed.log" 2>&1; then
    service_unavailable dynalite "seeding failed" "$CALDERIX_SERVICES_DIR/dynalite-seed.log" "$log"
    return 0
  fi
  export CALDERIX_DYNALITE_URL="http://127.0.0.1:$port"
}
_dynalite_start
