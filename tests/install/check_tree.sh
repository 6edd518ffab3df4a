# Checks an installed Calderix tree (sourced by install_tree.sh and install_deb.sh).
#
#   check_tree ROOT PREFIX BUILD_DIR SOURCE_DIR VERSION
#
# ROOT is where the tree lies now; PREFIX is the prefix it was installed for (the desktop entry
# names PREFIX/bin/calderix). Every failure is printed; the count is in $failures.

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

readonly HICOLOR_SIZES="16 22 24 32 48 64 128 256 512"
readonly PROGRAMS="calderix calderix-widgets calderix-headless"

# The RPATH and RUNPATH entries of an ELF file, one a line.
elf_search_paths() {
  LC_ALL=C readelf -d "$1" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p' | awk -F: '{ for (i = 1; i <= NF; ++i) print $i }'
}

check_files() {
  local root=$1 f size
  for f in $PROGRAMS; do
    [ -x "$root/bin/$f" ] && [ -f "$root/bin/$f" ] || fail "bin/$f is missing or not executable"
  done
  local expected=(
    lib/calderix/libduckdb.so
    share/applications/dev.calderix.Calderix.desktop
    share/metainfo/dev.calderix.Calderix.metainfo.xml
    share/icons/hicolor/scalable/apps/dev.calderix.Calderix.svg
    share/man/man1/calderix.1.gz share/man/man1/calderix-widgets.1.gz share/man/man1/calderix-headless.1.gz
    share/doc/calderix/copyright share/doc/calderix/LICENSE.duckdb share/doc/calderix/third-party-pages.txt
    share/doc/calderix/changelog.Debian.gz
  )
  for f in "${expected[@]}"; do
    [ -s "$root/$f" ] || fail "$f is missing or empty"
  done
  for size in $HICOLOR_SIZES; do
    f="share/icons/hicolor/${size}x${size}/apps/dev.calderix.Calderix.png"
    if [ ! -f "$root/$f" ]; then
      fail "$f is missing"
    elif ! file -b "$root/$f" | grep -q "^PNG image data, $size x $size,"; then
      fail "$f is not a $size x $size PNG: $(file -b "$root/$f")"
    fi
  done
  grep -q "Stichting DuckDB Foundation" "$root/share/doc/calderix/LICENSE.duckdb" 2>/dev/null ||
    fail "LICENSE.duckdb does not hold DuckDB's licence"
  grep -q "^  react [0-9]" "$root/share/doc/calderix/third-party-pages.txt" 2>/dev/null ||
    fail "third-party-pages.txt does not list the pages' packages"
}

check_desktop_entry() {
  local root=$1 prefix=$2 entry="$1/share/applications/dev.calderix.Calderix.desktop" out
  [ -f "$entry" ] || return 0
  if ! out=$(desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
  fi
  grep -qx "MimeType=x-scheme-handler/calderix;x-scheme-handler/s3;" "$entry" || fail "the desktop entry lacks the URL schemes"
  grep -qx "Icon=dev.calderix.Calderix" "$entry" || fail "the desktop entry does not name the icon dev.calderix.Calderix"
  grep -qx "Exec=$prefix/bin/calderix %U" "$entry" || fail "the desktop entry does not start $prefix/bin/calderix: $(grep ^Exec= "$entry")"
}

check_metainfo() {
  local root=$1 info="$1/share/metainfo/dev.calderix.Calderix.metainfo.xml" out
  [ -f "$info" ] || return 0
  if ! out=$(appstreamcli validate --no-net "$info" 2>&1) || ! grep -q "Validation was successful" <<<"$out" ||
     grep -qE "^(E|W|I):" <<<"$out"; then
    fail "appstreamcli validate: $out"
  fi
  grep -q '<launchable type="desktop-id">dev.calderix.Calderix.desktop</launchable>' "$info" || fail "the metainfo has no launchable"
  local scheme
  for scheme in calderix s3; do
    grep -q "<mediatype>x-scheme-handler/$scheme</mediatype>" "$info" || fail "the metainfo does not provide $scheme: links"
  done
  grep -q '<project_license>[^<]' "$info" || fail "the metainfo names no project licence"
  grep -q '<url type="homepage">https://' "$info" || fail "the metainfo names no homepage"
  grep -qE "<release version=\"$2\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"" "$info" || fail "the metainfo has no release entry for $2"
}

check_man_pages() {
  local root=$1 page out
  for page in calderix calderix-widgets calderix-headless; do
    [ -f "$root/share/man/man1/$page.1.gz" ] || continue
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man $page: $out"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/share/man/man1/$page.1.gz" 2>/dev/null | grep -q -- "--version" ||
      fail "man $page does not describe --version"
  done
  # The program's log is where the program writes it; the test switches are not offered.
  local text
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/share/man/man1/calderix.1.gz" 2>/dev/null)
  grep -qF '$XDG_STATE_HOME/dev.calderix.Calderix/logs/calderix.log' <<<"$text" ||
    fail "man calderix does not name the log at \$XDG_STATE_HOME/dev.calderix.Calderix/logs/calderix.log"
  grep -q -- '--smoke' <<<"$text" && fail "man calderix offers the test switches (--smoke)"
  return 0
}

# No installed text names the build or the checkout; no RUNPATH does either, and the programs
# look for their own libraries beside themselves.
check_paths() {
  local root=$1 build=$2 source=$3 f p
  while IFS= read -r -d '' f; do
    if { if [[ $f == *.gz ]]; then zcat "$f"; else cat "$f"; fi; } | grep -qF -e "$build" -e "$source" -e "@CALDERIX"; then
      fail "${f#"$root"/} names the build or the checkout, or a placeholder is left"
    fi
  done < <(find "$root/share" -type f ! -name '*.png' -print0)
  while IFS= read -r -d '' f; do
    file -b "$f" | grep -q '^ELF' || continue
    local -a entries=()
    mapfile -t entries < <(elf_search_paths "$f")
    for p in "${entries[@]}"; do
      case "$p" in
        "") fail "${f#"$root"/} has an empty search path entry (the current folder)"; break ;;
        "$build"* | "$source"*) fail "${f#"$root"/} has a search path into the build or the checkout: $p" ;;
        '$ORIGIN'*) ;;
        *) fail "${f#"$root"/} has a search path outside the installed tree: $p" ;;
      esac
    done
  done < <(find "$root/bin" "$root/lib/calderix" -type f -print0)
  for f in calderix calderix-headless; do
    [ -f "$root/bin/$f" ] || continue
    [ "$(elf_search_paths "$root/bin/$f")" = '$ORIGIN/../lib/calderix' ] ||
      fail "bin/$f: RUNPATH is '$(elf_search_paths "$root/bin/$f" | paste -sd:)', not \$ORIGIN/../lib/calderix"
    local lib
    lib=$(env -u LD_LIBRARY_PATH ldd "$root/bin/$f" | sed -n 's/^[[:space:]]*libduckdb\.so => \([^ ]*\) .*/\1/p')
    [ -n "$lib" ] && [ "$(realpath -m "$lib")" = "$(realpath "$root/lib/calderix/libduckdb.so")" ] ||
      fail "bin/$f finds libduckdb at '$lib', not in the tree"
  done
}

