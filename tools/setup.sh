#!/usr/bin/env bash
# Installs what Calderix needs on Debian 12 (run as root).
#   setup.sh            everything: building, running and testing (test servers, Chromium, clang, ...)
#   setup.sh --runtime  only what building and running the program needs (tools/run.sh)
# Idempotent: a second run only checks and returns within seconds. The test servers' system
# services (PostgreSQL, Redis) are left disabled and stopped: the tests start their own on loopback.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

only_runtime=0 check=0
for arg in "$@"; do
  case "$arg" in
    --runtime) only_runtime=1 ;;
    --check) check=1 ;;  # install no Debian package: fail (exit 1) when one is missing
    *) echo "usage: setup.sh [--runtime] [--check]" >&2; exit 2 ;;
  esac
done

# Building and running the program.
RUNTIME_PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config git curl ca-certificates xz-utils file
  libboost1.81-dev libboost-url1.81-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libpugixml-dev libre2-dev libicu-dev libfmt-dev
  libsqlite3-dev libpg-query-dev librdkafka-dev
  libzstd-dev liblz4-dev libbz2-dev libsnappy-dev libbrotli-dev zlib1g-dev libzip-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev libsecret-1-dev
  libcairo2-dev libpango1.0-dev
  libgtest-dev libgmock-dev
  dbus xvfb xauth
)

# Testing and benchmarking: test servers and peers, the page tests' browser, fuzzing.
APT_PACKAGES=(
  libbenchmark-dev sqlite3
  chromium chromium-headless-shell dbus-x11 python3-dbusmock python3-dbus
  xdotool x11-utils x11-apps
  postgresql-15 postgresql-15-cron postgresql-client-15 redis-server redis-tools libhiredis-dev kcat goaccess
  brotli unzip
  clang-14 libclang-rt-14-dev lld
  desktop-file-utils appstream dpkg-dev
  awscli
)

wanted=("${RUNTIME_PACKAGES[@]}")
((only_runtime)) || wanted+=("${APT_PACKAGES[@]}")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((check)) && ((${#missing[@]})); then
  echo "setup: missing Debian packages: ${missing[*]}" >&2
  exit 1
fi
if ((${#missing[@]})); then
  echo "setup: installing ${#missing[@]} Debian packages"
  export DEBIAN_FRONTEND=noninteractive
  # No service starts while packages install (PostgreSQL and Redis would start system servers).
  policy=/usr/sbin/policy-rc.d
  own_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod 755 "$policy" && own_policy=1
    trap '[ "$own_policy" = 1 ] && rm -f "$policy"' EXIT
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  if ((own_policy)); then rm -f "$policy"; own_policy=0; fi
fi

# The test servers are not system services: disabled at boot and stopped, with or without systemd.
for unit in postgresql redis-server; do
  [ "$(id -u)" = 0 ] || break
  [ -e "/lib/systemd/system/$unit.service" ] || [ -e "/etc/init.d/$unit" ] || continue
  if [ -d /run/systemd/system ]; then
    if systemctl is-enabled --quiet "$unit" 2>/dev/null || systemctl is-active --quiet "$unit" 2>/dev/null; then
      echo "setup: disabling the system service $unit"
      systemctl disable --now --quiet "$unit" 2>/dev/null || true
    fi
  else
    if [ -e "/etc/systemd/system/multi-user.target.wants/$unit.service" ] && command -v systemctl >/dev/null; then
      echo "setup: disabling the system service $unit"
      systemctl --root=/ disable --quiet "$unit" 2>/dev/null || true
    fi
    if compgen -G "/etc/rc[2-5].d/S*$unit" >/dev/null && command -v update-rc.d >/dev/null; then
      update-rc.d "$unit" disable >/dev/null 2>&1 || true
    fi
    if [ -x "/etc/init.d/$unit" ] && "/etc/init.d/$unit" status >/dev/null 2>&1; then
      "/etc/init.d/$unit" stop >/dev/null 2>&1 || true
    fi
  fi
done

if ! command -v node >/dev/null || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "setup: Node.js 20 or newer is required (found: $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

# What lands in the checkout is written as the checkout's owner (sudo keeps it theirs).
owner="$(stat -c %U "$here")"
as_owner() {
  if [ "$(id -u)" = 0 ] && [ "$owner" != root ]; then runuser -u "$owner" -- "$@"; else "$@"; fi
}

# npm packages: pages toolchain, test doubles, DuckDB's library and header (from a committed lockfile).
stamp="$here/node_modules/.calderix-lock"
if [ ! -f "$stamp" ] || ! cmp -s "$here/package-lock.json" "$stamp"; then
  echo "setup: npm ci"
  as_owner bash -c 'cd "$1" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error && cp package-lock.json "$2"' \
    setup "$here" "$stamp"
fi

# DuckDB: the shared library and its C header, unpacked where CMake looks for them.
duck="$here/third_party/duckdb"
if [ ! -f "$duck/lib/libduckdb.so" ] || [ ! -f "$duck/include/duckdb.h" ]; then
  as_owner bash -c 'mkdir -p "$1/lib" "$1/include" &&
    cp "$2/node_modules/@duckdb/node-bindings-linux-x64/libduckdb.so" "$1/lib/" &&
    cp "$(find "$2/node_modules/duckdb" -name duckdb.h -path "*include/duckdb.h" | head -n 1)" "$1/include/duckdb.h"' \
    setup "$duck" "$here"
fi
echo "setup: ready"
