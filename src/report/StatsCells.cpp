/*
 * Turns drift analyses into table cells for reports. Fixed column lists give each cell a key and a
 * heading, and the value builders return one typed Value per column in the same order. A value is
 * then shown either exactly, as a round-trip number or a full ISO date-time, or rounded for
 * reading, with "-" for a missing number.
 */
#include "report/StatsCells.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/DateTimeValue.h"
#include "common/TableBytes.h"

namespace varnello::stats {

namespace {

// Each entry pairs a key with the heading shown. seriesValues must return its thirteen values in
// this order.
const Column kSeriesColumnList[] = {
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

// Matches the three values of stepValues, in order.
const Column kStepColumnList[] = {
    {"date", "date"}, {"size_ppm", "size ppm"}, {"explained", "explained"}};

// Matches the seven values of segmentValues, in order.
const Column kSegmentColumnList[] = {
    {"from", "from"},   {"to", "to"},         {"n", "n"},
    {"mean", "mean"},   {"sd_ppm", "sd ppm"}, {"slope_ppm_per_year", "slope ppm/year"},
    {"event", "event"},
};

std::string roundTripNumber(double value) {
    char buffer[32];
    // Seventeen significant digits are enough for every double to read back as the same value.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

std::string fixedNumber(double value, int decimals) {
    // Fixed notation of a large double needs hundreds of digits. For example, 1e300 has 301 digits
    // before the point plus three decimals, which fits in 400.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

}  // namespace

const std::span<const Column> kColumns = kSeriesColumnList;
const std::span<const Column> kStepColumns = kStepColumnList;
const std::span<const Column> kSegmentColumns = kSegmentColumnList;

bool hasEvents(const DriftAnalysis& analysis) {
    return std::any_of(analysis.segments.begin(), analysis.segments.end(),
                       [](const DriftSegment& s) { return s.event.has_value(); });
}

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

std::string stepsText(const DriftAnalysis& analysis) {
    const size_t count = analysis.steps.size();
    // With no event in the analysis, or with no steps, only the count is shown. Otherwise the text
    // reads like "4 (1 unexplained)".
    if (!hasEvents(analysis) || count == 0) return std::to_string(count);
    const auto unexplained = std::count_if(analysis.steps.begin(), analysis.steps.end(),
                                           [](const DriftStep& s) { return !s.explained; });
    return std::to_string(count) + " (" + std::to_string(unexplained) + " unexplained)";
}

std::string verdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::Within:
            return "Within";
        case Verdict::Warning:
            return "Warning";
        case Verdict::Action:
            return "Action";
        // Any other verdict gives an empty text.
        default:
            return {};
    }
}

std::string isoDate(double days) {
    return formatIsoMilliseconds(toMilliseconds(days));
}

std::vector<Value> segmentValues(const DriftAnalysis& analysis, const DriftSegment& segment) {
    const SeriesFigures& f = segment.figures;
    double from = f.first;
    double to = f.last;
    // The dates come from the first and last point of the segment's index range when that range is
    // non-empty and lies within the points. Otherwise the segment's own figures supply them.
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

// Text, integer and flag cells always count as present. Number kinds need a finite value.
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

// Flags read "true" or "false" here, and dates keep their full millisecond ISO text.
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

// Gains keep ten significant digits, and ppm values keep three decimals, so 12.5 shows as
// "12.500". Flags show "yes" or "no", and dates, texts and integers fall through to exactText.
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

}  // namespace varnello::stats
