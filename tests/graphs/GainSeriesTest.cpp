/*
 * Checks that readGainSeries builds its points only from the records a Table has posted, whatever
 * edit or insert is pending on it. The test posts three records of one instrument and amplifier,
 * moves to the middle one and starts one of three pending changes given as parameters. It then
 * expects one series holding the three posted times and gains in order.
 */
#include "graphs/GainSeries.h"

#include <gtest/gtest.h>

#include <functional>

#include "datastore/DataModule.h"

namespace varnello {
namespace {

// The series count the posted records only: an edit or a new row in progress in a grid leaves
// them as they are.
struct Pending {
    const char* name;
    std::function<void(Table&)> start;
};

class GainSeriesWhileEditing : public testing::TestWithParam<Pending> {};

TEST_P(GainSeriesWhileEditing, ReadsThePostedRecords) {
    // Only the module's gainData table is used.
    DataModule dm{"/nonexistent", nullptr, nullptr};
    Table& gain = dm.gainData;
    gain.emptyTable();
    for (int i = 0; i < 3; ++i) {
        gain.append();
        gain.setString(0, "TRI");
        gain.setDateTime(1, 40000 + i);
        gain.setInteger(2, 1);
        // Times 40000 to 40002 with gains 1, 2 and 3, so each point can be checked against its
        // index.
        gain.setFloat(3, 1.0 + i);
        gain.post();
    }
    // Puts the cursor on the middle record, so an insert opens a row between posted ones.
    gain.moveTo(1);
    GetParam().start(gain);

    const std::vector<GainSeries> series = readGainSeries(gain);
    ASSERT_EQ(series.size(), 1u);
    ASSERT_EQ(series[0].points.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(series[0].points[static_cast<size_t>(i)].time, 40000 + i);
        EXPECT_EQ(series[0].points[static_cast<size_t>(i)].gain, 1.0 + i);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pending, GainSeriesWhileEditing,
    testing::Values(Pending{"NewRowBeforeTheCurrent", [](Table& gain) { gain.insert(); }},
                    Pending{"ChangedValueNotPosted",
                            [](Table& gain) {
                                gain.edit();
                                gain.setFloat(3, 9.0);
                            }},
                    Pending{"NewRowWithValues",
                            [](Table& gain) {
                                gain.insert();
                                gain.setString(0, "TRI");
                                // Neither 40005 nor 7.0 may show up, since the row is never
                                // posted.
                                gain.setDateTime(1, 40005);
                                gain.setInteger(2, 1);
                                gain.setFloat(3, 7.0);
                            }}),
    [](const testing::TestParamInfo<Pending>& info) { return info.param.name; });

}  // namespace
}  // namespace varnello
