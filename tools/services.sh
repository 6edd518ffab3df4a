# Local servers for the integration tests, on loopback only (sourced by test.sh).
# Each exports the address the tests read; services_stop ends them all.
#
# tools/setup.sh installs every one of them, so in CI (CI=true) a server that does not start, or
# does not take its seed data, fails the run once all have been tried, with its log's last lines.
# Elsewhere its tests skip, and the run says so.
: "${CALDERIX_SERVICES_DIR:=$(mktemp -d /tmp/calderix-services.XXXXXX)}"
export CALDERIX_SERVICES_DIR
_calderix_service_stops=()
_calderix_service_failures=()

# services_start [NAME...]: starts the servers of tools/services.d (or only NAME.sh of each
# NAME given). Returns 1 in CI when one of them did not start.
services_start() {
  local script name
  _calderix_service_failures=()
  local scripts=("$CALDERIX_SRC"/tools/services.d/*.sh)
  if (($#)); then
    scripts=()
    for name in "$@"; do scripts+=("$CALDERIX_SRC/tools/services.d/$name.sh"); done
  fi
  for script in "${scripts[@]}"; do
    [ -f "$script" ] || continue
    # shellcheck disable=SC1090
    source "$script"
  done
  if ((${#_calderix_service_failures[@]})); then
    local names
    names=$(printf '%s, ' "${_calderix_service_failures[@]}")
    echo "services: in CI every server tools/setup.sh installs must start; these did not: ${names%, }" >&2
    return 1
  fi
}

# service_unavailable NAME WHAT [LOG...]: NAME's server did not start (WHAT says how). Outside CI
# its tests skip; in CI the run will fail, and the last lines of each LOG are shown here.
service_unavailable() {
  local name=$1 what=$2 log
  shift 2
  if [ "${CI:-}" != true ]; then
    echo "services: $name: $what; its tests will skip" >&2
    return 0
  fi
  echo "services: $name: $what" >&2
  for log in "$@"; do
    if [ -s "$log" ]; then
      echo "  the last lines of $log:" >&2
      tail -n 20 "$log" | sed 's/^/    /' >&2
    else
      echo "  $log is empty or missing" >&2
    fi
  done
  _calderix_service_failures+=("$name")
}

# register_service_stop CMD: run CMD when the test run ends.
register_service_stop() { _calderix_service_stops+=("$1"); }

services_stop() {
  # Last registered, first run: a server stops before the folder it was started in is removed.
  local i
  for ((i = ${#_calderix_service_stops[@]} - 1; i >= 0; i--)); do eval "${_calderix_service_stops[i]}" || true; done
  _calderix_service_stops=()
  rm -rf "$CALDERIX_SERVICES_DIR"
}
