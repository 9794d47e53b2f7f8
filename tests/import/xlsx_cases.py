"""Writes the .xlsx workbooks of the reader's tests into a folder, with expected.json: every cell
of every worksheet as openpyxl reads it (cached values of formulas), and the damaged archives.

Most workbooks are put together part by part, so that they hold what other writers write:
formula results, inline and rich-text strings, phonetic runs, cells and rows without
references, sheets listed in another order than their parts. One is written by openpyxl itself.
Usage: xlsx_cases.py FOLDER
       xlsx_cases.py --seeds FOLDER   (the hostile workbooks alone, small: fuzz/corpus/fuzz_xlsx)
"""
import datetime
import json
import os
import random
import struct
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import to_excel
from openpyxl.worksheet._reader import WorkSheetParser

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"

STYLES = """<styleSheet xmlns="%s"><numFmts count="2">
<numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm"/><numFmt numFmtId="165" formatCode="0.000"/>
</numFmts><cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="14"/>
<xf numFmtId="165"/></cellXfs></styleSheet>""" % MAIN

SHARED = """<sst xmlns="%s">
<si><t>plain</t></si>
<si><r><rPr><b/></rPr><t>Bold</t></r><r><t xml:space="preserve"> and plain</t></r></si>
<si><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh><phoneticPr fontId="1"/></si>
<si><t xml:space="preserve">  padded  </t></si>
<si><t>x&amp;y &lt;z&gt;</t></si>
</sst>""" % MAIN

FIRST = """
<row r="1"><c r="A1"><v>42</v></c><c r="B1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c>
<c r="D1" t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r></is></c>
<c r="E1" t="b"><v>1</v></c><c r="F1" t="e"><v>#DIV/0!</v></c></row>
<row r="2"><c><v>1.5</v></c><c t="str"><f>"text"&amp;" result"</f><v>text result</v></c>
<c t="b"><f>1&gt;2</f><v>0</v></c><c t="e"><f>NA()</f><v>#N/A</v></c><c><f>1+1</f><v>2</v></c>
<c s="1"/><c><v>7</v></c></row>
<row><c><v>-3</v></c><c t="e"><v>#NAME?</v></c><c t="e"><v>#REF!</v></c><c t="e"><v>#NUM!</v></c>
<c t="e"><v>#VALUE!</v></c><c t="e"><v>#NULL!</v></c></row>
<row r="10"><c r="A10" s="1"><v>45352.520833333336</v></c><c r="C10" s="2"><v>45352</v></c>
<c r="D10" s="3"><v>3.14159</v></c><c r="AA10" t="s"><v>2</v></c><c r="AB10" t="s"><v>3</v></c>
<c r="AC10" t="s"><v>4</v></c><c r="AD10" t="str"><v></v></c></row>
<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>
"""

SECOND = """<row r="1"><c r="A1"><v>1E-3</v></c><c r="B1"><v>123456789012345</v></c></row>
<row r="3"><c r="B3" t="inlineStr"><is><t>third</t></is></c></row>"""


def sheet_xml(rows):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="%s">'
            '<dimension ref="A1"/><sheetData>%s</sheetData></worksheet>' % (MAIN, rows))


def package(path, sheets, shared=SHARED, styles=STYLES, date1904=False, parts=None,
            rels_extra=""):
    """sheets: (name, part under xl/, rows XML or None for a missing part, state)."""
    types = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>')
    for _, part, _, _ in sheets:
        types += ('<Override PartName="/xl/%s" ContentType="application/vnd.openxmlformats-'
                  'officedocument.spreadsheetml.worksheet+xml"/>' % part)
    types += ('<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
              '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
              '</Types>')
    sheet_list = "".join('<sheet name="%s" sheetId="%d" %s r:id="rId%d"/>'
                         % (name, i + 1, 'state="%s"' % state if state else "", i + 1)
                         for i, (name, _, _, state) in enumerate(sheets))
    workbook = ('<workbook xmlns="%s" xmlns:r="%s"><workbookPr%s/><sheets>%s</sheets></workbook>'
                % (MAIN, REL, ' date1904="1"' if date1904 else "", sheet_list))
    rels = "".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="%s"/>'
                   % (i + 1, REL, part) for i, (_, part, _, _) in enumerate(sheets))
    rels += ('<Relationship Id="rS" Type="%s/styles" Target="styles.xml"/>'
             '<Relationship Id="rT" Type="%s/sharedStrings" Target="/xl/sharedStrings.xml"/>'
             % (REL, REL)) + rels_extra
    files = {
        "[Content_Types].xml": types,
        "_rels/.rels": '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
                       'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL),
        "xl/workbook.xml": workbook,
        "xl/_rels/workbook.xml.rels": '<Relationships xmlns="%s">%s</Relationships>' % (PKG, rels),
        "xl/styles.xml": styles,
        "xl/sharedStrings.xml": shared,
    }
    for _, part, rows, _ in sheets:
        if rows is not None:
            files["xl/" + part] = sheet_xml(rows)
    files.update(parts or {})
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in files.items():
            if text is not None:
                z.writestr(name, text)


