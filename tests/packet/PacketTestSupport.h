/*
 * Holds helpers shared by the packet tests: whole-file binary reads and writes, the path of named
 * test data, a gtest fixture with a scratch folder for each test, and BinaryPacketBuilder. The
 * builder collects field definitions, an optional change log and records as little-endian byte
 * strings. build() then puts a 24-byte header in front of them that gives the field count, the
 * record count and where the records start.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "datastore/RecordStore.h"
#include "support/ScratchFolder.h"

namespace varnello::packet_testing {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string testData(const char* name) {
    return readFile(std::filesystem::path(VARNELLO_TEST_DATA_DIR) / name);
}

// A folder of its own per test, removed afterwards.
class TempFolder : public testing::Test {
  protected:
    // scratch is declared before folder, so it already exists when folder copies its path.
    testing_support::ScratchFolder scratch{"varnello-packet"};
    const std::filesystem::path folder = scratch.path();
};

// Builds binary data packets field by field and record by record.
class BinaryPacketBuilder {
  public:
    using Value = std::variant<std::monostate, std::string, int32_t, double>;
    static constexpr uint16_t kString = 0x49, kInteger = 1, kFloat = 4, kDateTime = 8;

    BinaryPacketBuilder& field(const std::string& name, uint16_t type, uint16_t size,
                               std::optional<uint16_t> width = std::nullopt) {
        // A field is written as its name with a one-byte length, then its size, its type, the
        // value 16 and an attribute count of 0 or 1; the optional WIDTH attribute carries the
        // width as a 16-bit value.
        name8(fields_, name);
        u16(fields_, size);
        u16(fields_, type);
        u16(fields_, 16);  // named by attribute
        u16(fields_, width ? 1 : 0);
        if (width) {
            name8(fields_, "WIDTH");
            u16(fields_, 2);
            u16(fields_, 2);
            u16(fields_, *width);
        }
        ++fieldCount_;
        return *this;
    }
    BinaryPacketBuilder& changeLog(const std::vector<uint32_t>& numbers) {
        log_ = numbers;
        return *this;
    }
    // Values in field order; monostate for null; a DateTime as milliseconds from 31 Dec 0.
    BinaryPacketBuilder& record(uint8_t rowState, const std::vector<Value>& values) {
        records_ += static_cast<char>(rowState);
        // Each field gets two flag bits, four fields to a byte, rounded up, so five fields take 2
        // bytes; a null sets the low bit of its pair and writes no data.
        std::string flags((values.size() * 2 + 7) / 8, '\0');
        std::string data;
        // Values must come one per field and in field order, because nothing here checks them
        // against the field definitions.
        for (size_t f = 0; f < values.size(); ++f) {
            const Value& v = values[f];
            if (std::holds_alternative<std::monostate>(v)) {
                flags[f / 4] = static_cast<char>(flags[f / 4] | (1 << (f % 4 * 2)));
            } else if (const auto* s = std::get_if<std::string>(&v)) {
                // A string is written as a one-byte length followed by its bytes.
                name8(data, *s);
            } else if (const auto* i = std::get_if<int32_t>(&v)) {
                u32(data, static_cast<uint32_t>(*i));
            } else {
                uint64_t bits;
                const double d = std::get<double>(v);
                // The double's bits go out as the low 32-bit half and then the high half, which
                // makes eight little-endian bytes.
                std::memcpy(&bits, &d, 8);
                u32(data, static_cast<uint32_t>(bits));
                u32(data, static_cast<uint32_t>(bits >> 32));
            }
        }
        records_ += flags + data;
        ++recordCount_;
        return *this;
    }
    std::string build() const {
        std::string properties;
        // The properties block starts with the property count, which is 1 only when a change log
        // was given.
        u16(properties, log_.empty() ? 0 : 1);
        if (!log_.empty()) {
            name8(properties, "CHANGE_LOG");
            // 4 is the element length the reader checks for CHANGE_LOG; the element type, the
            // count and the numbers follow it.
            u16(properties, 4);
            u16(properties, 0x82);
            u32(properties, static_cast<uint32_t>(log_.size()));
            for (uint32_t n : log_)
                u32(properties, n);
        }
        std::string out("\x96\x19\xE0\xBD", 4);
        u16(out, 1);
        u16(out, 0);
        // The header size 24 sits at offset 8; the field count follows at 12 and the record count
        // at 14.
        u32(out, 24);
        u16(out, fieldCount_);
        u32(out, recordCount_);
        u32(out, 3);
        // The last header value is where the records begin: 24 plus the bytes of the fields and of
        // the properties.
        u16(out, static_cast<uint16_t>(24 + fields_.size() + properties.size()));
        return out + fields_ + properties + records_;
    }

    // Writes the low byte first.
    static void u16(std::string& s, uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    static void u32(std::string& s, uint32_t v) {
        u16(s, static_cast<uint16_t>(v & 0xFFFF));
        u16(s, static_cast<uint16_t>(v >> 16));
    }
    static void name8(std::string& s, const std::string& name) {
        s += static_cast<char>(name.size());
        s += name;
    }

  private:
    std::string fields_;
    std::string records_;
    std::vector<uint32_t> log_;
    uint16_t fieldCount_ = 0;
    uint32_t recordCount_ = 0;
};

}  // namespace varnello::packet_testing
