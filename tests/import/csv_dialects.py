#!/usr/bin/env python3
"""Reads a table of CSV dialect cases with csv_probe and checks each against Python's own
readers on the same bytes: the csv module for the fields, pandas.read_csv for the numbers,
datetime for the dates and clevercsv's detector for the delimiter.
Usage: csv_dialects.py PROBE. Exits 77 (skipped) without pandas or clevercsv."""
import csv
import datetime
import io
import json
import os
import subprocess
import sys
import tempfile

try:
    import clevercsv
    import pandas
except ImportError as missing:
    print("skipped:", missing)
    sys.exit(77)

# name, bytes, delimiter, decimal separator
CASES = [
    ("comma and point", b"Date,Time,Gain\n2021-05-01,12:00:00,1.0234\n2021-05-02,13:30:00,0.9987\n", ",", "."),
    ("semicolon and comma", b"Date;Time;Gain\n2021-05-01;12:00:00;1,0234\n2021-05-02;13:30:00;0,9987\n", ";", ","),
    ("semicolon and point", b"a;b;c\n1.5;2.25;-3\n4;5.5;6e3\n", ";", "."),
    ("tab and comma", b"Date\tGain\n2021-05-01\t1,0234\n2021-05-02\t0,9987\n", "\t", ","),
    ("tab and point", b"x\ty\n1.25\t2\n3\t4.5\n", "\t", "."),
    ("quoted delimiters", b'name,note,value\n"Smith, J.","a;b",1.5\n"Doe, K.","c;d",2.5\n', ",", "."),
    ("doubled quotes", b'a,b\n"say ""hi""",1\n"""",2\n', ",", "."),
    ("line breaks in quotes", b'a,b\n"one\ntwo",1\n"three\r\nfour",2\n', ",", "."),
    ("CRLF", b"a,b\r\n1,2\r\n3,4\r\n", ",", "."),
    ("CR", b"a,b\r1,2\r3,4\r", ",", "."),
    ("no final line end", b"a;b\n1,5;2\n3;4,25", ";", ","),
    ("empty fields", b"a,b,c\n1,,3\n,,\n4,5,\n", ",", "."),
    ("blank line", b"a,b\n1,2\n\n3,4\n", ",", "."),
    ("UTF-8 BOM", "\ufeffName;Wert\nMünze;1,5\nÄra;2,5\n".encode("utf-8"), ";", ","),
    ("UTF-8", "Name,Value\nMünze,1.5\n€uro,2\n".encode("utf-8"), ",", "."),
    ("UTF-16 LE", "\ufeffDate\tGain\n2021-05-01\t1,5\nÄra\t2,5\n".encode("utf-16-le"), "\t", ","),
    ("UTF-16 BE", "\ufeffDate\tGain\r\n2021-05-01 12:30\t1.5\r\n".encode("utf-16-be"), "\t", "."),
    ("cp1252", "Name;Wert\nMünze;1,5\n€uro;2,5\n".encode("cp1252"), ";", ","),
    ("almost numbers", b"a,b,c\n1.2.3,1e,+-1\n0x10,inf,nan\n", ",", "."),
    ("date-times", b"a,b\n2021-05-01T12:00:00,2021-05-01 12:00\n2021-05-01 12:00:00.250,12:34\n", ",", "."),
    ("one column", b"Gain\n1.5\n2.5\n", ",", "."),
]


def decode(data):
    if data.startswith(b"\xff\xfe") or data.startswith(b"\xfe\xff"):
        return data.decode("utf-16"), "utf-16"
    try:
        return data.decode("utf-8-sig"), "utf-8-sig"
    except UnicodeDecodeError:
        return data.decode("cp1252"), "cp1252"


def serial(text):
    text = text.strip()
    if len(text) <= 12 and ":" in text and "-" not in text:
        value = datetime.datetime.strptime("1899-12-30 " + text,
                                           "%Y-%m-%d %H:%M:%S" if text.count(":") == 2 else "%Y-%m-%d %H:%M")
    else:
        value = datetime.datetime.fromisoformat(text)
    return (value - datetime.datetime(1899, 12, 30)) / datetime.timedelta(days=1)


def trimmed(rows):
    rows = [list(row) for row in rows]
    for row in rows:
        while row and row[-1] in ("", None):
            row.pop()
    while rows and not rows[-1]:
        rows.pop()
    return rows


def check(probe, name, data, delimiter, decimal, work):
    path = os.path.join(work, "case.csv")
    with open(path, "wb") as out:
        out.write(data)
    ours = json.loads(subprocess.run([probe, path], check=True, capture_output=True).stdout)
    problems = []
    if "error" in ours:
        return ["error: " + ours["error"]]
    if (ours["delimiter"], ours["decimal"]) != (delimiter, decimal):
        problems.append("dialect %r" % ((ours["delimiter"], ours["decimal"]),))
    text, encoding = decode(data)
    sniffed = clevercsv.Detector().detect(text)
    if sniffed is None or sniffed.delimiter != delimiter:
        if not (sniffed is None or sniffed.delimiter == "") or delimiter != ",":
            problems.append("clevercsv finds delimiter %r" % (sniffed and sniffed.delimiter))
    fields = trimmed(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter))
    cells = trimmed(ours["rows"])
    if len(fields) != len(cells):
        return problems + ["%d rows, csv module %d" % (len(cells), len(fields))]
    frame = pandas.read_csv(io.BytesIO(data), sep=delimiter, decimal=decimal, header=None,
                            encoding=encoding, skip_blank_lines=False, keep_default_na=False,
                            dtype=str)
    for r, (expected, got) in enumerate(zip(fields, cells)):
        if len(expected) != len(got):
            problems.append("row %d: %r, csv module %r" % (r, got, expected))
            continue
        for c, (field, cell) in enumerate(zip(expected, got)):
            if field.strip() == "":
                ok = cell is None or cell == field
            elif isinstance(cell, dict):
                ok = abs(cell["date"] - serial(field)) < 1e-9
            elif isinstance(cell, float) or isinstance(cell, int):
                # pandas' own number parser on the same field, with the same separator.
                try:
                    number = pandas.to_numeric(pandas.read_csv(
                        io.StringIO(field), header=None, decimal=decimal, sep="\x01").iloc[0, 0])
                    ok = float(number) == float(cell)
                except ValueError:
                    ok = False
            else:
                ok = cell == field
            if not ok:
                problems.append("row %d col %d: %r, csv module %r" % (r, c, cell, field))
    if frame.shape[0] < len(fields):
        problems.append("pandas reads %d rows" % frame.shape[0])
    return problems


def main():
    probe = sys.argv[1]
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, data, delimiter, decimal in CASES:
            problems = check(probe, name, data, delimiter, decimal, work)
            print("%-24s %s" % (name, "agrees" if not problems else "; ".join(problems)))
            failed += bool(problems)
    sys.exit(1 if failed else 0)


main()
