# PostgreSQL 15, the database peer of the PostgreSQL console's tests: two clusters on free
# loopback ports, run as the unprivileged `postgres` user (the server refuses root).
#
# The main cluster has TLS on with a certificate for an RDS-like host name signed by a test CA
# made here, pg_stat_statements and pg_cron preloaded (pg_cron's jobs live in the test database),
# and these logins, all over TLS only:
#   calderix_iam    cleartext password (the IAM token path)
#   calderix_scram  SCRAM-SHA-256
#   calderix_md5    MD5 (the client must refuse it)
#   calderix_super  superuser, SCRAM-SHA-256
# The second cluster has TLS with the same certificate but preloads nothing.
# Both also accept the `postgres` superuser without a password on their Unix socket, for psql.
#
# Exports CALDERIX_PG_HOST, CALDERIX_PG_PORT, CALDERIX_PG_PLAIN_PORT (the second cluster),
# CALDERIX_PG_SOCKET / CALDERIX_PG_PLAIN_SOCKET (socket folders), CALDERIX_PG_TLS_NAME,
# CALDERIX_PG_CA (the test CA's PEM file), CALDERIX_PG_DATABASE, CALDERIX_PG_PASSWORD (every
# login's password). Outside CI the PostgreSQL tests skip when CALDERIX_PG_PORT is unset.
# CALDERIX_PG_BIN names another folder of the server's programs (tests/tools/ uses a broken one).
_pg_bin=${CALDERIX_PG_BIN:-/usr/lib/postgresql/15/bin}

_pg_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# _pg_as_owner CMD...: run CMD as the cluster owner (postgres when we are root).
_pg_as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# _pg_make_certs DIR NAME: a test CA and a server certificate for NAME signed by it.
_pg_make_certs() {
  local dir=$1 name=$2
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Calderix Test RDS CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" >/dev/null 2>&1 || return 1
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$name" -keyout "$dir/server.key" -out "$dir/server.csr" \
    >/dev/null 2>&1 || return 1
  printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$name" >"$dir/leaf.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial -days 30 \
    -extfile "$dir/leaf.ext" -out "$dir/server.crt" >/dev/null 2>&1 || return 1
  chmod 600 "$dir/server.key"
}

# _pg_cluster DIR PORT PRELOAD: initialise and start a cluster in DIR on PORT; PRELOAD is the
# shared_preload_libraries value (may be empty).
_pg_cluster() {
  local dir=$1 port=$2 preload=$3 certs=$4
  mkdir -p "$dir/sock"
  chown -R "$(_pg_owner)" "$dir"
  _pg_as_owner "$_pg_bin/initdb" -D "$dir/data" -U postgres --auth-local=trust --auth-host=reject \
    -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || return 1
  _pg_as_owner tee "$dir/data/pg_hba.conf" >/dev/null <<'EOF'
local   all  postgres                      trust
hostssl all  calderix_iam   127.0.0.1/32   password
hostssl all  calderix_md5   127.0.0.1/32   md5
hostssl all  all            127.0.0.1/32   scram-sha-256
EOF
  _pg_as_owner tee -a "$dir/data/postgresql.conf" >/dev/null <<EOF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir/sock'
ssl = on
ssl_cert_file = '$certs/server.crt'
ssl_key_file = '$certs/server.key'
shared_preload_libraries = '$preload'
cron.database_name = 'calderix_test'
fsync = off
max_connections = 60
EOF
  _pg_as_owner "$_pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start >/dev/null 2>&1 || return 1
  register_service_stop "$(printf '%q ' _pg_as_owner "$_pg_bin/pg_ctl" -D "$dir/data" -m immediate stop) >/dev/null 2>&1"
}

_pg_owner() { if [ "$(id -u)" = 0 ]; then echo postgres:postgres; else id -un; fi; }

