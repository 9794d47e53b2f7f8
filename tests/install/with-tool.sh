#!/bin/sh
# Runs a validator when it is installed; otherwise says so and reports the test skipped (77).
# Fails when the tool fails or, for man, when it prints any warning.
tool=$1
shift
if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
if [ "$tool" = man ]; then
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$@" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings"; exit 1; }
    exit 0
fi
exec "$tool" "$@"
