/*
 * Prints drift results as JSON, CSV or an aligned text table. Every printer takes its cells from
 * the stats helpers, matched by position: kColumns with seriesValues for a series, and
 * kStepColumns and kSegmentColumns with stepValues and segmentValues when steps are asked for.
 * JSON and CSV write each value through exactText, and the text table writes it through
 * roundedText. printStatsReport only dispatches on the format, and printJsonString is shared by
 * the JSON printers.
 */
#include "cli/StatsReport.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <span>
#include <string_view>

#include "common/TableBytes.h"
#include "report/StatsCells.h"

namespace varnello::cli {

namespace {

using namespace stats;

// --- JSON ------------------------------------------------------------------------------

void printJsonValue(const Value& value, std::ostream& out) {
    // An absent value becomes null. Text and dates are quoted and escaped, and any other kind is
    // written bare as its exact text.
    if (!present(value)) {
        out << "null";
    } else if (value.kind == Kind::Text || value.kind == Kind::Date) {
        printJsonString(exactText(value), out);
    } else {
        out << exactText(value);
    }
}

void printJsonObject(std::span<const Column> columns, const std::vector<Value>& values,
                     std::ostream& out) {
    // The brace is left open so that callers can add steps, segments or an event before writing
    // the closing '}'. values must hold at least as many entries as there are columns.
    out << '{';
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out << ", ";
        printJsonString(columns[i].key, out);
        out << ": ";
        printJsonValue(values[i], out);
    }
}

void printJson(const std::vector<SeriesDrift>& all, bool steps, std::ostream& out) {
    if (all.empty()) {
        out << "[]\n";
        return;
    }
    out << "[\n";
    for (size_t s = 0; s < all.size(); ++s) {
        const DriftAnalysis& analysis = all[s].analysis;
        out << "  ";
        printJsonObject(kColumns, seriesValues(all[s]), out);
        if (steps) {
            // The series object is still open here, so steps and segments join it as further keys.
            out << ",\n   \"steps\": [";
            for (size_t i = 0; i < analysis.steps.size(); ++i) {
                out << (i > 0 ? ",\n    " : "\n    ");
                printJsonObject(kStepColumns, stepValues(analysis.steps[i]), out);
                out << '}';
            }
            out << "],\n   \"segments\": [";
            for (size_t i = 0; i < analysis.segments.size(); ++i) {
                out << (i > 0 ? ",\n    " : "\n    ");
                const DriftSegment& segment = analysis.segments[i];
                // The last segment column is left out, and the event is written instead as a
                // nested object. That object holds the kind, turned from table bytes into UTF-8,
                // and the ISO date. A segment without an event gets no event key.
                printJsonObject(kSegmentColumns.first(kSegmentColumns.size() - 1),
                                segmentValues(analysis, segment), out);
                if (segment.event) {
                    out << R"(, "event": {"kind": )";
                    printJsonString(tableBytesToUtf8(segment.event->kind), out);
                    out << R"(, "date": )";
                    printJsonString(isoDate(segment.event->time), out);
                    out << '}';
                }
                out << '}';
            }
            out << ']';
        }
        // Closes the series object; every object but the last is followed by a comma.
        out << '}' << (s + 1 < all.size() ? ",\n" : "\n");
    }
    out << "]\n";
}

// --- CSV -------------------------------------------------------------------------------

void printCsvCell(const std::string& text, std::ostream& out) {
    // A cell is quoted only when it holds a comma, quote, CR or LF, with inner quotes doubled: a"b
    // becomes "a""b", while 12.5 stays as it is.
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out << text;
        return;
    }
    out << '"';
    for (const char c : text) {
        if (c == '"') out << '"';
        out << c;
    }
    out << '"';
}

void printCsv(const std::vector<SeriesDrift>& all, std::ostream& out) {
    for (size_t i = 0; i < kColumns.size(); ++i)
        out << (i > 0 ? "," : "") << kColumns[i].key;
    out << '\n';
    for (const SeriesDrift& series : all) {
        const std::vector<Value> values = seriesValues(series);
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0) out << ',';
            // An absent value leaves the cell empty, but the separating comma is still written so
            // the columns stay in line.
            if (present(values[i])) printCsvCell(exactText(values[i]), out);
        }
        out << '\n';
    }
}

// --- text ------------------------------------------------------------------------------

