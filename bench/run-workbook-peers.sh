#!/usr/bin/env bash
# Compares, in one run, the reading of every cell of a 65,535-row x 12-column Excel 97
# workbook: our control (bench_workbook), FreeXL's C reader and Python's xlrd. gnumeric's
# ssconvert writes the workbook. Needs the Debian packages gnumeric, libfreexl-dev and
# python3-xlrd, which are benchmark peers only and not installed by the project.
# Usage: bench/run-workbook-peers.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/dev}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/gains.csv" <<'PY'
import datetime, random, sys
random.seed(1)
with open(sys.argv[1], "w") as f:
    f.write("Date,Time," + ",".join("Amp %d" % i for i in range(1, 11)) + "\n")
    start = datetime.date(2002, 2, 19)
    for r in range(65534):
        day = start + datetime.timedelta(days=r // 10)
        t = "%02d:%02d:%02d" % ((r * 7) % 24, (r * 13) % 60, (r * 17) % 60)
        f.write(day.isoformat() + "," + t + "," +
                ",".join("%.6f" % random.uniform(0.9, 1.1) for _ in range(10)) + "\n")
PY
ssconvert -T Gnumeric_Excel:excel_biff8 "$work/gains.csv" "$work/gains.xls" 2>/dev/null
ls -l "$work/gains.xls"

cc -O2 -o "$work/freexl_peer" "$here/freexl_peer.c" -lfreexl
VARNELLO_BENCH_WORKBOOK="$work/gains.xls" "$build/bench/bench_workbook" \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
"$work/freexl_peer" "$work/gains.xls"
/usr/bin/python3 "$here/xlrd_peer.py" "$work/gains.xls"
