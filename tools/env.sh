# Shared settings for the build scripts (sourced).
CALDERIX_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The compiler cache lives outside the clone so a fresh clone builds warm. The build folder sits
# inside the clone: ccache rewrites paths below the clone to relative ones, so the same sources
# give the same command lines in every clone.
: "${CALDERIX_CACHE:=/var/cache/calderix}"
: "${CALDERIX_BUILD_DIR:=$CALDERIX_SRC/build}"
export CCACHE_DIR="${CCACHE_DIR:-$CALDERIX_CACHE/ccache}"
export CCACHE_BASEDIR="$CALDERIX_SRC"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_COMPILERCHECK=content
export CCACHE_NOHASHDIR=1
mkdir -p "$CCACHE_DIR" "$CALDERIX_BUILD_DIR"

calderix_build() {
  local jobs cached
  jobs=${CALDERIX_JOBS:-$(nproc)}
  # A build folder configured for another source folder starts over.
  if [ -f "$CALDERIX_BUILD_DIR/CMakeCache.txt" ]; then
    cached=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$CALDERIX_BUILD_DIR/CMakeCache.txt")
    if [ "$cached" != "$CALDERIX_SRC" ]; then
      rm -rf "$CALDERIX_BUILD_DIR"
      mkdir -p "$CALDERIX_BUILD_DIR"
    fi
  fi
  # CI builds without debug information and compiles the test suites with -Og, which halves a
  # cold build; a developer's build keeps full debug information (CALDERIX_DEBUG_INFO=1 in CI too).
  local debug=ON quick=OFF
  if [ "${CI:-}" = true ]; then debug=OFF quick=ON; fi
  case "${CALDERIX_DEBUG_INFO:-}" in 1|ON|on|true) debug=ON quick=OFF ;; 0|OFF|off|false) debug=OFF ;; esac
  cmake -S "$CALDERIX_SRC" -B "$CALDERIX_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCALDERIX_DEBUG_INFO=$debug -DCALDERIX_QUICK_TEST_BUILD=$quick "$@" >"$CALDERIX_BUILD_DIR/configure.log" 2>&1 \
    || { cat "$CALDERIX_BUILD_DIR/configure.log"; return 1; }
  ninja -C "$CALDERIX_BUILD_DIR" -j "$jobs"
}
