#!/usr/bin/env bash
# Compares, in one run, the reading of every cell of a 65,535-row x 12-column Excel 97
# workbook: our control (bench_workbook), FreeXL's C reader and Python's xlrd. gnumeric's
# ssconvert writes two workbooks of the same rows: one whose dates and times carry date and
# time formats (dates.xls), one where they are plain serial numbers (plain.xls). Prints the
# medians of each and the ratios. Needs the Debian packages gnumeric, libfreexl-dev and
# python3-xlrd, which are benchmark peers only and not installed by the project.
# Usage: bench/run-workbook-peers.sh [BUILD_DIR] [REPETITIONS]   (default build/dev, 9)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/dev}"
reps="${2:-9}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/dates.csv" "$work/plain.csv" <<'PY'
import datetime, random, sys
random.seed(1)
start = datetime.date(2002, 2, 19)
serial = (start - datetime.date(1899, 12, 30)).days
with open(sys.argv[1], "w") as dates, open(sys.argv[2], "w") as plain:
    head = "Date,Time," + ",".join("Amp %d" % i for i in range(1, 11)) + "\n"
    dates.write(head)
    plain.write(head)
    for r in range(65534):
        h, m, s = (r * 7) % 24, (r * 13) % 60, (r * 17) % 60
        gains = ",".join("%.6f" % random.uniform(0.9, 1.1) for _ in range(10))
        day = start + datetime.timedelta(days=r // 10)
        dates.write("%s,%02d:%02d:%02d,%s\n" % (day.isoformat(), h, m, s, gains))
        plain.write("%d,%.10f,%s\n" % (serial + r // 10, (h * 3600 + m * 60 + s) / 86400, gains))
PY
for name in dates plain; do
  ssconvert -T Gnumeric_Excel:excel_biff8 "$work/$name.csv" "$work/$name.xls" 2>/dev/null
done
ls -l "$work"/*.xls

cc -O2 -o "$work/freexl_peer" "$here/freexl_peer.c" -lfreexl
for name in plain dates; do
  VARNELLO_BENCH_WORKBOOK="$work/$name.xls" "$build/bench/bench_workbook" \
    --benchmark_filter='BM_LoadWorkbook|BM_ReadEveryCell' --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/ours-$name.json"
  "$work/freexl_peer" "$work/$name.xls" | tee "$work/freexl-$name.txt"
done
/usr/bin/python3 "$here/xlrd_peer.py" "$work/dates.xls" | tee "$work/xlrd-dates.txt"

/usr/bin/python3 - "$work" <<'PY'
import json, re, sys
work = sys.argv[1]

def ours(name):
    runs = json.load(open("%s/ours-%s.json" % (work, name)))["benchmarks"]
    return {b["run_name"]: b["real_time"] for b in runs if b.get("aggregate_name") == "median"}

def peer(path):
    return float(re.search(r"median ([0-9.]+) ms", open(path).read()).group(1))

plain, dates = ours("plain"), ours("dates")
freexl_plain, freexl_dates = peer(work + "/freexl-plain.txt"), peer(work + "/freexl-dates.txt")
xlrd_dates = peer(work + "/xlrd-dates.txt")
number, text = "BM_ReadEveryCell/every_text:0", "BM_ReadEveryCell/every_text:1"
print("\nmedians in ms, all from this run")
print("plain numbers:  load %.1f, load + every Number %.1f; FreeXL %.1f -> ours / FreeXL %.2f"
      % (plain["BM_LoadWorkbook"], plain[number], freexl_plain, plain[number] / freexl_plain))
print("dated cells:    load + every Number %.1f; FreeXL %.1f, xlrd %.1f -> FreeXL / ours %.0fx,"
      " xlrd / ours %.0fx" % (dates[number], freexl_dates, xlrd_dates,
                              freexl_dates / dates[number], xlrd_dates / dates[number]))
print("displayed Text: every Text (regional short date) %.1f on dated cells, %.1f on plain"
      " -> Text / Number walk %.2f and %.2f"
      % (dates[text], plain[text], dates[text] / dates[number], plain[text] / plain[number]))
PY
