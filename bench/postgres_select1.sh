#!/bin/sh
# 10,000 "SELECT 1" by pgbench on one connection to the test server, the peer of the round-trip
# line of bench_postgres_rows; three runs, as that line takes three turns, and the median of
# them first as "tps = N". Needs the CALDERIX_PG_* exports of tools/services.d/postgres.sh.
set -eu
script=$(mktemp)
runs=$(mktemp)
trap 'rm -f "$script" "$runs"' EXIT
echo 'SELECT 1;' > "$script"
for _ in 1 2 3; do
  PGPASSWORD="$CALDERIX_PG_PASSWORD" PGHOSTADDR=127.0.0.1 PGSSLMODE=verify-full PGSSLROOTCERT="$CALDERIX_PG_CA" \
    /usr/lib/postgresql/15/bin/pgbench -n -c1 -t 10000 -f "$script" \
    -h "$CALDERIX_PG_TLS_NAME" -p "$CALDERIX_PG_PORT" -U calderix_scram "$CALDERIX_PG_DATABASE" 2>&1 |
    grep -E "tps|latency|error" >>"$runs" || true
done
median=$(sed -n 's/^tps = \([0-9.]*\).*/\1/p' "$runs" | sort -n | sed -n 2p)
echo "tps = ${median:-0} (median of three runs)"
cat "$runs"
