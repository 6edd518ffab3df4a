#!/usr/bin/env bash
# Builds the Debian package with CPack, reads its control fields and file list (the runtime
# only, dependencies filled from the shared libraries), unpacks it into a scratch root and checks
# the tree there as install_tree.sh does.
#   install_deb.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$(realpath "$1") source=$(realpath "$2") version=$3
. "$source/tests/install/check_tree.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/calderix-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

started=$(date +%s)
# xz at its quickest (cmake/DebPostBuild.cmake): the same data.tar.xz and files, in seconds rather
# than the minute and more the default level takes on two cores; tools/package.sh keeps the default.
if ! CALDERIX_DEB_XZ_LEVEL=0 cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
echo "install_deb: the package took $(($(date +%s) - started)) s to build"
deb_version="${version//-/\~}-1"
deb="$scratch/package/calderix_${deb_version}_amd64.deb"
if [ ! -f "$deb" ]; then
  echo "FAIL: no $(basename "$deb"); cpack made: $(ls "$scratch/package")" >&2
  exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = calderix ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$deb_version" ] || fail "Version is '$(field Version)', not $deb_version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
depends_names=" $(sed 's/ *([^)]*)//g; s/,/ /g' <<<"$depends" | tr -s ' ') "
for want in libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libsqlite3-0 libpango-1.0-0; do
  [[ "$depends_names" == *" $want "* ]] || fail "Depends lacks $want: $depends"
done
[[ "$depends" == *duckdb* ]] && fail "Depends names duckdb, which the package carries: $depends"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer has no address: $(field Maintainer)"
[[ ", $(field Recommends), " == *", awscli, "* ]] || fail "Recommends lacks awscli (sign-in runs it): $(field Recommends)"
[[ ", $(field Recommends), " == *", libglib2.0-bin, "* ]] ||
  fail "Recommends lacks libglib2.0-bin (gio open, the way links reach the window under a bare window manager): $(field Recommends)"
# The private library needs no ldconfig: no maintainer scripts at all.
scripts=$(dpkg-deb -I "$deb" | awk '$NF ~ /^(preinst|postinst|prerm|postrm|triggers)$/ {print $NF}' | tr '\n' ' ')
[ -z "$scripts" ] || fail "the package carries maintainer scripts: $scripts"
ar t "$deb" | grep -qx data.tar.xz || fail "the package's data is not data.tar.xz: $(ar t "$deb" | tr '\n' ' ')"

# The runtime and nothing else: every entry lies in one of the installed form's folders, and
# the files are root's.
while read -r mode owner _ _ _ path _; do
  path=${path#.}
  [ "$owner" = root/root ] || fail "$path belongs to $owner"
  case "$path" in
    / | /usr/ | /usr/bin/ | /usr/lib/ | /usr/lib/calderix/ | /usr/share/ | /usr/share/applications/ | /usr/share/metainfo/ |\
    /usr/share/man/ | /usr/share/man/man1/ | /usr/share/doc/ | /usr/share/doc/calderix/ | /usr/share/icons/ |\
    /usr/share/icons/hicolor/ | /usr/share/icons/hicolor/*/ | /usr/share/icons/hicolor/*/apps/) ;;
    /usr/bin/calderix | /usr/bin/calderix-widgets | /usr/bin/calderix-headless | /usr/lib/calderix/libduckdb.so) ;;
    /usr/share/applications/dev.calderix.Calderix.desktop | /usr/share/metainfo/dev.calderix.Calderix.metainfo.xml) ;;
    /usr/share/icons/hicolor/*/apps/dev.calderix.Calderix.png | /usr/share/icons/hicolor/scalable/apps/dev.calderix.Calderix.svg) ;;
    /usr/share/man/man1/calderix.1.gz | /usr/share/man/man1/calderix-widgets.1.gz | /usr/share/man/man1/calderix-headless.1.gz) ;;
    /usr/share/doc/calderix/copyright | /usr/share/doc/calderix/LICENSE.duckdb | /usr/share/doc/calderix/third-party-pages.txt) ;;
    /usr/share/doc/calderix/changelog.Debian.gz) ;;
    *) fail "the package holds $path ($mode), which is not part of the runtime" ;;
  esac
done < <(dpkg-deb -c "$deb")

dpkg-deb -x "$deb" "$scratch/root"
for program in calderix calderix-widgets calderix-headless; do
  file -b "$scratch/root/usr/bin/$program" | grep -q ', stripped' || fail "usr/bin/$program is not stripped"
done
check_tree "$scratch/root/usr" /usr "$build" "$source" "$version"
zcat "$scratch/root/usr/share/doc/calderix/changelog.Debian.gz" | head -n 1 | grep -qF "calderix ($deb_version) " ||
  fail "changelog.Debian.gz does not start with version $deb_version"

# Debian's own checker: no error. Its warnings are printed; the ones kept are explained in the
# README's Install section.
if command -v lintian >/dev/null; then
  lintian_out=$(lintian --allow-root "$deb" 2>&1)
  [ -n "$lintian_out" ] && sed 's/^/install_deb: lintian: /' <<<"$lintian_out"
  grep -q '^E: ' <<<"$lintian_out" && fail "lintian reports errors"
fi

if ((failures)); then
  echo "install_deb: $failures failures" >&2
  exit 1
fi
echo "install_deb: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB, the runtime only"
