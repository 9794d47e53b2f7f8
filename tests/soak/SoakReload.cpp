/*
 * Checks that what the program writes to its table files at exit matches what its tables held.
 * Inside the shutdown hook, exitAndCheckFiles snapshots each active table's records in load order:
 * the table in memory when it changed since opening, otherwise its existing file as read by a
 * separate data module. After the exit, any warning box fails the run. A fresh data module then
 * loads the written files, and compare matches every snapshot record by record and field by field
 * before the program is started again. Every mismatch is thrown as a SoakFailure naming the table,
 * record and field.
 */
#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "datastore/DataModule.h"
#include "soak/SoakChecks.h"
#include "soak/SoakSession.h"

namespace varnello::soak {
namespace {

// A table's records as texts, field by field (none for a null field), in the order a load of
// its file lists them: record-number order, which is the order of their versions.
using Record = std::vector<std::optional<std::string>>;
struct TableRecords {
    std::string name;
    std::vector<std::string> fields;
    std::vector<Record> records;
};

TableRecords recordsInLoadOrder(const Table& table) {
    TableRecords result{table.name(), {}, {}};
    for (const FieldDef& field : table.declaredFields())
        result.fields.push_back(field.name);
    std::vector<size_t> positions(table.recordCount());
    std::iota(positions.begin(), positions.end(), size_t{0});
    const std::vector<uint32_t>& versions = table.order();
    // Positions are sorted rather than records, so the table stays untouched. For versions {5, 2,
    // 9} the positions come out as 1, 0, 2, and stable_sort keeps positions with equal versions in
    // their stored order.
    std::stable_sort(positions.begin(), positions.end(),
                     [&](size_t a, size_t b) { return versions[a] < versions[b]; });
    for (size_t position : positions) {
        Record record;
        for (const std::string& name : result.fields) {
            // The index is looked up by name, so a table in memory and one loaded from file are
            // read field for field under the same declared names.
            const size_t field = table.fieldByName(name);
            record.push_back(table.isNullAt(position, field)
                                 ? std::nullopt
                                 : std::optional(table.asStringAt(position, field)));
        }
        result.records.push_back(std::move(record));
    }
    return result;
}

std::string shown(const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : "null";
}

// The record counts are compared first, so the loop may index the file's records by the memory
// record's position. The first differing field throws, showing null fields as null and the others
// in quotes.
void compare(const TableRecords& memory, const TableRecords& file) {
    if (memory.records.size() != file.records.size())
        throw SoakFailure(memory.name + ": the file holds " + std::to_string(file.records.size()) +
                          " records, the table held " + std::to_string(memory.records.size()));
    for (size_t r = 0; r < memory.records.size(); ++r) {
        for (size_t f = 0; f < memory.fields.size(); ++f) {
            if (memory.records[r][f] != file.records[r][f])
                throw SoakFailure(memory.name + " record " + std::to_string(r) + " field " +
                                  memory.fields[f] + ": the file holds " +
                                  shown(file.records[r][f]) + ", the table held " +
                                  shown(memory.records[r][f]));
        }
    }
}

}  // namespace

void exitAndCheckFiles(SoakSession& s) {
    // A table closed with changes writes itself; the file of one without keeps what it held
    // (emptying a table is no change).
    std::vector<TableRecords> expected;
    s.exitProgram([&](DataModule& dm) {
        // Built inside the hook, before shutdown writes the tables, so it loads the files as they
        // stood before this exit.
        const DataModule files(s.machine.tables(), &s.files, &s.files);
        const Table* const onFile[] = {&files.logDetails, &files.gainData, &files.gainDataGraph,
                                       &files.massSpecs};
        Table* const inMemory[] = {&dm.logDetails, &dm.gainData, &dm.gainDataGraph, &dm.massSpecs};
        for (size_t t = 0; t < std::size(inMemory); ++t) {
            Table& table = *inMemory[t];
            if (!table.active()) continue;
            // Closing ends an edit in progress the same way.
            if (table.state() != TableState::Browse) table.endEdit();
            // A changed table must be written as it now stands. An unchanged table whose file
            // exists must leave the file's earlier contents. An unchanged table with no file adds
            // no snapshot.
            if (table.changesSinceOpen() > 0) {
                expected.push_back(recordsInLoadOrder(table));
            } else if (std::filesystem::exists(table.filePath())) {
                expected.push_back(recordsInLoadOrder(*onFile[t]));
            }
        }
    });
    // Any warning shown while closing or shutting down fails the run. The other boxes are dropped,
    // so later checks see only new ones.
    for (const auto& box : s.messages.boxes) {
        if (box.kind == MessageKind::Warning)
            throw SoakFailure("exit showed \"" + box.caption.toStdString() +
                              "\": " + box.text.toStdString());
    }
    s.messages.boxes.clear();
    {
        // The block ends the fresh module's life before startProgram creates the next program.
        DataModule fresh(s.machine.tables(), &s.files, &s.files);
        for (const TableRecords& memory : expected) {
            for (Table* table :
                 {&fresh.logDetails, &fresh.gainData, &fresh.gainDataGraph, &fresh.massSpecs}) {
                // Each snapshot is paired with the table of the same name; a snapshot that matches
                // no name is never compared.
                if (table->name() == memory.name) compare(memory, recordsInLoadOrder(*table));
            }
        }
    }
    s.startProgram();
}

}  // namespace varnello::soak
