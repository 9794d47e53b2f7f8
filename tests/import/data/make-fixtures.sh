#!/usr/bin/env bash
# Writes the workbook fixtures of this folder from gains.gnumeric with gnumeric's ssconvert
# (Debian package gnumeric), as Excel 97 (BIFF8) and Excel 95 (BIFF7), and what the
# independent reader xlrd (Debian package python3-xlrd) finds in them, in the layout of the
# outside corpus's expected-values files.
set -euo pipefail
cd "$(dirname "$0")"
ssconvert -T Gnumeric_Excel:excel_biff8 gains.gnumeric gains-biff8.xls
ssconvert -T Gnumeric_Excel:excel_biff7 gains.gnumeric gains-biff7.xls
for f in gains-biff8 gains-biff7; do
  /usr/bin/python3 expected-values.py "$f.xls" > "$f.expected.json"
done
