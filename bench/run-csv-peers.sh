#!/usr/bin/env bash
# Compares, in one run, the reading of a 65,535-row x 12-column gain log as CSV (the rows of
# run-workbook-peers.sh: ISO date, time of day, ten gains): our parse into a workbook and our
# read of every cell through the control (bench_csv), and pandas.read_csv's parse of the same
# file (timed after pandas is imported; python3-pandas is a benchmark peer only). Prints the
# medians and the ratios.
# Usage: bench/run-csv-peers.sh [BUILD_DIR] [REPETITIONS]   (default build/dev, 9)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/dev}"
reps="${2:-9}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/gains.csv" <<'PY'
import datetime, random, sys
random.seed(1)
start = datetime.date(2002, 2, 19)
with open(sys.argv[1], "w") as out:
    out.write("Date,Time," + ",".join("Amp %d" % i for i in range(1, 11)) + "\n")
    for r in range(65534):
        h, m, s = (r * 7) % 24, (r * 13) % 60, (r * 17) % 60
        gains = ",".join("%.6f" % random.uniform(0.9, 1.1) for _ in range(10))
        day = start + datetime.timedelta(days=r // 10)
        out.write("%s,%02d:%02d:%02d,%s\n" % (day.isoformat(), h, m, s, gains))
PY
ls -l "$work/gains.csv"

VARNELLO_BENCH_CSV="$work/gains.csv" "$build/bench/bench_csv" \
  --benchmark_filter='decimal_comma:0' --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/ours.json"

/usr/bin/python3 - "$work/gains.csv" "$reps" <<'PY' | tee "$work/pandas.txt"
import statistics, sys, time
import pandas
path, reps = sys.argv[1], int(sys.argv[2])
times = []
for _ in range(reps):
    start = time.perf_counter()
    frame = pandas.read_csv(path)
    times.append((time.perf_counter() - start) * 1000)
print("pandas.read_csv: %d x %d, median %.1f ms" % (frame.shape[0], frame.shape[1],
                                                  statistics.median(times)))
PY

/usr/bin/python3 - "$work" <<'PY'
import json, re, sys
work = sys.argv[1]
runs = json.load(open(work + "/ours.json"))["benchmarks"]
ours = {b["run_name"]: b["real_time"] for b in runs if b.get("aggregate_name") == "median"}
pandas = float(re.search(r"median ([0-9.]+) ms", open(work + "/pandas.txt").read()).group(1))
parse, every = ours["BM_ParseCsv/decimal_comma:0"], ours["BM_ReadEveryCell/decimal_comma:0"]
print("\nmedians in ms, all from this run")
print("%-44s %8s %8s" % ("", "ms", "vs pandas"))
print("%-44s %8.1f %8s" % ("pandas.read_csv parse", pandas, "1.00"))
print("%-44s %8.1f %8.2f" % ("ours: parse into a workbook", parse, parse / pandas))
print("%-44s %8.1f %8.2f" % ("ours: file, parse, load, every cell's Number", every, every / pandas))
PY
