# Shared settings for the build scripts (sourced).
CALDERIX_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Build outputs and the compiler cache live outside the clone so a fresh clone builds warm.
: "${CALDERIX_CACHE:=/var/cache/calderix}"
: "${CALDERIX_BUILD_DIR:=$CALDERIX_CACHE/build/$(printf '%s' "$CALDERIX_SRC" | md5sum | cut -c1-12)}"
export CCACHE_DIR="${CCACHE_DIR:-$CALDERIX_CACHE/ccache}"
export CCACHE_BASEDIR="$CALDERIX_SRC"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_COMPILERCHECK=content
mkdir -p "$CCACHE_DIR" "$CALDERIX_BUILD_DIR"

calderix_build() {
  local jobs
  jobs=$(nproc)
  cmake -S "$CALDERIX_SRC" -B "$CALDERIX_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$CALDERIX_BUILD_DIR/configure.log" 2>&1 \
    || { cat "$CALDERIX_BUILD_DIR/configure.log"; return 1; }
  ninja -C "$CALDERIX_BUILD_DIR" -j "$jobs"
}
