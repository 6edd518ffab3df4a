#!/usr/bin/env bash
# Tries the README's commands on fresh Debian 12 machines: two minimal roots made with
# debootstrap (run as root; not part of CI: it downloads several hundred MB).
#   sudo bash tools/fresh_root.sh [--shared DIR] [--only-tests | --only-deb FILE]
#
# 1. The first root has a user, "newcomer", who installs git (apt install git, as root) and clones
#    this checkout (its HEAD, handed in as a git bundle) into /work/calderix; DIR (default:
#    ../shared beside the checkout, where there is one) goes to /work/shared. Root runs the
#    README's test command there as sudo would (bash tools/test.sh, with SUDO_USER=newcomer), and
#    it prints setup's time, the build's jobs and peak memory, the count line, the skipped: line
#    and the timings. Then newcomer, without root, builds (tools/env.sh's calderix_build) and
#    runs tools/package.sh: the checkout must have stayed theirs.
# 2. The second root installs the .deb that came out of the first (or FILE) with apt, and runs
#    `calderix --version` and the window's smoke check under Xvfb.
#
# The roots come from the host's apt sources (the same mirror and suites) and carry the host's
# own certificate authorities (/usr/local/share/ca-certificates), so they reach the archive and
# the npm registry the way the host does. The minimal root is made once and kept as a tarball in
# $CALDERIX_FRESH_CACHE (default /var/cache/calderix-fresh); the roots themselves are removed at
# the end. CI, CALDERIX_JOBS, CALDERIX_TEST_JOBS (ctest's -j) and CCACHE_PREFIX pass into the
# first root; no compiler cache does, so its build is cold. The window's smoke check in the second
# root lists the EC2 instances of the fake AWS endpoint, which runs on the host (the roots share
# its loopback) from this checkout's Node.js and npm packages, so that root holds nothing but
# Debian and the package; a checkout without them (a fresh clone) gets them first
# (tools/setup.sh --node).
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache=${CALDERIX_FRESH_CACHE:-/var/cache/calderix-fresh}
shared="$src/../shared"
only=
deb=
while (($#)); do
  case "$1" in
    --shared) shared=$2; shift ;;
    --only-tests) only=tests ;;
    --only-deb) only=deb; deb=$(realpath "$2"); shift ;;
    *) echo "usage: fresh_root.sh [--shared DIR] [--only-tests | --only-deb FILE]" >&2; exit 2 ;;
  esac
  shift
done
[ "$(id -u)" = 0 ] || { echo "fresh_root: run this as root (debootstrap and chroot need it)." >&2; exit 1; }
command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
mkdir -p "$cache"
say() { echo "fresh_root: $*"; }

# The smoke check's fake AWS endpoint runs here, from this checkout's Node.js and npm packages.
if [ "$only" != tests ] && { [ ! -x "$src/tools/node/node_modules/.bin/node" ] ||
    ! cmp -s "$src/package-lock.json" "$src/node_modules/.calderix-lock"; }; then
  say "the smoke check's fake AWS endpoint runs on this checkout's Node.js and npm packages, which it has not got yet: installing them (tools/setup.sh --node)"
  bash "$src/tools/setup.sh" --node || { say "tools/setup.sh --node failed: the package's smoke check cannot run"; exit 1; }
fi

# The host's Debian mirror: the first URI of its Debian sources.
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '$1 == "URIs:" {print $2; exit}')
if [ -z "$mirror" ]; then
  mirror=$(grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '{print $2; exit}')
fi
[ -n "$mirror" ] || { echo "fresh_root: no Debian source found in /etc/apt" >&2; exit 1; }

roots=()
cleanup() {
  local root m
  for root in "${roots[@]}"; do
    for m in dev/shm dev/pts dev sys proc tmp/ccslot usr/local/bin/ccslot; do
      mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"
    done
    rm -rf --one-file-system "$root"
  done
}
trap cleanup EXIT

# new_root NAME: a fresh minimal Debian 12 root at $cache/NAME, ready to chroot into.
new_root() {
  local root="$cache/$1" tarball="$cache/bookworm-minbase.tar"
  rm -rf --one-file-system "$root"
  mkdir -p "$root"
  roots+=("$root")
  if [ ! -f "$tarball" ]; then
    say "making a minimal Debian 12 root from $mirror (once; kept as $tarball)"
    local t=$SECONDS
    debootstrap --variant=minbase bookworm "$root" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
      { tail -n 20 "$cache/debootstrap.log"; exit 1; }
    tar -C "$root" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
    say "debootstrap took $((SECONDS - t)) s"
  else
    tar -C "$root" -xf "$tarball"
  fi
  # The host's sources (not the ones it has switched off) and its own certificate authorities.
  rm -f "$root/etc/apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && cp "$f" "$root$f"
  done
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount --bind /proc "$root/proc"
  mount --bind /sys "$root/sys"
  # A /dev of its own: the root's package scripts must not reach the host's devices (one left the
  # host's /dev/null writable by root alone, and every later run here failed on it).
  mount -t tmpfs -o mode=755,nosuid,size=64k tmpfs "$root/dev"
  local node name major minor
  for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
    IFS=: read -r name major minor <<<"$node"
    mknod -m 666 "$root/dev/$name" c "$major" "$minor"
  done
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
  mkdir -p "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
  ln -s pts/ptmx "$root/dev/ptmx"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
}

