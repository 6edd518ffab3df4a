# Shared settings for the build scripts (sourced).
CALDERIX_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The compiler cache lives outside the clone so a fresh clone builds warm. The build folder sits
# inside the clone: ccache rewrites paths below the clone to relative ones, so the same sources
# give the same command lines in every clone.
# A user who cannot write the machine's cache (made by root) keeps one in their own home.
if [ -z "${CALDERIX_CACHE:-}" ]; then
  CALDERIX_CACHE=/var/cache/calderix
  if [ "$(id -u)" != 0 ] && ! [ -w "$CALDERIX_CACHE/ccache" ] && ! { [ ! -e "$CALDERIX_CACHE" ] && [ -w /var/cache ]; }; then
    CALDERIX_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/calderix"
  fi
fi
: "${CALDERIX_BUILD_DIR:=$CALDERIX_SRC/build}"
export CCACHE_DIR="${CCACHE_DIR:-$CALDERIX_CACHE/ccache}"
export CCACHE_BASEDIR="$CALDERIX_SRC"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_COMPILERCHECK=content
export CCACHE_NOHASHDIR=1
mkdir -p "$CCACHE_DIR" "$CALDERIX_BUILD_DIR"

# The Node.js tools/setup.sh installs into tools/node comes first on the PATH: the page build,
# the page tests and the test doubles run on it, whatever node the system has.
if [ -x "$CALDERIX_SRC/tools/node/node_modules/.bin/node" ]; then
  case ":$PATH:" in
    *":$CALDERIX_SRC/tools/node/node_modules/.bin:"*) ;;
    *) export PATH="$CALDERIX_SRC/tools/node/node_modules/.bin:$PATH" ;;
  esac
fi

# calderix_debug_info: ON when the build carries debug information (a developer's build, and CI's
# with CALDERIX_DEBUG_INFO=1), OFF for CI's build.
calderix_debug_info() {
  local debug=ON
  if [ "${CI:-}" = true ]; then debug=OFF; fi
  case "${CALDERIX_DEBUG_INFO:-}" in 1|ON|on|true) debug=ON ;; 0|OFF|off|false) debug=OFF ;; esac
  echo "$debug"
}

# calderix_jobs [CORES] [AVAILABLE_KIB] [CGROUP_LIMIT] [CGROUP_USED] [GIB_A_JOB]: the number of
# compile jobs. CALDERIX_JOBS when set; else one job per core, but no more than one per GIB_A_JOB
# of available memory: a unity unit of the library takes up to 1.4 GiB to compile without debug
# information and 1.9 GiB with it, so 2 GiB a job without and 3 GiB with (eleven jobs with debug
# information took 21 GiB of a 24 GiB machine); the memory a cgroup limit leaves counts when it
# is lower; at least one. The arguments stand in for nproc, MemAvailable, the cgroup's memory.max
# and memory.current (bytes; "max" for none) and what calderix_debug_info says.
calderix_jobs() {
  if [ -n "${CALDERIX_JOBS:-}" ]; then echo "$CALDERIX_JOBS"; return; fi
  local cores=${1:-$(nproc)}
  local avail_kib=${2:-$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)}
  local limit=${3:-} used=${4:-}
  local gib=${5:-}
  if [ -z "$gib" ]; then
    if [ "$(calderix_debug_info)" = ON ]; then gib=3; else gib=2; fi
  fi
  if [ -z "$limit" ]; then
    local cg
    cg=$(awk -F: '$1 == "0" {print $3}' /proc/self/cgroup 2>/dev/null)
    limit=$(cat "/sys/fs/cgroup${cg}/memory.max" 2>/dev/null || echo max)
    used=$(cat "/sys/fs/cgroup${cg}/memory.current" 2>/dev/null || echo 0)
  fi
  if [ "$limit" != max ]; then
    local left_kib=$(( (limit - ${used:-0}) / 1024 ))
    if [ "$left_kib" -lt "$avail_kib" ]; then avail_kib=$left_kib; fi
  fi
  local by_memory=$(( avail_kib / (gib * 1024 * 1024) ))
  local jobs=$(( cores < by_memory ? cores : by_memory ))
  echo $(( jobs < 1 ? 1 : jobs ))
}

# calderix_configure [CMAKE ARGUMENTS]: configures the build folder (RelWithDebInfo, Ninja), with
# the tests and the page build pointed at the Node.js on the PATH.
calderix_configure() {
  local node nodes=()
  node=$(command -v node || true)
  if [ -n "$node" ]; then nodes=("-DCALDERIX_NODE=$node" "-DCALDERIX_BENCH_NODE=$node"); fi
  cmake -S "$CALDERIX_SRC" -B "$CALDERIX_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${nodes[@]}" "$@" >"$CALDERIX_BUILD_DIR/configure.log" 2>&1 \
    || { cat "$CALDERIX_BUILD_DIR/configure.log"; return 1; }
}

calderix_build() {
  local jobs cached
  jobs=$(calderix_jobs)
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
  local debug quick=OFF
  debug=$(calderix_debug_info)
  if [ "${CI:-}" = true ] && [ "$debug" = OFF ]; then quick=ON; fi
  calderix_configure -DCALDERIX_DEBUG_INFO=$debug -DCALDERIX_QUICK_TEST_BUILD=$quick "$@" || return 1
  echo "build: $jobs jobs"
  ninja -C "$CALDERIX_BUILD_DIR" -j "$jobs"
}