# _pg_seed SOCKET PORT PASSWORD EXTENSIONS: the test database, its logins and extensions.
_pg_seed() {
  local sock=$1 port=$2 password=$3 extensions=$4
  local psql=("$_pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" -U postgres)
  "${psql[@]}" -d postgres <<EOF >/dev/null || return 1
CREATE DATABASE calderix_test;
SET password_encryption = 'scram-sha-256';
CREATE ROLE calderix_iam LOGIN PASSWORD '$password';
CREATE ROLE calderix_scram LOGIN PASSWORD '$password';
CREATE ROLE calderix_super LOGIN SUPERUSER PASSWORD '$password';
SET password_encryption = 'md5';
CREATE ROLE calderix_md5 LOGIN PASSWORD '$password';
GRANT ALL ON DATABASE calderix_test TO calderix_iam, calderix_scram, calderix_md5;
EOF
  "${psql[@]}" -d calderix_test <<EOF >/dev/null || return 1
GRANT ALL ON SCHEMA public TO calderix_iam, calderix_scram, calderix_md5;
$extensions
EOF
}

_postgres_start() {
  if [ ! -x "$_pg_bin/pg_ctl" ] || ! command -v openssl >/dev/null; then
    service_unavailable PostgreSQL "PostgreSQL 15 ($_pg_bin) or openssl is not installed"
    return 0
  fi
  if [ "$(id -u)" = 0 ] && ! id postgres >/dev/null 2>&1; then
    service_unavailable PostgreSQL "no postgres user to run PostgreSQL as"
    return 0
  fi
  local cron_ext="CREATE EXTENSION pg_stat_statements; CREATE EXTENSION pg_cron;"
  local preload="pg_stat_statements,pg_cron"
  if [ ! -f /usr/lib/postgresql/15/lib/pg_cron.so ]; then
    service_unavailable pg_cron "pg_cron is not installed (scheduled-job tests)"
    cron_ext="CREATE EXTENSION pg_stat_statements;"
    preload="pg_stat_statements"
  fi
  # A folder of its own, outside the root-only services folder, that the postgres user can enter.
  local top
  top=$(mktemp -d /tmp/calderix-pg.XXXXXX)
  chmod 755 "$top"
  register_service_stop "rm -rf $(printf '%q' "$top")"
  local name="calderix-test.cluster-c0ffee123456.eu-west-1.rds.amazonaws.com"
  local password="calderix-pg-secret"
  mkdir -p "$top/certs" "$top/main" "$top/plain"
  if ! _pg_make_certs "$top/certs" "$name"; then
    service_unavailable PostgreSQL "could not make the test certificates"
    return 0
  fi
  chown -R "$(_pg_owner)" "$top/certs"
  chmod 644 "$top/certs/ca.pem"
  local port plain_port
  port=$(_pg_free_port)
  if ! _pg_cluster "$top/main" "$port" "$preload" "$top/certs"; then
    service_unavailable PostgreSQL "the server did not start" "$top/main/initdb.log" "$top/main/server.log"
    return 0
  fi
  if ! _pg_seed "$top/main/sock" "$port" "$password" "$cron_ext" 2>"$top/main/seed.log"; then
    service_unavailable PostgreSQL "the server did not take its seed data" "$top/main/seed.log" "$top/main/server.log"
    return 0
  fi
  plain_port=$(_pg_free_port)
  if _pg_cluster "$top/plain" "$plain_port" "" "$top/certs" &&
     _pg_seed "$top/plain/sock" "$plain_port" "$password" "CREATE EXTENSION pg_stat_statements;" 2>"$top/plain/seed.log"; then
    export CALDERIX_PG_PLAIN_PORT="$plain_port" CALDERIX_PG_PLAIN_SOCKET="$top/plain/sock"
  else
    service_unavailable "PostgreSQL (second cluster)" "the server did not start or take its seed data" \
      "$top/plain/initdb.log" "$top/plain/server.log" "$top/plain/seed.log"
  fi
  export CALDERIX_PG_HOST=127.0.0.1 CALDERIX_PG_PORT="$port" CALDERIX_PG_SOCKET="$top/main/sock"
  export CALDERIX_PG_TLS_NAME="$name" CALDERIX_PG_CA="$top/certs/ca.pem"
  export CALDERIX_PG_DATABASE=calderix_test CALDERIX_PG_PASSWORD="$password"
}
_postgres_start
