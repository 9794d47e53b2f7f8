#!/usr/bin/env bash
# Compares, in one run, the reading of every cell of the 65,535-row x 12-column gain log as
# .xlsx: our control (bench_xlsx), openpyxl in read-only mode and SheetJS (npm package xlsx) on
# node. openpyxl writes the workbook (bench/xlsx_gain_log.py). Prints the medians, the peak
# memory of each (GNU time) and the sizes of the file and of its sheet's XML. Needs
# python3-openpyxl, node with npm (SheetJS is installed into a temporary folder) and GNU time.
# Usage: bench/run-xlsx-peers.sh [BUILD_DIR] [REPETITIONS]   (default build/dev, 5)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/dev}"
reps="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/xlsx_gain_log.py" "$work/gains.xlsx"
(cd "$work" && npm install --silent --no-audit --no-fund xlsx >/dev/null)

cat >"$work/openpyxl_peer.py" <<'PY'
import statistics, sys, time
import openpyxl
times = []
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
    total, count = 0.0, 0
    for row in wb.worksheets[0].iter_rows(values_only=True):
        for value in row:
            count += 1
            if isinstance(value, (int, float)):
                total += value
    wb.close()
    times.append((time.perf_counter() - start) * 1000)
print("openpyxl: %d cells, median %.1f ms" % (count, statistics.median(times)))
PY
cat >"$work/sheetjs_peer.js" <<'JS'
const XLSX = require(process.argv[2] + "/node_modules/xlsx");
const times = [];
let count = 0;
for (let i = 0; i < Number(process.argv[4]); ++i) {
  const start = process.hrtime.bigint();
  const wb = XLSX.readFile(process.argv[3]);
  const ws = wb.Sheets[wb.SheetNames[0]];
  let total = 0;
  count = 0;
  for (const key in ws) {
    if (key[0] === "!") continue;
    ++count;
    if (typeof ws[key].v === "number") total += ws[key].v;
  }
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
console.log("SheetJS: " + count + " cells, median " + times[(times.length - 1) >> 1].toFixed(1) + " ms");
JS

peak() { /usr/bin/time -f "%M" -o "$work/peak" "$@" >"$work/out" && cat "$work/out" && echo "  peak $(( $(cat "$work/peak") / 1024 )) MB"; }

env VARNELLO_BENCH_XLSX="$work/gains.xlsx" /usr/bin/time -f "%M" -o "$work/ours.peak" \
  "$build/bench/bench_xlsx" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/ours.json"
peak /usr/bin/python3 "$work/openpyxl_peer.py" "$work/gains.xlsx" 3 | tee "$work/openpyxl.txt"
peak node "$work/sheetjs_peer.js" "$work" "$work/gains.xlsx" "$reps" | tee "$work/sheetjs.txt"

/usr/bin/python3 - "$work" <<'PY'
import json, os, re, sys, zipfile
work = sys.argv[1]
runs = json.load(open(work + "/ours.json"))["benchmarks"]
ours = {b["run_name"]: b["real_time"] for b in runs if b.get("aggregate_name") == "median"}
ours_peak = int(open(work + "/ours.peak").read()) / 1024
def peer(name):
    return float(re.search(r"median ([0-9.]+) ms", open("%s/%s.txt" % (work, name)).read()).group(1))
sheet = zipfile.ZipFile(work + "/gains.xlsx").getinfo("xl/worksheets/sheet1.xml").file_size
print("\nfile %.1f MB, sheet XML %.1f MB; medians in ms, all from this run"
      % (os.path.getsize(work + "/gains.xlsx") / 2**20, sheet / 2**20))
number, text = "BM_ReadEveryXlsxCell/every_text:0", "BM_ReadEveryXlsxCell/every_text:1"
o, s = peer("openpyxl"), peer("sheetjs")
print("ours: load %.1f, load + every Number %.1f, + every Text %.1f (peak of the bench %.0f MB)"
      % (ours["BM_LoadXlsx"], ours[number], ours[text], ours_peak))
print("openpyxl read-only: %.1f -> openpyxl / ours %.1fx" % (o, o / ours[number]))
print("SheetJS: %.1f -> SheetJS / ours %.1fx" % (s, s / ours[number]))
PY
