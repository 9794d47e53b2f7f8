// The lab's wire forms: the server's timestamps against the tables' date-times, the binary
// COPY reader on whole, split and damaged data, the reader of the lab's service events, and
// the base file kept beside a service log.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/DateTimeValue.h"
#include "lab/CopyBinary.h"
#include "lab/LabGain.h"
#include "lab/LabServiceLog.h"

namespace varnello::lab {
namespace {

// The tables count milliseconds from 30 December 1899, so day 36,526 lands on the server's epoch
// and maps to 0 microseconds. One millisecond later gives 1000, because the server counts
// microseconds.
TEST(LabTimestamps, MatchTheServersEpochAndRoundTrip) {
    EXPECT_EQ(labMicroseconds(36'526 * kMillisecondsPerDay), 0);  // 2000-01-01 00:00
    EXPECT_EQ(labMicroseconds(36'526 * kMillisecondsPerDay + 1), 1000);
    // One microsecond before the epoch comes back as one millisecond before it. Truncating toward
    // zero would give the epoch itself.
    EXPECT_EQ(fieldMilliseconds(-1), 36'526 * kMillisecondsPerDay - 1);  // rounds down
    // Before 30 December 1899 the tables count the time of day forward from midnight.
    const int64_t before = toMilliseconds(-1.25);  // 29 December 1899 06:00
    // Read as a plain line, -1.25 days would be 30 hours before day 0. Counting 06:00 forward from
    // the midnight of 29 December puts it only 18 hours before 30 December 00:00.
    EXPECT_EQ(labMicroseconds(before) - labMicroseconds(0), -18 * 3'600'000'000LL);
    // Converting to microseconds and back must return each value unchanged. The values are day 0,
    // the value before 1899 with its forward-counted time, a fraction of a day, a far negative
    // day, and a time just below 2,958,466, which the event test treats as year 10000.
    for (const int64_t ms : {int64_t{0}, before, toMilliseconds(45'000.123456),
                             toMilliseconds(-693'593.0), toMilliseconds(2'958'465.999)}) {
        // Streaming the value gives the failing millisecond count in the message.
        EXPECT_EQ(fieldMilliseconds(labMicroseconds(ms)), ms) << ms;
    }
}

// Two rows of three fields: text, integer and float first, then null, 2 and null. The byte offset
// patched in the damaged-data test depends on this exact layout.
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
    // Pieces of 1 byte split every header, length and value. The last size feeds everything at
    // once.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, data.size()}) {
        CopyReader reader;
        int rows = 0;
        for (size_t at = 0; at < data.size(); at += piece) {
            reader.feed(std::string_view(data).substr(at, piece));
            // Rows can break across pieces, so nextRow must return false on a partial row rather
            // than throw. The loop then drains only the rows complete so far and waits for the
            // next piece.
            while (reader.nextRow(3)) {
                // Fields are read in column order: text, integer, float. A null field comes back
                // empty, as the second row checks.
                const auto text = reader.text();
                const auto integer = reader.integer();
                const auto number = reader.floating();
                // The post-increment tells the first row from the second while counting both.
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
        // Both rows are read by now, so nothing may remain after the trailer.
        EXPECT_NO_THROW(reader.requireEnd());
    }
}

TEST(CopyReader, RefusesDamagedData) {
    const std::string good = twoRows();
    std::string badSignature = good;
    // The binary COPY stream opens with a fixed signature, so changing its first byte must be
    // refused.
    badSignature[0] = 'X';
    std::string longField = good;  // the first field's length beyond the data
    // After the 19-byte COPY header and the 2-byte field count, offset 21 is the high byte of the
    // first field's 4-byte big-endian length. Setting it to 0x7f claims about two billion bytes.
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
    // Feeding, reading rows and the end check share one EXPECT_THROW. The error may come from any
    // of them: the signature on feed, the field count or the lengths on nextRow, trailing or
    // missing data on requireEnd.
    for (const auto& c : cases) {
        CopyReader reader;
        EXPECT_THROW(
            {
                reader.feed(c.data);
                while (reader.nextRow(c.fields)) {
                    // The values are discarded; reading them only moves the reader through each
                    // field.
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
    // The first field is the 3-byte text, so reading it as an 8-byte float must be refused instead
    // of reading past the field.
    reader.feed(good);
    ASSERT_TRUE(reader.nextRow(3));
    EXPECT_THROW(reader.floating(), CopyFormatError);
}

// One row of the lab's events, its fields given as the server would send them.
std::string eventRow(std::optional<std::string> machine, int64_t microseconds,
                     std::optional<std::string> kind, std::optional<std::string> note) {
    // The amplifier is fixed at 3. A missing machine, kind or note becomes a NULL field, as the
    // server sends it.
    CopyWriter w;
    w.beginRow(5);
    machine ? w.addText(*machine) : w.addNull();
    w.addTimestamp(microseconds);
    w.addInteger(3);
    kind ? w.addText(*kind) : w.addNull();
    note ? w.addText(*note) : w.addNull();
    return w.finish();
}

TEST(EventCopyReader, ReadsEventsAndRefusesWhatTheTablesCannotHold) {
    // Day 45,000 plus 43,200,000 ms, that is 12 hours, gives noon.
    const int64_t noon = labMicroseconds(45'000 * kMillisecondsPerDay + 43'200'000);
    ServiceEvents events;
    EventCopyReader reader(events);
    // The UTF-8 "ë" must arrive as the single byte 0xEB of the tables' code page. An absent note
    // stays absent and is not turned into an empty text.
    reader.feed(eventRow("Zoë", noon, "Board change", std::nullopt));
    reader.finish();
    EXPECT_EQ(
        events,
        (ServiceEvents{{{"Zo\xEB", 45'000 * kMillisecondsPerDay + 43'200'000, 3, "Board change"},
                        std::nullopt}}));

    const struct {
        const char* what;
        std::string data;
    } cases[] = {
        {"no kind", eventRow("TRI", noon, std::nullopt, "x")},
        {"no instrument", eventRow(std::nullopt, noon, "k", "x")},
        {"year 10000", eventRow("TRI", labMicroseconds(toMilliseconds(2'958'466.0)), "k", "x")},
        {"kind of 21 characters", eventRow("TRI", noon, std::string(21, 'k'), "x")},
        {"note of 256 characters", eventRow("TRI", noon, "k", std::string(256, 'n'))},
        {"outside the code page", eventRow("TRI", noon, "k", "日本")},
    };
    // Each case gets its own reader and target. The error must come from feed itself, so rows are
    // checked as they are read, not left for finish.
    for (const auto& c : cases) {
        ServiceEvents refused;
        EventCopyReader bad(refused);
        EXPECT_THROW(bad.feed(c.data), CopyFormatError) << c.what;
    }
}

// Bases with every kind of text a service log holds: blanks, the file's own marks (=, -, %),
// bytes above 127, control characters, empty texts, a note that is empty and one that is none.
std::vector<EventBase> awkwardBases() {
    // An empty instrument, a time before 1899, a negative amplifier and an empty kind sit beside
    // an empty note. A key with a tab and a newline maps to no note at all, and a 255-byte note of
    // 0xFF fills the event reader's limit.
    EventBase settled{"7f1c9e2a-3b4d-4e5f-8a6b-7c8d9e0f1a2b", std::nullopt, {}};
    settled.events[{"TRI", 45'000 * kMillisecondsPerDay + 1, 0, "Bake-out"}] = "two days, 150 %";
    settled.events[{"TRI", 45'000 * kMillisecondsPerDay + 1, 3, "="}] = "-";
    settled.events[{"", -kMillisecondsPerDay - 1'000, -7, ""}] = "";
    settled.events[{"Zo\xEB \t", 0, 2, "a\nb"}] = std::nullopt;
    settled.events[{"NEP", 45'001 * kMillisecondsPerDay, 1, "k"}] = std::string(255, '\xFF');
    // The offered base carries the largest 64-bit unsigned mark. The third base has neither a mark
    // nor events.
    EventBase offered{"11111111-2222-4333-8444-555555555555",
                      18'446'744'073'709'551'615u,
                      {{{"NEP", 1, 1, "k"}, "x"}}};
    // The vector is compared as a whole, so parsing must keep the bases in this order.
    return {offered, settled, EventBase{"other-lab", std::nullopt, {}}};
}

TEST(EventBaseFile, RoundTripsEveryText) {
    const std::vector<EventBase> bases = awkwardBases();
    const std::string text = eventBasesText(bases);
    EXPECT_EQ(parseEventBases(text), bases) << text;
    // A header alone is a good file with no bases, not a refusal.
    EXPECT_EQ(parseEventBases("varnello lab service log base 1\n"), std::vector<EventBase>());
}

TEST(EventBaseFile, RefusesDamagedText) {
    // A text is marked with "=", a missing note is "-", and "%20" is an escaped blank.
    const std::string header = "varnello lab service log base 1\nlab L1 any\n";
    const std::string good = "event 3 2024-03-01T10:00:00.000 =TRI =Board%20change =x\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no header", "lab L1 any\n"},
        {"another version", "varnello lab service log base 2\n"},
        {"no final line end", header + good.substr(0, good.size() - 1)},
        {"an event before its lab", "varnello lab service log base 1\n" + good},
        {"one key twice", header + good + good},
        {"keys out of order",
         header + good + "event 2 2024-03-01T10:00:00.000 =TRI =Board%20change =x\n"},
        {"an escape that is no hex number",
         header + "event 3 2024-03-01T10:00:00.000 =T%G1 =k -\n"},
        {"an escape cut short", header + "event 3 2024-03-01T10:00:00.000 =T%4 =k -\n"},
        {"a text without its mark", header + "event 3 2024-03-01T10:00:00.000 TRI =k -\n"},
        {"a raw byte above 127", header + "event 3 2024-03-01T10:00:00.000 =\xEB =k -\n"},
        {"a note of 256 bytes",
         header + "event 3 2024-03-01T10:00:00.000 =T =k =" + std::string(256, 'n') + "\n"},
        {"an instrument of 21 bytes",
         header + "event 3 2024-03-01T10:00:00.000 =" + std::string(21, 'i') + " =k -\n"},
        {"a date-time without milliseconds", header + "event 3 2024-03-01T10:00 =T =k -\n"},
        {"a date-time of no calendar", header + "event 3 2024-02-30T10:00:00.000 =T =k -\n"},
        {"an amplifier beyond 32 bits",
         header + "event 4294967296 2024-03-01T10:00:00.000 =T =k -\n"},
        {"a word too many", header + "event 3 2024-03-01T10:00:00.000 =T =k - x\n"},
        {"a lab id with another character", "varnello lab service log base 1\nlab L/1 any\n"},
        {"a mark that is no number", "varnello lab service log base 1\nlab L1 -5\n"},
        {"an unknown line", header + "something\n"},
    };
    // The good line parses on its own. Each refused case therefore fails only by its own damage.
    EXPECT_TRUE(parseEventBases(header + good));
    for (const auto& c : cases)
        EXPECT_EQ(parseEventBases(c.text), std::nullopt) << c.what;
}

// Every prefix of a good file, placed at the very end of its allocation so that the sanitizers
// catch a read beyond it: a prefix cut at a line end is a shorter good file, any other is
// refused.
TEST(EventBaseFile, EveryTruncationIsReadWithinItsBytes) {
    // Sizes run from 0 up to one byte short of the whole text, which the round-trip test already
    // reads.
    const std::string text = eventBasesText(awkwardBases());
    for (size_t size = 0; size < text.size(); ++size) {
        // The buffer holds exactly the prefix, so any read past it leaves the allocation.
        const auto buffer = std::make_unique<char[]>(size);
        std::memcpy(buffer.get(), text.data(), size);
        const auto bases = parseEventBases(std::string_view(buffer.get(), size));
        // Size 0 counts as no line end: an empty text lacks the header and is refused.
        const bool lineEnd = size > 0 && text[size - 1] == '\n';
        EXPECT_EQ(bases.has_value(), lineEnd) << size;
    }
}

}  // namespace
}  // namespace varnello::lab
