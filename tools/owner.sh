# The checkout keeps one owner (sourced by tools/test.sh and tools/package.sh, after their setup).
# Run with sudo (or as root) in a checkout another user owns, a script installs what is missing as
# root and then goes on as that owner: its build folders, the test servers' files and the compiler
# cache stay theirs, so the owner's own runs later (tools/package.sh, a build, tools/test.sh
# without sudo) can write them. What an earlier run as root left below the checkout is given back
# to the owner first.

# calderix_go_on_as_owner NAME SCRIPT [ARGUMENTS]: returns when nothing is to change (not root, or
# the checkout is root's); else runs SCRIPT with ARGUMENTS again as the checkout's owner, in place
# of this process, with CALDERIX_SETUP_DONE set to the seconds setup took (the script skips it).
calderix_go_on_as_owner() {
  local name=$1 script=$2
  shift 2
  [ "$(id -u)" = 0 ] || return 0
  local src owner group
  src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  owner=$(stat -c %U "$src")
  [ "$owner" != root ] || return 0
  group=$(id -gn "$owner")
  local fixed
  fixed=$(find "$src" -xdev ! -user "$owner" -print -exec chown -h "$owner:$group" {} + | wc -l)
  if [ "$fixed" -gt 0 ]; then echo "$name: $fixed files below the checkout belonged to another user; they are $owner's again"; fi
  # The compiler cache: made for the owner when there is none yet (env.sh falls back to one in the
  # owner's home when the machine's is not theirs to write).
  local cache=${CALDERIX_CACHE:-/var/cache/calderix}
  if [ ! -e "$cache" ]; then
    mkdir -p "$cache/ccache" && chown -R "$owner:$group" "$cache"
  fi
  echo "$name: going on as $owner, the checkout's owner"
  exec runuser -u "$owner" -- env "CALDERIX_SETUP_DONE=$SECONDS" bash "$script" "$@"
}