def damage_entry(path, name, how):
    """Damages one deflated entry in place: "crc" changes the CRC-32 the archive gives for it
    (in its local header and in the central directory), "deflate" makes its first compressed
    block one of the reserved block type."""
    data = bytearray(open(path, "rb").read())
    info = zipfile.ZipFile(path).getinfo(name)
    local = info.header_offset
    if how == "crc":
        central = data.index(b"PK\x01\x02")
        while data[central + 46:central + 46 + len(name)] != name.encode():
            central = data.index(b"PK\x01\x02", central + 4)
        for at in (local + 14, central + 16):
            data[at:at + 4] = struct.pack("<I", info.CRC ^ 0xFFFFFFFF)
    else:
        name_length, extra_length = struct.unpack("<HH", data[local + 26:local + 30])
        data[local + 30 + name_length + extra_length] = 0x07
    open(path, "wb").write(data)


def declare_size(path, name, size):
    """Makes the archive declare `size` unpacked bytes for one entry, in its local header and in
    the central directory; the data stay as they are."""
    data = bytearray(open(path, "rb").read())
    info = zipfile.ZipFile(path).getinfo(name)
    central = data.index(b"PK\x01\x02")
    while data[central + 46:central + 46 + len(name)] != name.encode():
        central = data.index(b"PK\x01\x02", central + 4)
    for at in (info.header_offset + 22, central + 24):
        data[at:at + 4] = struct.pack("<I", size)
    open(path, "wb").write(data)


