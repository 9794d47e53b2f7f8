#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/ControlLimits.h"
#include "analysis/DriftAnalysis.h"

// The cells of the drift figures as the stats command and the drift report show them: one
// list of values per series, step and segment, and the two ways a value reads.
namespace varnello::stats {

// How a value reads: the machine formats keep every digit, the text for people rounds.
enum class Kind {
    Text,     // a string
    Integer,  // a count or number
    Date,     // a date-time in days
    Gain,     // a gain, ten significant digits as rounded text
    Ppm,      // a figure in ppm, three decimals as rounded text
    Flag,     // true or false; "yes" or "no" as rounded text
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
    const char* heading;  // heading of a table for people
};

// The figures of a series.
extern const std::span<const Column> kColumns;
// The columns of a step, and of a segment: the last is there only where the series has a
// service event (a segment's event stands apart in JSON).
extern const std::span<const Column> kStepColumns;
extern const std::span<const Column> kSegmentColumns;

// Whether a service event starts one of the series' segments.
bool hasEvents(const DriftAnalysis& analysis);

// The values of a series, a step and a segment in the order of their columns. A segment runs
// from the date of its first point to that of its last.
std::vector<Value> seriesValues(const SeriesDrift& series);
std::vector<Value> stepValues(const DriftStep& step);
std::vector<Value> segmentValues(const DriftAnalysis& analysis, const DriftSegment& segment);

// The number of steps, with "(M unexplained)" where the series has a service event.
std::string stepsText(const DriftAnalysis& analysis);

// The name of a control-limit verdict: "Within", "Warning", "Action"; empty for none.
std::string verdictText(Verdict verdict);

// A date-time in days as ISO 8601 to the millisecond.
std::string isoDate(double days);

// A figure that is absent, or not finite (which JSON cannot hold), has no text.
bool present(const Value& value);
// The text of a present value in JSON and CSV: every digit (17 significant).
std::string exactText(const Value& value);
// The text of a value for people: gains to ten significant digits, ppm to three decimals,
// "yes" or "no", "-" for an absent figure.
std::string roundedText(const Value& value);

}  // namespace varnello::stats
