#include "analysis/DriftAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "analysis/AnalysisMath.h"
#include "analysis/StepSearch.h"

namespace varnello {

namespace {

// Flags the points of one segment whose residual r from the least-squares line of the
// segment's kept points lies more than k * spread from the median r of the kept points,
// spread = 1.4826 * their median |r - median r|; none when the spread is 0 (or rounding). The line
// of the kept points does not lean towards an outlier, so even a short segment shows it.
void flagOutliers(const std::vector<GainPoint>& points, const std::vector<bool>& leftOut,
                  std::size_t begin, std::size_t end, double k, std::vector<bool>& outlier) {
    std::vector<GainPoint> kept;
    for (std::size_t i = begin; i < end; ++i)
        if (!leftOut[i]) kept.push_back(points[i]);
    if (kept.empty()) return;
    const analysis::LineFit line = analysis::fitLine(kept);
    std::vector<double> keptResiduals(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        keptResiduals[i] = kept[i].gain - line.at(kept[i].time);
    const double median = analysis::medianInPlace(keptResiduals);
    for (double& r : keptResiduals)
        r = std::abs(r - median);
    const double spread = 1.4826 * analysis::medianInPlace(keptResiduals);
    if (!(spread > analysis::roundingLevel(kept))) return;
    const double limit = k * spread;
    for (std::size_t i = begin; i < end; ++i) {
        const double r = points[i].gain - line.at(points[i].time);
        if (std::abs(r - median) > limit) outlier[i] = true;
    }
}

// The segment boundaries of a sorted series: 0, the events' and the steps' points, n.
struct Boundaries {
    std::vector<std::size_t> bounds;
    std::vector<std::optional<ServiceMark>> events;  // per segment: the event that starts it
    std::vector<bool> explained;                     // per segment: its event is a step
    std::vector<bool> leftOut;                       // per point: left out of the search
};

Boundaries boundaries(const std::vector<GainPoint>& all, const DriftSettings& settings,
                      std::span<const ServiceMark> events) {
    const std::size_t n = all.size();
    // The first point at or after each event; the earliest event wins a shared point.
    std::vector<std::pair<std::size_t, const ServiceMark*>> pieces;
    for (const ServiceMark& event : events) {
        const auto at =
            std::lower_bound(all.begin(), all.end(), event.time,
                             [](const GainPoint& p, double time) { return p.time < time; });
        const auto b = static_cast<std::size_t>(at - all.begin());
        if (b > 0 && b < n) pieces.emplace_back(b, &event);
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
        return a.first < b.first || (a.first == b.first && a.second->time < b.second->time);
    });
    pieces.erase(std::unique(pieces.begin(), pieces.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 pieces.end());

    Boundaries result;
    if (pieces.empty()) {
        analysis::StepSearch search =
            analysis::searchSteps(all, settings.outlierK, settings.minimumSegment);
        result.leftOut = std::move(search.leftOut);
        result.bounds.push_back(0);
        result.bounds.insert(result.bounds.end(), search.steps.begin(), search.steps.end());
        result.bounds.push_back(n);
        result.events.resize(result.bounds.size() - 1);
        result.explained.resize(result.bounds.size() - 1);
        return result;
    }

    const analysis::StepSearch whole =
        analysis::searchSteps(all, settings.outlierK, settings.minimumSegment);
    const std::vector<std::size_t>& wholeSteps = whole.steps;
    const auto nearStep = [&](std::size_t b) {
        const auto after = std::lower_bound(wholeSteps.begin(), wholeSteps.end(), b - 1);
        return after != wholeSteps.end() && *after <= b + 1;
    };
    result.leftOut.reserve(n);
    std::size_t begin = 0;
    for (std::size_t p = 0; p <= pieces.size(); ++p) {
        const std::size_t end = p < pieces.size() ? pieces[p].first : n;
        const analysis::StepSearch piece =
            analysis::searchSteps(std::span<const GainPoint>(all).subspan(begin, end - begin),
                                  settings.outlierK, settings.minimumSegment, whole.scale);
        result.leftOut.insert(result.leftOut.end(), piece.leftOut.begin(), piece.leftOut.end());
        result.bounds.push_back(begin);
        if (p == 0) {
            result.events.emplace_back();
            result.explained.push_back(false);
        } else {
            result.events.emplace_back(*pieces[p - 1].second);
            result.explained.push_back(nearStep(begin));
        }
        for (std::size_t step : piece.steps) {
            result.bounds.push_back(begin + step);
            result.events.emplace_back();
            result.explained.push_back(false);
        }
        begin = end;
    }
    result.bounds.push_back(n);
    return result;
}

}  // namespace

std::vector<GainPoint> sortedByTime(std::vector<GainPoint> points) {
    // NaN times sort last, so that the order stays a strict weak one.
    const auto earlier = [](const GainPoint& a, const GainPoint& b) {
        if (std::isnan(a.time)) return false;
        return std::isnan(b.time) || a.time < b.time;
    };
    // Series mostly come in time order already.
    if (!std::is_sorted(points.begin(), points.end(), earlier))
        std::stable_sort(points.begin(), points.end(), earlier);
    return points;
}

DriftAnalysis analyseDrift(std::vector<GainPoint> points, const DriftSettings& settings,
                           std::span<const ServiceMark> events) {
    DriftAnalysis result;
    result.points = sortedByTime(std::move(points));
    const std::vector<GainPoint>& all = result.points;
    const std::size_t n = all.size();
    result.outlier.assign(n, false);
    result.figures = seriesFigures({});
    result.events.assign(events.begin(), events.end());
    if (n == 0) return result;

    const Boundaries found = boundaries(all, settings, events);
    const std::vector<std::size_t>& bounds = found.bounds;
    const std::size_t segmentCount = bounds.size() - 1;

    for (std::size_t s = 0; s < segmentCount; ++s)
        flagOutliers(all, found.leftOut, bounds[s], bounds[s + 1], settings.outlierK,
                     result.outlier);
    result.outliers =
        static_cast<std::size_t>(std::count(result.outlier.begin(), result.outlier.end(), true));

    // The points the figures are made of: all, or all but the outliers.
    std::vector<GainPoint> chosen;
    const auto counted = [&](std::size_t begin, std::size_t end) -> std::span<const GainPoint> {
        if (!settings.excludeOutliers || result.outliers == 0)
            return std::span<const GainPoint>(all).subspan(begin, end - begin);
        chosen.clear();
        for (std::size_t i = begin; i < end; ++i)
            if (!result.outlier[i]) chosen.push_back(all[i]);
        return chosen;
    };
    result.figures = seriesFigures(counted(0, n));

    std::vector<analysis::LineFit> lines;
    std::vector<std::size_t> fitted;  // how many points each line is fitted to
    for (std::size_t s = 0; s < segmentCount; ++s) {
        const std::span<const GainPoint> points = counted(bounds[s], bounds[s + 1]);
        // A single segment holds the same points as the whole series.
        result.segments.push_back({bounds[s], bounds[s + 1],
                                   segmentCount == 1 ? result.figures : seriesFigures(points),
                                   found.events[s]});
        if (segmentCount > 1) lines.push_back(analysis::fitLine(points));
        fitted.push_back(points.size());
    }
    for (std::size_t s = 1; s < segmentCount; ++s) {
        if (found.events[s] && !found.explained[s]) continue;  // an event without a step
        DriftStep step;
        step.index = bounds[s];
        step.explained = found.explained[s];
        step.time = all[step.index].time;
        if (fitted[s - 1] > 0 && fitted[s] > 0) {
            const double a = lines[s - 1].at(step.time);
            const double b = lines[s].at(step.time);
            step.sizePpm = 1e6 * (b - a) / a;
        } else {
            step.sizePpm = std::numeric_limits<double>::quiet_NaN();
        }
        result.steps.push_back(step);
    }
    return result;
}

std::vector<SeriesDrift> analyseSeries(const std::vector<GainSeries>& series,
                                       const std::optional<DateRange>& range,
                                       const DriftSettings& settings) {
    std::vector<SeriesDrift> analysed;
    analysed.reserve(series.size());
    for (const GainSeries& one : series) {
        std::vector<GainPoint> points;
        if (range) {
            for (const GainPoint& p : one.points)
                if (p.time >= range->first && p.time <= range->second) points.push_back(p);
        } else {
            points = one.points;
        }
        if (points.empty()) continue;
        analysed.push_back(
            {one.instrument, one.amplifier, analyseDrift(std::move(points), settings, one.events)});
    }
    return analysed;
}

}  // namespace varnello
