#!/usr/bin/env bash
# cmake --install into a scratch prefix, the tree moved elsewhere afterwards, then checked: every
# file of the installed form, the validators, RUNPATHs, and the programs run from the moved tree.
# The DESTDIR form is checked as well (the desktop entry names the prefix, not the staging folder).
#   install_tree.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$(realpath "$1") source=$(realpath "$2") version=$3
. "$source/tests/install/check_tree.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/calderix-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

if ! cmake --install "$build" --prefix "$scratch/first" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi
# Moved: nothing may depend on where it was installed (the desktop entry keeps the old prefix).
mv "$scratch/first" "$scratch/moved"
check_tree "$scratch/moved" "$scratch/first" "$build" "$source" "$version"

if ! DESTDIR="$scratch/stage" cmake --install "$build" --prefix /opt/calderix >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  echo "FAIL: DESTDIR=... cmake --install" >&2
  exit 1
fi
check_tree "$scratch/stage/opt/calderix" /opt/calderix "$build" "$source" "$version"

if ((failures)); then
  echo "install_tree: $failures failures" >&2
  exit 1
fi
echo "install_tree: the installed tree is complete"
