#!/usr/bin/env bash
# Installs what running Calderix needs (not the test servers), builds it and starts the window
# as the user who asked, on their display, with their HOME (and so their ~/.aws files).
#   bash tools/run.sh [calderix arguments]
#   sudo bash tools/run.sh [calderix arguments]   installs missing packages first, then drops
#                                                 back to the user who ran sudo
# The build runs as the owner of the checkout, so the checkout keeps one owner. Without any
# display (no X11 or Wayland in the user's session) the window runs under Xvfb, and says so.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$(cd "$here/.." && pwd)"

as_root=0
[ "$(id -u)" = 0 ] && as_root=1
# The user the window is for: the one who ran sudo, else whoever runs this.
user="$(id -un)"
if ((as_root)) && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then user="$SUDO_USER"; fi
owner="$(stat -c %U "$src")"

run_as() {  # run_as USER COMMAND... : as that user, or directly when it is who runs this
  local who="$1"
  shift
  if [ "$who" = "$(id -un)" ]; then "$@"; else runuser -u "$who" -- "$@"; fi
}

if ((as_root)); then
  bash "$here/setup.sh" --runtime
elif ! bash "$here/setup.sh" --runtime --check 2>/dev/null; then
  echo "run: some packages are missing; run 'sudo bash tools/run.sh' once to install them." >&2
  exit 1
fi

# Build only the program, as the checkout's owner, with a compiler cache that owner can write
# (tools/env.sh picks one) and as many jobs as the memory allows (CALDERIX_JOBS overrides).
echo "run: building Calderix (as $owner)" >&2
build_cmd='source "$1/tools/env.sh" && calderix_configure && ninja -C "$CALDERIX_BUILD_DIR" -j "$(calderix_jobs)" calderix'
run_as "$owner" bash -c "$build_cmd" run "$src"
program="${CALDERIX_BUILD_DIR:-$src/build}/src/calderix"

# The user's session: what sudo passed on, and what it dropped, read back from the nearest
# process of that user above this one (the shell that ran sudo).
session_keys=(DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR
  XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_DATA_DIRS XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
  LANG LC_ALL LANGUAGE TZ
  AWS_PROFILE AWS_DEFAULT_PROFILE AWS_REGION AWS_DEFAULT_REGION AWS_CONFIG_FILE AWS_SHARED_CREDENTIALS_FILE AWS_CA_BUNDLE)
declare -A session=()
for key in "${session_keys[@]}"; do
  [ -n "${!key:-}" ] && session[$key]="${!key}"
done
if [ "$user" != "$(id -un)" ]; then
  uid="$(id -u "$user")"
  pid=$PPID
  while [ "${pid:-0}" -gt 1 ]; do
    if [ "$(stat -c %u "/proc/$pid" 2>/dev/null)" = "$uid" ] && [ -r "/proc/$pid/environ" ]; then
      while IFS='=' read -r -d '' key value; do
        for wanted in "${session_keys[@]}"; do
          if [ "$key" = "$wanted" ] && [ -z "${session[$key]:-}" ]; then session[$key]="$value"; fi
        done
      done <"/proc/$pid/environ"
      break
    fi
    pid="$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null || echo 0)"
  done
  home="$(getent passwd "$user" | cut -d: -f6)"
  if [ -z "${session[XDG_RUNTIME_DIR]:-}" ] && [ -d "/run/user/$uid" ]; then session[XDG_RUNTIME_DIR]="/run/user/$uid"; fi
  if [ -z "${session[DBUS_SESSION_BUS_ADDRESS]:-}" ] && [ -S "${session[XDG_RUNTIME_DIR]:-/nonexistent}/bus" ]; then
    session[DBUS_SESSION_BUS_ADDRESS]="unix:path=${session[XDG_RUNTIME_DIR]}/bus"
  fi
  if [ -n "${session[DISPLAY]:-}" ] && [ -z "${session[XAUTHORITY]:-}" ] && [ -f "$home/.Xauthority" ]; then
    session[XAUTHORITY]="$home/.Xauthority"
  fi
  # Root's own XAUTHORITY would not be readable by the user; theirs is kept as found.
else
  home="$HOME"
fi

launch=(env -i "HOME=$home" "USER=$user" "LOGNAME=$user" "SHELL=$(getent passwd "$user" | cut -d: -f7)"
  "PATH=/usr/local/bin:/usr/bin:/bin:$home/.local/bin")
for key in "${!session[@]}"; do launch+=("$key=${session[$key]}"); done

if [ -n "${session[DISPLAY]:-}${session[WAYLAND_DISPLAY]:-}" ]; then
  echo "run: starting Calderix as $user on display ${session[WAYLAND_DISPLAY]:-${session[DISPLAY]}}" >&2
  cd "$home" 2>/dev/null || cd /
  if [ "$user" = "$(id -un)" ]; then exec "${launch[@]}" "$program" "$@"; fi
  exec runuser -u "$user" -- "${launch[@]}" "$program" "$@"
fi
echo "run: no display found in $user's session: starting Calderix under a virtual display (xvfb-run), where it cannot be seen." >&2
cd "$home" 2>/dev/null || cd /
if [ "$user" = "$(id -un)" ]; then exec "${launch[@]}" xvfb-run -a "$program" "$@"; fi
exec runuser -u "$user" -- "${launch[@]}" xvfb-run -a "$program" "$@"
