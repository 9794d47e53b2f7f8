#include "cli/StatsReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "common/DateTimeValue.h"
#include "common/TableBytes.h"

namespace varnello::cli {

namespace {

// How a value reads: the three machine formats keep every digit, the text table rounds.
enum class Kind {
    Text,     // a string
    Integer,  // a count or number
    Date,     // a date-time in days
    Gain,     // a gain, ten significant digits in the text table
    Ppm,      // a figure in ppm, three decimals in the text table
    Flag,     // true or false; "yes" or "no" in the text table
};

struct Value {
    Kind kind = Kind::Ppm;
    std::string text;              // Text
    int64_t integer = 0;           // Integer
    std::optional<double> number;  // Date, Gain, Ppm; absent: null

    static Value ofText(std::string text) { return {Kind::Text, std::move(text), 0, {}}; }
    static Value ofInteger(int64_t value) { return {Kind::Integer, {}, value, {}}; }
    static Value of(Kind kind, std::optional<double> number) { return {kind, {}, 0, number}; }
    static Value ofFlag(bool value) { return {Kind::Flag, {}, value ? 1 : 0, {}}; }
};

struct Column {
    const char* key;      // JSON key and CSV header
    const char* heading;  // text table heading
};

const Column kColumns[] = {
    {"instrument", "instrument"},
    {"amplifier", "amplifier"},
    {"n", "n"},
    {"first", "first"},
    {"last", "last"},
    {"mean", "mean"},
    {"sd_ppm", "sd ppm"},
    {"robust_sd_ppm", "robust sd ppm"},
    {"slope_ppm_per_year", "slope ppm/year"},
    {"slope_ci95_ppm_per_year", "ci95 ppm/year"},
    {"day_to_day_ppm", "day-to-day ppm"},
    {"max_jump_ppm", "max jump ppm"},
    {"outliers", "outliers"},
};

// The last column of a step, and of a segment in the text table, is there only where the
// series has a service event.
const Column kStepColumns[] = {
    {"date", "date"}, {"size_ppm", "size ppm"}, {"explained", "explained"}};

const Column kSegmentColumns[] = {
    {"from", "from"},   {"to", "to"},         {"n", "n"},
    {"mean", "mean"},   {"sd_ppm", "sd ppm"}, {"slope_ppm_per_year", "slope ppm/year"},
    {"event", "event"},
};

bool hasEvents(const DriftAnalysis& analysis) {
    return std::any_of(analysis.segments.begin(), analysis.segments.end(),
                       [](const DriftSegment& s) { return s.event.has_value(); });
}

// The values of a series in the order of kColumns.
std::vector<Value> seriesValues(const SeriesDrift& series) {
    const SeriesFigures& f = series.analysis.figures;
    return {
        Value::ofText(tableBytesToUtf8(series.instrument)),
        Value::ofInteger(series.amplifier),
        Value::ofInteger(static_cast<int64_t>(f.n)),
        Value::of(Kind::Date, f.first),
        Value::of(Kind::Date, f.last),
        Value::of(Kind::Gain, f.mean),
        Value::of(Kind::Ppm, f.sdPpm),
        Value::of(Kind::Ppm, f.robustSdPpm),
        Value::of(Kind::Ppm, f.slopePpmPerYear),
        Value::of(Kind::Ppm, f.slopeCi95PpmPerYear),
        Value::of(Kind::Ppm, f.dayToDayPpm),
        Value::of(Kind::Ppm, f.maxJumpPpm),
        Value::ofInteger(static_cast<int64_t>(series.analysis.outliers)),
    };
}

std::vector<Value> stepValues(const DriftStep& step) {
    return {Value::of(Kind::Date, step.time), Value::of(Kind::Ppm, step.sizePpm),
            Value::ofFlag(step.explained)};
}

std::string isoDate(double days) {
    return formatIsoMilliseconds(toMilliseconds(days));
}

// A segment runs from the date of its first point to that of its last.
std::vector<Value> segmentValues(const DriftAnalysis& analysis, const DriftSegment& segment) {
    const SeriesFigures& f = segment.figures;
    double from = f.first;
    double to = f.last;
    if (segment.begin < segment.end && segment.end <= analysis.points.size()) {
        from = analysis.points[segment.begin].time;
        to = analysis.points[segment.end - 1].time;
    }
    return {
        Value::of(Kind::Date, from),
        Value::of(Kind::Date, to),
        Value::ofInteger(static_cast<int64_t>(f.n)),
        Value::of(Kind::Gain, f.mean),
        Value::of(Kind::Ppm, f.sdPpm),
        Value::of(Kind::Ppm, f.slopePpmPerYear),
        Value::ofText(segment.event ? segment.event->kind + " " + isoDate(segment.event->time)
                                    : "-"),
    };
}

std::string roundTripNumber(double value) {
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

std::string fixedNumber(double value, int decimals) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// A figure that is absent, or not finite (which JSON cannot hold), has no text.
bool present(const Value& value) {
    switch (value.kind) {
        case Kind::Text:
        case Kind::Integer:
        case Kind::Flag:
            return true;
        default:
            return value.number && std::isfinite(*value.number);
    }
}

// The text of a present value in JSON and CSV.
std::string exactText(const Value& value) {
    switch (value.kind) {
        case Kind::Text:
            return value.text;
        case Kind::Integer:
            return std::to_string(value.integer);
        case Kind::Flag:
            return value.integer != 0 ? "true" : "false";
        case Kind::Date:
            return isoDate(*value.number);
        default:
            return roundTripNumber(*value.number);
    }
}

// The text of a value in the text table.
std::string roundedText(const Value& value) {
    if (!present(value)) return "-";
    switch (value.kind) {
        case Kind::Gain: {
            char buffer[32];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value.number,
                                              std::chars_format::general, 10);
            return std::string(buffer, result.ptr);
        }
        case Kind::Ppm:
            return fixedNumber(*value.number, 3);
        case Kind::Flag:
            return value.integer != 0 ? "yes" : "no";
        default:
            return exactText(value);
    }
}

// --- JSON ------------------------------------------------------------------------------

void printJsonValue(const Value& value, std::ostream& out) {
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
                printJsonObject(std::span(kSegmentColumns).first(std::size(kSegmentColumns) - 1),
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
        out << '}' << (s + 1 < all.size() ? ",\n" : "\n");
    }
    out << "]\n";
}

// --- CSV -------------------------------------------------------------------------------

void printCsvCell(const std::string& text, std::ostream& out) {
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
    for (size_t i = 0; i < std::size(kColumns); ++i)
        out << (i > 0 ? "," : "") << kColumns[i].key;
    out << '\n';
    for (const SeriesDrift& series : all) {
        const std::vector<Value> values = seriesValues(series);
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0) out << ',';
            if (present(values[i])) printCsvCell(exactText(values[i]), out);
        }
        out << '\n';
    }
}

// --- text ------------------------------------------------------------------------------

// The characters of UTF-8 text: its bytes less the continuation bytes.
size_t characterCount(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Cells of one table, aligned: text and dates to the left, numbers to the right. Each
// column is as wide as its widest cell, measured as the cells come in.
class TextTable {
  public:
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
            const std::string pad(widths_[c] - characterCount(cells[c]), ' ');
            if (c > 0) line += "  ";
            line += (c < left_.size() && left_[c]) ? cells[c] + pad : pad + cells[c];
        }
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
        const auto first = [](std::vector<Value> values, size_t count) {
            values.resize(count);
            return values;
        };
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