// The characters of UTF-8 text: its bytes less the continuation bytes.
size_t characterCount(std::string_view text) {
    // UTF-8 continuation bytes match 10xxxxxx and are not counted, so "µV" is three bytes (C2 B5
    // 56) but two characters.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Cells of one table, aligned: text and dates to the left, numbers to the right. Each
// column is as wide as its widest cell, measured as the cells come in.
class TextTable {
  public:
    // The heading row is row 0, so the column widths count the headings too.
    explicit TextTable(std::span<const Column> columns) {
        std::vector<std::string> heading;
        for (const Column& column : columns)
            heading.emplace_back(column.heading);
        addCells(std::move(heading));
    }

    void add(const std::vector<Value>& values) {
        std::vector<std::string> cells;
        for (const Value& value : values)
            cells.push_back(roundedText(value));
        // Alignment is fixed by the kinds in the first data row. With no data row, left_ stays
        // empty and printRow right-aligns everything.
        if (left_.empty()) {
            for (const Value& value : values)
                left_.push_back(value.kind == Kind::Text || value.kind == Kind::Date);
        }
        addCells(std::move(cells));
    }

    void printRow(size_t row, std::string_view indent, std::ostream& out) const {
        std::string line(indent);
        const std::vector<std::string>& cells = rows_[row];
        for (size_t c = 0; c < cells.size(); ++c) {
            // Widths are the maxima over all rows added so far, so the pad is never negative when
            // rows are printed after the last add. For example, a cell "12.3" in a column 7 wide
            // gets three spaces.
            const std::string pad(widths_[c] - characterCount(cells[c]), ' ');
            if (c > 0) line += "  ";
            line += (c < left_.size() && left_[c]) ? cells[c] + pad : pad + cells[c];
        }
        // Trailing spaces left by a left-aligned last cell or by empty cells are trimmed.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << '\n';
    }

    void print(std::string_view indent, std::ostream& out) const {
        for (size_t row = 0; row < rows_.size(); ++row)
            printRow(row, indent, out);
    }

  private:
    void addCells(std::vector<std::string> cells) {
        widths_.resize(std::max(widths_.size(), cells.size()), 0);
        for (size_t c = 0; c < cells.size(); ++c)
            widths_[c] = std::max(widths_[c], characterCount(cells[c]));
        rows_.push_back(std::move(cells));
    }

    std::vector<std::vector<std::string>> rows_;
    std::vector<size_t> widths_;
    std::vector<bool> left_;
};

void printText(const std::vector<SeriesDrift>& all, bool steps, std::ostream& out) {
    if (all.empty()) {
        out << "No calibration lies in the range.\n";
        return;
    }
    // All series rows are added before any is printed, so the main table's widths fit every row
    // even though per-series tables are printed in between. Row s + 1 is used because row 0 is the
    // heading.
    TextTable table(kColumns);
    for (const SeriesDrift& series : all)
        table.add(seriesValues(series));
    table.printRow(0, "", out);
    for (size_t s = 0; s < all.size(); ++s) {
        table.printRow(s + 1, "", out);
        if (!steps) continue;
        const DriftAnalysis& analysis = all[s].analysis;
        // The columns of the step and segment tables: without the last where no event is.
        const bool events = hasEvents(analysis);
        const auto shown = [events](std::span<const Column> all) {
            return all.first(all.size() - (events ? 0 : 1));
        };
        // Truncates the value vectors to the shown column count, so each row has one cell per
        // heading.
        const auto first = [](std::vector<Value> values, size_t count) {
            values.resize(count);
            return values;
        };
        // Steps get a "none" line when there are none, but the segment table is always printed,
        // heading included.
        if (analysis.steps.empty()) {
            out << "    steps: none\n";
        } else {
            out << "    steps:\n";
            TextTable stepTable(shown(kStepColumns));
            for (const DriftStep& step : analysis.steps)
                stepTable.add(first(stepValues(step), shown(kStepColumns).size()));
            stepTable.print("      ", out);
        }
        out << "    segments:\n";
        TextTable segmentTable(shown(kSegmentColumns));
        for (const DriftSegment& segment : analysis.segments)
            segmentTable.add(
                first(segmentValues(analysis, segment), shown(kSegmentColumns).size()));
        segmentTable.print("      ", out);
    }
}

}  // namespace

void printStatsReport(const std::vector<SeriesDrift>& series, StatsFormat format, bool steps,
                      std::ostream& out) {
    switch (format) {
        case StatsFormat::Json:
            printJson(series, steps, out);
            break;
        case StatsFormat::Csv:
            printCsv(series, out);
            break;
        case StatsFormat::Text:
            printText(series, steps, out);
            break;
    }
}

void printJsonString(std::string_view text, std::ostream& out) {
    out << '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out << "\\\"";
                break;
            case '\\':
                out << "\\\\";
                break;
            case '\n':
                out << "\\n";
                break;
            case '\r':
                out << "\\r";
                break;
            case '\t':
                out << "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out << escape;
                } else {
                    out << c;
                }
        }
    }
    out << '"';
}

}  // namespace varnello::cli
