// The gain valid at a time: against a direct search on random series with equal date-times,
// times before the first calibration and exactly at one; interpolation within pieces only.

#include <gtest/gtest.h>

#include <random>

#include "analysis/GainAt.h"

namespace varnello {
namespace {

TEST(GainAt, AgreesWithADirectSearchOnRandomSeries) {
    std::mt19937 random(20261214);
    for (int round = 0; round < 200; ++round) {
        // Whole days 0..29 drawn with repeats, so equal date-times are common.
        std::vector<GainPoint> points(1 + random() % 40);
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = {static_cast<double>(random() % 30), 1.0 + static_cast<double>(i)};
        const GainLookup lookup(points);
        for (int q = 0; q < 50; ++q) {
            // Times before, between, exactly at and after the calibrations.
            const double time = static_cast<double>(random() % 70) / 2.0 - 2.0;
            // The last point in the given order among those at or before the latest time
            // at or before `time`: of equal times, the last given wins.
            const GainPoint* expected = nullptr;
            for (const GainPoint& p : points) {
                if (p.time <= time && (expected == nullptr || p.time >= expected->time))
                    expected = &p;
            }
            const GainAt found = lookup.at(time, false);
            ASSERT_EQ(found.calibration.has_value(), expected != nullptr) << time;
            if (expected == nullptr) continue;
            EXPECT_EQ(*found.calibration, *expected) << time;
            EXPECT_EQ(found.gain, expected->gain);
            EXPECT_EQ(found.ageDays, time - expected->time);
        }
    }
}

TEST(GainAt, InterpolationStaysWithinAPiece) {
    // Calibrations on days 0, 10, 20 and 30; a new piece starts at day 20.
    const GainLookup lookup({{0, 1.0}, {10, 2.0}, {20, 10.0}, {30, 12.0}}, {2});
    const struct {
        double time;
        std::optional<double> gain;
    } cases[] = {
        {-1, std::nullopt},  // before the first
        {0, 1.0},            // exactly at one
        {5, 1.5},            // halfway, same piece
        {15, 2.0},           // a step lies between: the valid calibration's gain
        {25, 11.0},         {30, 12.0}, {40, 12.0},  // after the last: no extrapolation
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup.at(c.time, true).gain, c.gain) << c.time;
}

}  // namespace
}  // namespace varnello
