"""Writes one gain log as .xlsx and as two .csv dialects, for the test that imports the same
log from every workbook format. Input: a JSON list of rows [day serial, hour, minute, second,
gain texts...]. Output: gains.xlsx, comma.csv (comma, decimal point), semicolon.csv (semicolon,
decimal comma) in the given folder."""
import datetime
import json
import sys

import openpyxl

rows = json.load(open(sys.argv[1]))
folder = sys.argv[2]
header = ["Date", "Time"] + ["Amp %d" % i for i in range(1, len(rows[0]) - 3)]
origin = datetime.date(1899, 12, 30)

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Gains"
sheet.append(header)
for r, row in enumerate(rows, start=2):
    day, hour, minute, second, *gains = row
    sheet.append([origin + datetime.timedelta(days=day), datetime.time(hour, minute, second)]
                 + [float(g) for g in gains])
    sheet.cell(r, 1).number_format = "dd/mm/yyyy"
    sheet.cell(r, 2).number_format = "hh:mm:ss"
book.save(folder + "/gains.xlsx")

for name, delimiter, decimal in (("comma", ",", "."), ("semicolon", ";", ",")):
    with open("%s/%s.csv" % (folder, name), "w", newline="") as out:
        out.write(delimiter.join(header) + "\r\n")
        for day, hour, minute, second, *gains in rows:
            date = (origin + datetime.timedelta(days=day)).isoformat()
            fields = [date, "%02d:%02d:%02d" % (hour, minute, second)]
            fields += [g.replace(".", decimal) for g in gains]
            out.write(delimiter.join(fields) + "\r\n")
