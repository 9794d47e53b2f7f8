// The lab's wire forms: the server's timestamps against the tables' date-times, and the
// binary COPY reader on whole, split and damaged data.

#include <gtest/gtest.h>

#include "common/DateTimeValue.h"
#include "lab/CopyBinary.h"
#include "lab/LabGain.h"

namespace varnello::lab {
namespace {

TEST(LabTimestamps, MatchTheServersEpochAndRoundTrip) {
    EXPECT_EQ(labMicroseconds(36'526 * kMillisecondsPerDay), 0);  // 2000-01-01 00:00
    EXPECT_EQ(labMicroseconds(36'526 * kMillisecondsPerDay + 1), 1000);
    EXPECT_EQ(fieldMilliseconds(-1), 36'526 * kMillisecondsPerDay - 1);  // rounds down
    // Before 30 December 1899 the tables count the time of day forward from midnight.
    const int64_t before = toMilliseconds(-1.25);  // 29 December 1899 06:00
    EXPECT_EQ(labMicroseconds(before) - labMicroseconds(0), -18 * 3'600'000'000LL);
    for (const int64_t ms : {int64_t{0}, before, toMilliseconds(45'000.123456),
                             toMilliseconds(-693'593.0), toMilliseconds(2'958'465.999)}) {
        EXPECT_EQ(fieldMilliseconds(labMicroseconds(ms)), ms) << ms;
    }
}

std::string twoRows() {
    CopyWriter w;
    w.beginRow(3);
    w.addText("NEP");
    w.addInteger(-7);
    w.addFloat(1.000012345678901);
    w.beginRow(3);
    w.addNull();
    w.addInteger(2);
    w.addNull();
    return w.finish();
}

TEST(CopyReader, ReadsRowsHoweverTheDataIsSplit) {
    const std::string data = twoRows();
    for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, data.size()}) {
        CopyReader reader;
        int rows = 0;
        for (size_t at = 0; at < data.size(); at += piece) {
            reader.feed(std::string_view(data).substr(at, piece));
            while (reader.nextRow(3)) {
                const auto text = reader.text();
                const auto integer = reader.integer();
                const auto number = reader.floating();
                if (rows++ == 0) {
                    EXPECT_EQ(text, "NEP");
                    EXPECT_EQ(integer, -7);
                    EXPECT_EQ(number, 1.000012345678901);
                } else {
                    EXPECT_FALSE(text);
                    EXPECT_EQ(integer, 2);
                    EXPECT_FALSE(number);
                }
            }
        }
        EXPECT_EQ(rows, 2) << piece;
        EXPECT_NO_THROW(reader.requireEnd());
    }
}

TEST(CopyReader, RefusesDamagedData) {
    const std::string good = twoRows();
    std::string badSignature = good;
    badSignature[0] = 'X';
    std::string longField = good;  // the first field's length beyond the data
    longField[21] = '\x7f';
    const struct {
        const char* what;
        std::string data;
        int16_t fields;
    } cases[] = {
        {"signature", badSignature, 3},
        {"field count", good, 4},
        {"truncated", good.substr(0, good.size() - 3), 3},
        {"length beyond the data", longField, 3},
        {"data after the trailer", good + "x", 3},
    };
    for (const auto& c : cases) {
        CopyReader reader;
        EXPECT_THROW(
            {
                reader.feed(c.data);
                while (reader.nextRow(c.fields)) {
                    reader.text();
                    reader.integer();
                    reader.floating();
                }
                reader.requireEnd();
            },
            CopyFormatError)
            << c.what;
    }
    // A field read with the wrong width.
    CopyReader reader;
    reader.feed(good);
    ASSERT_TRUE(reader.nextRow(3));
    EXPECT_THROW(reader.floating(), CopyFormatError);
}

}  // namespace
}  // namespace varnello::lab
