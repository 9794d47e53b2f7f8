#!/usr/bin/env bash
# Builds the Debian package (make package) and checks it with lintian: fails on any error,
# prints the warnings and notes. The lintian output is also kept in build/package/lintian.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

make package
deb=$(ls varnello_*_amd64.deb)
echo "lintian $deb"
status=0
lintian --fail-on error --info --display-info "$deb" | tee build/package/lintian.txt || status=$?
exit $status