# in_root ROOT COMMAND: runs COMMAND (a bash script) in ROOT as root, with a plain environment.
in_root() {
  local root=$1
  shift
  local extra_ca=
  if compgen -G "$root/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    cat "$root"/usr/local/share/ca-certificates/*.crt >"$root/etc/fresh-root-host-ca.pem"
    extra_ca=/etc/fresh-root-host-ca.pem
  fi
  local pass=()
  for key in CI CALDERIX_JOBS CALDERIX_TEST_JOBS CCACHE_PREFIX; do
    [ -n "${!key:-}" ] && pass+=("$key=${!key}")
  done
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${extra_ca:+NODE_EXTRA_CA_CERTS=$extra_ca} "${pass[@]}" /bin/bash -c "$1"
}

# peak_rss ROOT PID LOG OUT: until PID ends, the largest sum of the resident memory of the
# processes running in ROOT, in MiB, for the build (from LOG's "build: " line to its
# "compiler cache: " line) and for the whole run, written to OUT.
peak_rss() {
  local root=$1 pid=$2 log=$3 out=$4 peak=0 build_peak=0 sum p kib
  root=$(realpath "$root")
  while kill -0 "$pid" 2>/dev/null; do
    sum=0
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] || continue
      # A process may end between the two reads (a compiler, mostly): it counts as nothing, and
      # the sampler goes on (under set -e a failed read would end it).
      kib=$(awk '/^VmRSS:/ {print $2}' "$p/status" 2>/dev/null) || kib=0
      sum=$((sum + ${kib:-0}))
    done
    ((sum > peak)) && peak=$sum
    if grep -q '^build: ' "$log" && ! grep -q '^compiler cache: ' "$log" && ((sum > build_peak)); then
      build_peak=$sum
    fi
    echo "build $((build_peak / 1024)) MiB, whole run $((peak / 1024)) MiB" >"$out"
    sleep 2
  done
}

if [ "$only" != deb ]; then
  new_root tests
  root="$cache/tests"
  say "first root: newcomer installs git and clones $(git -C "$src" rev-parse --short HEAD) into /work/calderix"
  mkdir -p "$root/work"
  git -C "$src" bundle create --quiet "$root/tmp/calderix.bundle" HEAD
  in_root "$root" 'useradd --create-home --shell /bin/bash newcomer && chown newcomer: /work &&
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq git >/tmp/git.log 2>&1 || { tail -n 20 /tmp/git.log; exit 1; }; } &&
    runuser -u newcomer -- git -c advice.detachedHead=false clone --quiet /tmp/calderix.bundle /work/calderix' ||
    { say "the clone in the first root failed"; exit 1; }
  if [ -d "$shared" ]; then cp -a "$shared" "$root/work/shared"; else say "no $shared to copy"; fi
  if [ -n "${CCACHE_PREFIX:-}" ] && [ -x "$CCACHE_PREFIX" ]; then
    # The host's machine-wide bound on compilers holds in the root too.
    mkdir -p "$root$(dirname "$CCACHE_PREFIX")" /tmp/ccslot "$root/tmp/ccslot"
    touch "$root$CCACHE_PREFIX"
    mount --bind "$CCACHE_PREFIX" "$root$CCACHE_PREFIX"
    mount --bind /tmp/ccslot "$root/tmp/ccslot"
  fi
  log="$cache/tests.log"
  in_root "$root" 'cd /work/calderix && SUDO_USER=newcomer bash tools/test.sh' >"$log" 2>&1 &
  run=$!
  peak_rss "$root" "$run" "$log" "$cache/tests.peak" &
  sampler=$!
  rc=0
  wait "$run" || rc=$?
  wait "$sampler" || true
  say "tools/test.sh ended with status $rc (log: $log)"
  grep -E '^setup: |^build: |^compiler cache: ' "$log" | head -n 20 || true
  grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true
  grep -E '^skipped: ' "$log" | tail -n 1 || true
  tail -n 1 "$log"
  say "peak resident memory of the root's processes (sampled every 2 s): $(cat "$cache/tests.peak" 2>/dev/null || echo '?')"
  if [ "$rc" != 0 ]; then
    grep -E '^services: ' "$log" || true
    sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log" | head -n 30
    grep -E '^FAIL ' "$log" | head -n 20 || true
  fi
  # The owner goes on without root: nothing below the checkout may be another user's now.
  say "as newcomer, without root: the files below the checkout that are not newcomer's, a build, and tools/package.sh"
  in_root "$root" 'cd /work/calderix && n=$(find . ! -user newcomer | wc -l) && echo "$ find . ! -user newcomer | wc -l" && echo "$n" &&
    find . ! -user newcomer | head -n 5 && [ "$n" = 0 ]' || say "some files below the checkout are not newcomer's"
  in_root "$root" 'cd /work/calderix && runuser -u newcomer -- bash -c ". tools/env.sh && calderix_build"' >"$cache/owner_build.log" 2>&1 &&
    say "newcomer's build: $(grep -E "^build: |^ninja: " "$cache/owner_build.log" | tr '\n' ' ')" ||
    { say "newcomer's build failed:"; tail -n 20 "$cache/owner_build.log"; exit 1; }
  t=$SECONDS
  if in_root "$root" 'cd /work/calderix && runuser -u newcomer -- bash tools/package.sh' >"$cache/package.log" 2>&1; then
    grep -E '^package: ' "$cache/package.log" || true
    deb_in_root=$(sed -n 's/^package: //p' "$cache/package.log" | grep '\.deb$' | tail -n 1)
    cp "$root$deb_in_root" "$cache/"
    deb="$cache/$(basename "$deb_in_root")"
    say "tools/package.sh: $deb in $((SECONDS - t)) s"
  else
    say "tools/package.sh failed:"
    tail -n 20 "$cache/package.log"
    exit 1
  fi
