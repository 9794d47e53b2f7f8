#!/usr/bin/python3
"""Prints what xlrd finds in a workbook as JSON: the worksheets with their cells as
[row, col, ctype, value], as the test of the workbook reader compares them."""
import json
import sys

import xlrd

TYPES = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "xldate",
         xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error"}

book = xlrd.open_workbook(sys.argv[1], formatting_info=False)
out = {"biff_version": book.biff_version, "codepage": book.codepage, "datemode": book.datemode,
       "nsheets": book.nsheets, "sheets": []}
for index in range(book.nsheets):
    sheet = book.sheet_by_index(index)
    cells = []
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype in TYPES:
                value = bool(cell.value) if cell.ctype == xlrd.XL_CELL_BOOLEAN else cell.value
                cells.append([r, c, TYPES[cell.ctype], value])
    out["sheets"].append({"index": index, "name": sheet.name, "visibility": sheet.visibility,
                          "nrows": sheet.nrows, "ncols": sheet.ncols, "cells": cells})
# One cell a line keeps the file short and its diffs readable.
sheets = out.pop("sheets")
lines = ["{"] + ['  "%s": %s,' % (k, json.dumps(v)) for k, v in out.items()] + ['  "sheets": [']
for n, sheet in enumerate(sheets):
    cells = sheet.pop("cells")
    lines.append("    {" + ", ".join('"%s": %s' % (k, json.dumps(v, ensure_ascii=False))
                                     for k, v in sheet.items()) + ', "cells": [')
    lines += ["      " + json.dumps(c, ensure_ascii=False) + ("," if i + 1 < len(cells) else "")
              for i, c in enumerate(cells)]
    lines.append("    ]}" + ("," if n + 1 < len(sheets) else ""))
lines += ["  ]", "}"]
sys.stdout.write("\n".join(lines) + "\n")
