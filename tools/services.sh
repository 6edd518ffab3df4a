# Local servers for the integration tests, on loopback only (sourced by test.sh).
# Each exports the address the tests read; services_stop ends them all.
: "${CALDERIX_SERVICES_DIR:=$(mktemp -d /tmp/calderix-services.XXXXXX)}"
export CALDERIX_SERVICES_DIR
_calderix_service_stops=()

services_start() {
  local script
  for script in "$CALDERIX_SRC"/tools/services.d/*.sh; do
    [ -f "$script" ] || continue
    # shellcheck disable=SC1090
    source "$script"
  done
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