fi

if [ "$only" != tests ]; then
  new_root deb
  root="$cache/deb"
  cp "$deb" "$root/tmp/"
  name=$(basename "$deb")
  say "second root: apt install ./$name"
  t=$SECONDS
  in_root "$root" "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/$name >/tmp/install.log 2>&1 || { tail -n 20 /tmp/install.log; exit 1; }
    grep -E '^[0-9]+ upgraded, ' /tmp/install.log
    apt-get install -y -qq --no-install-recommends xvfb xauth dbus >/dev/null 2>&1" || exit 1
  say "installed in $((SECONDS - t)) s"
  # The smoke check lists EC2 instances of a profile "test": the fake AWS endpoint answers them,
  # started here on the host (the root shares its loopback) so the root holds the package alone.
  node=$src/tools/node/node_modules/.bin/node
  [ -x "$node" ] || node=node
  coproc FAKE { cd "$src" && exec "$node" tests/fakes/aws/server.mjs --port 0 2>"$cache/fake_aws.log"; }
  fake_pid=$FAKE_PID
  url=
  while IFS= read -r -t 30 -u "${FAKE[0]}" line; do
    if [[ $line == listening\ * ]]; then url=http://127.0.0.1:${line#listening }; break; fi
  done
  [ -n "$url" ] || { echo "fresh_root: the fake AWS endpoint did not start:" >&2; tail -n 20 "$cache/fake_aws.log" >&2; exit 1; }
  in_root "$root" 'echo "$ calderix --version"; calderix --version
    echo "$ dpkg-query -W awscli xdg-utils libglib2.0-bin   (recommended)"; dpkg-query -W -f="\${Package} \${Version} \${Status}\n" awscli xdg-utils libglib2.0-bin
    echo "$ command -v gio"; command -v gio
    echo "$ apt-cache policy calderix   (installed from a file: only dpkg'"'"'s status offers it)"; apt-cache policy calderix
    home=$(mktemp -d); mkdir -p "$home/.aws"
    printf "[profile test]\nregion = eu-west-1\n" >"$home/.aws/config"
    printf "[test]\naws_access_key_id = AKIDFAKEEC2\naws_secret_access_key = fake-secret-key\n" >"$home/.aws/credentials"
    echo "$ xvfb-run -a calderix --smoke   (a profile whose EC2 endpoint is the fake at '"$url"')"
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data \
      AWS_ENDPOINT_URL='"$url"' AWS_ENDPOINT_URL_EC2='"$url"' \
      xvfb-run -a -s "-screen 0 1366x768x24" calderix --smoke >/tmp/smoke.log 2>&1
    rc=$?
    grep -E "^smoke: (ok|FAIL)" /tmp/smoke.log | tail -n 40
    echo "smoke check: exit $rc"'
  kill "$fake_pid" 2>/dev/null || true
fi
