#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Error.h"
#include "datastore/Table.h"
#include "datastore/TableWriter.h"

namespace varnello::testing_support {

// Records every write instead of touching the disk; can be told to fail.
class RecordingWriter : public TableWriter {
  public:
    struct Write {
        std::string table;
        std::filesystem::path path;
        size_t versions;
    };
    void write(const Table& table, const std::filesystem::path& path) override {
        if (fail) throw Error("Cannot create file " + path.string());
        writes.push_back({table.name(), path, table.store().versionCount()});
    }
    std::vector<Write> writes;
    bool fail = false;
};

// The message of the error a call throws, or "" when it throws none.
template <typename F>
std::string errorOf(F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace varnello::testing_support
