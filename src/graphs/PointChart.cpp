/*
 * Keeps the point chart's state. Every setter stores its value and calls changed(), which calls
 * the repaint listener unless a hold is pending. holdRepaint and resumeRepaint nest through a
 * counter, and the last resume repaints once. Points are ordered lazily: pointsOrdered_ records
 * whether points_ is sorted by X. addPoint clears that flag when a point would go before the last
 * one, and points() sorts stably on the next read.
 */
#include "graphs/PointChart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace varnello {
namespace {

// A NaN X sorts first, so the ordering stays strict and weak.
double orderKey(double x) {
    // NaN maps to minus infinity, so a NaN X and a minus-infinity X tie.
    return std::isnan(x) ? -std::numeric_limits<double>::infinity() : x;
}

bool earlierPoint(const ChartPoint& a, const ChartPoint& b) {
    return orderKey(a.x) < orderKey(b.x);
}

const LegendEntry kDataSeries{"Data", {0, 0, 255}};

}  // namespace

PointChart::PointChart() : titleLines_{"Gain history"}, legend_{kDataSeries} {}

void PointChart::setLegend(std::vector<LegendEntry> entries) {
    // An empty list puts the default back, so legend_.front() in seriesTitle always has an
    // element.
    legend_ = entries.empty() ? std::vector<LegendEntry>{kDataSeries} : std::move(entries);
    changed();
}

void PointChart::setValuePattern(std::string pattern) {
    valuePattern_ = std::move(pattern);
    changed();
}

void PointChart::setMarkers(std::vector<ChartMarker> markers) {
    markers_ = std::move(markers);
    changed();
}

void PointChart::setEvents(std::vector<ChartEvent> events) {
    events_ = std::move(events);
    changed();
}

void PointChart::setTitleLines(std::vector<std::string> lines) {
    titleLines_ = std::move(lines);
    changed();
}

void PointChart::setVisible(bool visible) {
    visible_ = visible;
    changed();
}

void PointChart::orderPoints(std::vector<ChartPoint>& points) {
    if (!std::is_sorted(points.begin(), points.end(), earlierPoint))
        std::stable_sort(points.begin(), points.end(), earlierPoint);
}

const std::vector<ChartPoint>& PointChart::points() const {
    if (!pointsOrdered_) {
        // Sorting inside a const method relies on points_ and pointsOrdered_ being mutable. The
        // stable sort keeps equal X in the order they were added.
        std::stable_sort(points_.begin(), points_.end(), earlierPoint);
        pointsOrdered_ = true;
    }
    return points_;
}

void PointChart::setPoints(std::vector<ChartPoint> points) {
    points_ = std::move(points);
    pointsOrdered_ = std::is_sorted(points_.begin(), points_.end(), earlierPoint);
    changed();
}

void PointChart::clear() {
    points_.clear();
    pointsOrdered_ = true;
    changed();
}

void PointChart::addPoint(DateTimeValue x, double y, bool isNull) {
    addPoint(ChartPoint{x, y, isNull});
}

void PointChart::addPoint(const ChartPoint& point) {
    // The comparison is strict: adding x=5 after a last point at 5 keeps the flag set, while
    // adding x=4 after 5 clears it. Nothing in this method sets the flag again.
    if (pointsOrdered_ && !points_.empty() && orderKey(point.x) < orderKey(points_.back().x))
        pointsOrdered_ = false;
    points_.push_back(point);
    changed();
}

void PointChart::setRange(AxisId axis, const AxisRange& range) {
    ranges_[index(axis)] = range;
    changed();
}

void PointChart::saveRanges() {
    // Only the first save after a restore is kept, so a series of zooms and pans still undoes back
    // to the ranges from before the first of them.
    if (!savedRanges_) savedRanges_ = ranges_;
}

bool PointChart::restoreSavedRanges() {
    if (!savedRanges_) return false;
    ranges_ = *savedRanges_;
    savedRanges_.reset();
    changed();
    return true;
}

void PointChart::setZoomed(bool zoomed) {
    zoomed_ = zoomed;
    changed();
}

void PointChart::setSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    changed();
}

void PointChart::holdRepaint() {
    ++holdCount_;
}

void PointChart::resumeRepaint() {
    // An unmatched resume is ignored. The final resume repaints even if nothing changed while the
    // hold was in place.
    if (holdCount_ == 0) return;
    if (--holdCount_ == 0 && repaintListener_) repaintListener_();
}

void PointChart::setRepaintListener(std::function<void()> listener) {
    repaintListener_ = std::move(listener);
}

void PointChart::changed() {
    if (holdCount_ == 0 && repaintListener_) repaintListener_();
}

}  // namespace varnello
