#!/usr/bin/env bash
# The Debian package, made by CPack and unpacked as dpkg would install it.
#
#   deb_test.sh BUILD WORK VERSION
#
# Makes the .deb of the build folder BUILD in the scratch folder WORK,
# checks its control fields (name, VERSION, dependencies) and contents, then
# unpacks it into a scratch root and makes and runs a Linux self-extracting
# file with the vekpack it holds.
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 BUILD WORK VERSION" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
rm -rf "$2" && mkdir -p "$2" && work=$(cd "$2" && pwd) || exit 2
version=$3
# shellcheck source=tests/package/package_checks.sh
. "$(dirname "$0")/package_checks.sh"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  echo "FAIL cpack could not make the package"
  tail -n 20 "$work/cpack.log"
  exit 1
fi
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)
check "cpack made one .deb named vekpack_${version}_<arch>.deb" \
  test "$(basename "$deb")" = "vekpack_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { finish_checks; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
check "the package is called vekpack" test "$(field Package)" = vekpack
check "the package has the project's version" test "$(field Version)" = "$version"
check "the package depends on the C library" bash -c '[[ "$0" == *libc6* ]]' "$(field Depends)"
check "the package names a maintainer" test -n "$(field Maintainer)"
check "the package has a description" test -n "$(field Description)"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents.txt"
for path in ./usr/bin/vekpack ./usr/share/vekpack/veksfx ./usr/share/man/man1/vekpack.1 \
  ./usr/share/bash-completion/completions/vekpack; do
  check "the package holds $path" grep -qxF "$path" "$work/contents.txt"
done

root="$work/root"
check "dpkg -x unpacks the package" dpkg -x "$deb" "$root"
make_sample_tree "$work/source"
check "the packaged vekpack makes a Linux self-extracting file with --sfx linux" \
  bash -c 'cd "$1" && "$2" a --sfx linux setup source/app >"$1/last.log" 2>&1' _ "$work" "$root/usr/bin/vekpack"
check "the file begins with the packaged module" starts_with "$work/setup" "$root/usr/share/vekpack/veksfx"
runs_and_extracts "the packaged module" "$work/setup" "$work/run" "$work/source"

finish_checks
