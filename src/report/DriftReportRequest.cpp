/*
 * Builds the request for a drift report. The series are analysed over the chosen range. The
 * heading's instrument line and the period's ends come from the choice where it gives them, and
 * otherwise from the analysed series.
 */
#include "report/DriftReportRequest.h"

#include <algorithm>

#include "common/TableBytes.h"
#include "report/StatsCells.h"

namespace varnello {

namespace {

// The date of a date-time in days, or "-" for none.
std::string dateOf(double days) {
    // Infinite days stand for no calibration. With no series the bounds stay at ±HUGE_VAL and both
    // ends read "-". Otherwise the first ten characters of the ISO text form the date.
    return std::isfinite(days) ? stats::isoDate(days).substr(0, 10) : "-";
}

std::string instrumentLine(const DriftReportChoice& choice,
                           const std::vector<SeriesDrift>& series) {
    if (choice.instrument) return tableBytesToUtf8(*choice.instrument);
    // Each name is kept once, in first-seen order, and is converted to UTF-8 only when joined, for
    // example "A, B".
    std::vector<std::string> names;
    for (const SeriesDrift& s : series) {
        if (std::find(names.begin(), names.end(), s.instrument) == names.end())
            names.push_back(s.instrument);
    }
    if (names.empty()) return "-";
    std::string line;
    for (const std::string& name : names)
        line += (line.empty() ? "" : ", ") + tableBytesToUtf8(name);
    return line;
}

}  // namespace

DriftReportRequest makeDriftReport(const std::vector<GainSeries>& series,
                                   const DriftReportChoice& choice, const DriftSettings& settings,
                                   const ControlLimits& limits, bool withEvents) {
    DriftReportRequest report;
    report.series = analyseSeries(series, choice.range, settings);
    report.instrument = instrumentLine(choice, report.series);
    // Start from the widest possible bounds so that any series narrows them to the earliest first
    // and latest last calibration.
    double first = HUGE_VAL, last = -HUGE_VAL;
    for (const SeriesDrift& s : report.series) {
        first = std::min(first, s.analysis.figures.first);
        last = std::max(last, s.analysis.figures.last);
    }
    report.from = choice.fromText.empty() ? dateOf(first) : choice.fromText;
    report.to = choice.toText.empty() ? dateOf(last) : choice.toText;
    // The day bounds are set only for a chosen range. Otherwise the ±HUGE_VAL defaults admit every
    // event.
    if (choice.range) {
        report.periodStart = choice.range->first;
        report.periodEnd = choice.range->second;
    }
    report.limits = limits;
    report.withEvents = withEvents;
    return report;
}

}  // namespace varnello
