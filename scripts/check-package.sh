#!/usr/bin/env bash
# Builds the Debian package and checks it with lintian: fails on any error and prints the
# warnings and notes, which are also kept in lintian.txt beside the package.
#
#   scripts/check-package.sh            the package of `make package` (a Release build)
#   scripts/check-package.sh BUILD_DIR  the package of a build folder already built, e.g.
#                                       build/dev after `make test` (CI does that: it only packs)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ge 1 ]; then
    build=$(realpath "$1")
    rm -rf "$build/deb"
    (cd "$build" && cpack -G DEB -B "$build/deb")
    deb=$(ls "$build"/deb/varnello_*_amd64.deb)
else
    make package
    deb=$(realpath varnello_*_amd64.deb)
fi

echo "lintian $deb"
lintian --fail-on error --info --display-info "$deb" | tee "$(dirname "$deb")/lintian.txt"