def hostile(folder, filler_bytes, empty_items):
    """Workbooks that would hold or cost far more than they weigh. The unended ones leave a
    comment, CDATA section, processing instruction, row end tag or tag name open over
    filler_bytes of random hex digits (which unpack in small pieces), so that the sheet's end
    is searched for again and again as it unpacks. empty-items.xlsx has empty_items shared
    strings of five bytes each, every one a node once parsed."""
    def path(name):
        return os.path.join(folder, name)

    # Inline and shared texts of 32,000 letters: a few kilobytes packed, 4.5 MB unpacked.
    letters = "t" * 32000
    package(path("text-bomb.xlsx"), [("S", "worksheets/sheet1.xml", "".join(
        '<row r="%d"><c r="A%d" t="inlineStr"><is><t>%s</t></is></c></row>' % (r, r, letters)
        for r in range(1, 141)), None)])
    package(path("shared-text-bomb.xlsx"),
            [("S", "worksheets/sheet1.xml", '<row r="1"><c r="A1" t="s"><v>0</v></c></row>',
              None)],
            shared='<sst xmlns="%s">%s</sst>' % (MAIN, "<si><t>%s</t></si>" % letters * 140))
    one = [("S", "worksheets/sheet1.xml", '<row r="1"><c r="A1"><v>1</v></c></row>', None)]
    package(path("empty-items.xlsx"), one,
            shared='<sst xmlns="%s">%s</sst>' % (MAIN, "<si/>" * empty_items))
    package(path("declares-2gb.xlsx"), one)
    declare_size(path("declares-2gb.xlsx"), "xl/worksheets/sheet1.xml", 2 << 30)
    package(path("many-sheets.xlsx"), [("S%d" % i, "worksheets/sheet1.xml",
                                        '<row r="1"><c r="A1"><v>1</v></c></row>', None)
                                       for i in range(1, 4098)])
    thousand = "".join('<row r="%d">%s</row>' % (r, "".join(
        '<c r="%s%d"><v>%d.25</v></c>' % (col, r, r) for col in "ABCDEFGHIJ"))
        for r in range(1, 101))
    package(path("one-part-many-sheets.xlsx"),
            [("S%d" % i, "worksheets/sheet1.xml", thousand, None) for i in range(1, 65)])
    # A cell in the last row of each of 33 sheets: 33 row indexes of 1,048,576 rows.
    package(path("far-rows.xlsx"),
            [("S%d" % i, "worksheets/sheet%d.xml" % i,
              '<row r="1048576"><c r="A1048576"><v>1</v></c></row>', None)
             for i in range(1, 34)])
    hexes = random.Random(7).randbytes(filler_bytes // 2).hex()
    # Row end tags in the comment, where a search for the last one finds them.
    ended = "".join(hexes[i:i + 4096] + "</row>" for i in range(0, len(hexes), 4096))
    first = '<row r="1"><c r="A1"><v>1</v></c></row>'
    for name, rows in (
            ("unended-comment.xlsx", first + "<!-- " + ended),
            ("unended-cdata.xlsx",
             first + '<row r="2"><c r="A2" t="inlineStr"><is><t><![CDATA[' + hexes),
            ("unended-instruction.xlsx", first + "<?note " + hexes),
            ("unended-row-end.xlsx", first + '<row r="2"><c r="A2"><v>2</v></c></row ' + hexes),
            ("unended-name.xlsx", first + "<x" + hexes)):
        package(path(name), [("S", "worksheets/sheet1.xml", rows, None)])


def cells_as_read(path):
    """Every cell of every worksheet as openpyxl reads it, in the order of the workbook."""
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    sheets = []
    for ws in wb.worksheets:
        parser = WorkSheetParser(ws._get_source(), ws._shared_strings, data_only=True,
                                 epoch=wb.epoch, date_formats=wb._date_formats)
        cells = []
        for _, row in parser.parse():
            for c in row:
                value, kind = c["value"], c["data_type"]
                if value is None:
                    continue
                if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
                    value, kind = to_excel(value, wb.epoch), "d"
                elif kind == "b":
                    value = bool(value)
                cells.append([c["row"], c["column"], kind, value])
        sheets.append({"name": ws.title, "state": ws.sheet_state, "cells": cells})
    return {"date1904": wb.epoch.year == 1904, "sheets": sheets}


def main(folder):
    os.makedirs(folder, exist_ok=True)
    good = {}
    path = os.path.join(folder, "mixed.xlsx")
    package(path, [("Second", "worksheets/sheet2.xml", SECOND, None),
                   ("First", "worksheets/sheet1.xml", FIRST, None),
                   ("Hidden", "worksheets/sheet3.xml", '<row r="1"><c r="A1"><v>5</v></c></row>',
                    "hidden")])
    good["mixed.xlsx"] = cells_as_read(path)

    path = os.path.join(folder, "dates1904.xlsx")
    package(path, [("Dates", "worksheets/sheet1.xml",
                    '<row r="1"><c r="A1" s="1"><v>0</v></c><c r="B1" s="1"><v>366.75</v></c>'
                    '</row>', None)], date1904=True)
    good["dates1904.xlsx"] = cells_as_read(path)

    # Dates written as ISO 8601 text (t="d"), in both date systems.
    iso = ('<row r="1"><c r="A1" t="d" s="1"><v>2024-01-08T09:00:00</v></c>'
           '<c r="B1" t="d" s="1"><v>2024-01-08</v></c>'
           '<c r="C1" t="d" s="1"><v>2002-03-03T14:04:00.125Z</v></c>'
           '<c r="D1" t="d" s="1"><v>12:30:00</v></c></row>')
    for name, date1904 in (("isodates.xlsx", False), ("isodates1904.xlsx", True)):
        path = os.path.join(folder, name)
        package(path, [("Iso", "worksheets/sheet1.xml", iso, None)], date1904=date1904)
        good[name] = cells_as_read(path)

    # Rows cut into runs where comments and CDATA sections hold row end tags, over more than
    # one unpacked piece; a second sheet in a prefixed namespace, its end tags spaced.
    marked = "".join(
        '<row r="%d"><c r="A%d"><v>%d</v></c><!-- </row> %s --><c r="B%d" t="inlineStr"><is>'
        '<t><![CDATA[a</row>%d%s]]></t></is></c><?note </row> %s?></row>'
        % (r, r, r, "y" * (r % 97), r, r, "z" * (r % 89), "w" * (r % 83)) for r in range(1, 2001))
    prefixed = ('<x:worksheet xmlns:x="%s"><x:sheetData>%s</x:sheetData ></x:worksheet>' % (MAIN, "".join(
        '<x:row r="%d"><x:c r="A%d"><x:v>%d.5</x:v></x:c><!-- </x:row> %s --></x:row%s>'
        % (r, r, r, "v" * (r % 79), " " * (r % 2)) for r in range(1, 3001))))
    path = os.path.join(folder, "markup.xlsx")
    package(path, [("Marked", "worksheets/sheet1.xml", marked, None),
                   ("Prefixed", "worksheets/sheet2.xml", "", None)],
            parts={"xl/worksheets/sheet2.xml": prefixed})
    good["markup.xlsx"] = cells_as_read(path)

    path = os.path.join(folder, "written.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Gains"
    ws.append(["Date", "Time", "Amp 1", "Flag"])
    ws.append([datetime.datetime(2002, 2, 19, 6, 30), datetime.time(12, 34, 56), 1.000123, True])
    ws["B2"].number_format = "hh:mm:ss"
    ws.append([datetime.date(2002, 2, 20), None, 0.99987, False])
    wb.create_sheet("Empty")
    wb.save(path)
    good["written.xlsx"] = cells_as_read(path)

    # Damaged or hostile archives, each refused with its own reason.
    sheet1 = [("S", "worksheets/sheet1.xml", '<row r="1"><c r="A1"><v>1</v></c></row>', None)]
    with open(os.path.join(folder, "not-a-zip.xlsx"), "w") as f:
        f.write("Date,Time\n1,2\n")
    with zipfile.ZipFile(os.path.join(folder, "no-workbook.xlsx"), "w") as z:
        z.writestr("hello.txt", "hello")
    package(os.path.join(folder, "missing-sheet.xlsx"),
            [("S", "worksheets/sheet1.xml", None, None)])
    package(os.path.join(folder, "broken-sheet.xml.xlsx"),
            [("S", "worksheets/sheet1.xml", '<row r="1"><c r="A1"><v>1</v></row>', None)])
    package(os.path.join(folder, "broken-workbook.xlsx"), sheet1,
            parts={"xl/workbook.xml": "<workbook><sheets>"})
    package(os.path.join(folder, "bomb.xlsx"), sheet1,
            parts={"xl/styles.xml": STYLES + " " * (4 << 20)})
    package(os.path.join(folder, "long-string.xlsx"), sheet1,
            shared='<sst xmlns="%s"><si><t>%s</t></si></sst>' % (MAIN, "é" * 32768))
    package(os.path.join(folder, "outside.xlsx"), [("S", "../../../etc/passwd", None, None)])
    package(os.path.join(folder, "beyond.xlsx"),
            [("S", "worksheets/sheet1.xml", '<row r="1"><c r="XFE1"><v>1</v></c></row>', None)])
    package(os.path.join(folder, "no-string.xlsx"),
            [("S", "worksheets/sheet1.xml", '<row r="1"><c r="A1" t="s"><v>5</v></c></row>',
              None)])
    # Characters XML cannot carry, escaped as _xHHHH_ (openpyxl leaves these as they are).
    package(os.path.join(folder, "escapes.xlsx"),
            [("S", "worksheets/sheet1.xml", '<row r="1"><c r="A1" t="s"><v>0</v></c></row>', None)],
            shared='<sst xmlns="%s"><si><t>a_x000D_b_x005F_x0041_</t></si></sst>' % MAIN)
    rows = "".join('<row r="%d">%s</row>' % (r, "".join(
        '<c r="%s%d" t="s"><v>0</v></c>' % (col, r) for col in "ABCDEFGHIJ")) for r in range(1, 501))
    package(os.path.join(folder, "one-string-many-cells.xlsx"),
            [("S", "worksheets/sheet1.xml", rows, None)],
            shared='<sst xmlns="%s"><si><t>%s</t></si></sst>' % (MAIN, "g" * 32767))
    for how in ("crc", "deflate"):
        path = os.path.join(folder, "bad-%s.xlsx" % how)
        package(path, sheet1)
        damage_entry(path, "xl/worksheets/sheet1.xml", how)
    hostile(folder, 3 << 20, 1 << 22)
    with open(os.path.join(folder, "expected.json"), "w") as f:
        json.dump(good, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    if sys.argv[1] == "--seeds":
        os.makedirs(sys.argv[2], exist_ok=True)
        hostile(sys.argv[2], 32 << 10, 1 << 19)
    else:
        main(sys.argv[1])