# Runs the installed program's --version with the build and the checkout hidden from it where
# this system lets a private mount namespace do so (unshare), else as it is; either way the loader
# must take libduckdb from the tree (LD_DEBUG) and nothing from the build or the checkout.
run_installed() {
  local root=$1 build=$2 source=$3 version=$4 program=$5 home=$6 status hide=()
  case "$root" in "$build"* | "$source"*) ;; *) hide=("$build" "$source") ;; esac
  local script='for d in "$@"; do mount -t tmpfs -o size=1m calderix-hidden "$d" || exit 97; done
exec env LD_DEBUG=libs LD_DEBUG_OUTPUT="$CALDERIX_LD" "$CALDERIX_RUN" --version'
  local -a runner
  if ((${#hide[@]})) && unshare -m --propagation private true 2>/dev/null; then
    runner=(unshare -m --propagation private sh -c "$script" hide "${hide[@]}")
  elif ((${#hide[@]})) && unshare -m -r --propagation private true 2>/dev/null; then
    runner=(unshare -m -r --propagation private sh -c "$script" hide "${hide[@]}")
  else
    echo "note: no private mount namespace here: the build folder stays visible; the loader check remains" >&2
    runner=(sh -c "$script" hide)
  fi
  local out="$home/$program.out" err="$home/$program.err" ld="$home/$program.ld"
  status=0
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" CALDERIX_LD="$ld" CALDERIX_RUN="$root/bin/$program" \
    "${runner[@]}" >"$out" 2>"$err" </dev/null || status=$?
  if [ "$status" = 97 ]; then
    fail "$program: could not hide the build folder in the private namespace"
    return
  fi
  local loaded
  loaded=$(cat "$ld".* 2>/dev/null | sed -n 's/.*calling init: //p' | xargs -r -d '\n' realpath -m)
  if [ "$program" != calderix-widgets ] && ! grep -qxF "$(realpath "$root/lib/calderix/libduckdb.so")" <<<"$loaded"; then
    fail "$program did not load libduckdb from the tree: $(grep -m1 duckdb <<<"$loaded" || echo 'not loaded')"
  fi
  if grep -qF -e "$build" -e "$source" <<<"$loaded"; then
    fail "$program loaded a library from the build or the checkout: $(grep -F -e "$build" -e "$source" <<<"$loaded" | head -1)"
  fi
  if [ "$status" = 0 ] && grep -qxE "calderix(-widgets|-headless)? $version" "$out"; then
    return
  fi
  fail "$program --version: exit $status, stdout '$(cat "$out")', stderr '$(head -c 400 "$err")'"
}

check_tree() {
  local root=$1 prefix=$2 build=$3 source=$4 version=$5 program
  check_files "$root"
  check_desktop_entry "$root" "$prefix"
  check_metainfo "$root" "$version"
  check_man_pages "$root"
  check_paths "$root" "$build" "$source"
  local home
  home=$(mktemp -d "${TMPDIR:-/tmp}/calderix-installed-run.XXXXXX")
  for program in calderix-headless calderix-widgets; do
    [ -x "$root/bin/$program" ] && run_installed "$root" "$build" "$source" "$version" "$program" "$home"
  done
  rm -rf "$home"
}
