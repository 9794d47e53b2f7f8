#!/usr/bin/python3
"""Benchmark peer (run by hand from run-workbook-peers.sh): reads every cell of the first
sheet of a workbook with xlrd and prints the median time of three runs."""
import statistics
import sys
import time

import xlrd

times = []
for _ in range(3):
    start = time.perf_counter()
    book = xlrd.open_workbook(sys.argv[1])
    sheet = book.sheet_by_index(0)
    total = 0.0
    for r in range(sheet.nrows):
        for value in sheet.row_values(r):
            if isinstance(value, float):
                total += value
    times.append(time.perf_counter() - start)
print("xlrd: %d rows x %d columns, median %.1f ms (checksum %.3f)"
      % (sheet.nrows, sheet.ncols, statistics.median(times) * 1e3, total))
