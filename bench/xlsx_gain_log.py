"""Writes the gain log of the workbook benchmarks as .xlsx with openpyxl's write-only mode: a
header row, then 65,534 rows of a date (dd.mm.yyyy), a time of day (hh:mm:ss) and ten gains,
the same rows as bench/GainWorkbook.h writes as .xls.
Usage: xlsx_gain_log.py OUT.xlsx"""
import sys

import openpyxl
from openpyxl.cell import WriteOnlyCell

wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Gains")
ws.append(["Date", "Time"] + ["Amp %d" % i for i in range(1, 11)])
seed = 12345
for row in range(1, 65535):
    date = WriteOnlyCell(ws, value=37306 + row // 10)
    date.number_format = "dd.mm.yyyy"
    time = WriteOnlyCell(ws, value=(row % 1440) / 1440.0)
    time.number_format = "hh:mm:ss"
    gains = []
    for _ in range(10):
        seed = (seed * 1103515245 + 12345) % 2**32
        gains.append(0.9 + ((seed >> 8) % 200000) / 1e6)
    ws.append([date, time] + gains)
wb.save(sys.argv[1])
