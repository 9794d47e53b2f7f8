#include "datastore/DataModule.h"

#include <iostream>
#include <system_error>

#include "common/Error.h"
#include "datastore/BuiltinContents.h"
#include "datastore/Schemas.h"
#include "datastore/TableReader.h"

namespace varnello {

namespace {

bool hasContents(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size > 0;
}

void create(Table& table, const std::filesystem::path& path, TableReader* reader,
            TableWriter* writer, RecordStore (*builtin)()) {
    table.setFile(path, writer);
    if (reader != nullptr && hasContents(path)) {
        table.assign(reader->read(path, table.declaredFields()));
    } else {
        table.assign(builtin());
    }
}

}  // namespace

TdmRaw::TdmRaw(const std::filesystem::path& folder, TableReader* reader, TableWriter* writer)
    : cdsLogDetails("cdsLogDetails", logDetailsFields()),
      cdsGainData("cdsGainData", gainDataFields()),
      cdsGainDataGraph("cdsGainDataGraph", gainDataGraphFields()),
      cdsMassSpecs("cdsMassSpecs", massSpecsFields()) {
    create(cdsLogDetails, folder / kLogDetailsFile, reader, writer, builtinLogDetails);
    create(cdsGainData, folder / kGainDataFile, reader, writer, builtinGainData);
    create(cdsGainDataGraph, folder / kGainDataGraphFile, reader, writer, builtinGainDataGraph);
    create(cdsMassSpecs, folder / kMassSpecsFile, reader, writer, builtinMassSpecs);
}

TdmRaw::~TdmRaw() {
    if (closed_) return;
    for (const std::string& message : closeTables())
        std::cerr << message << '\n';
}

std::vector<std::string> TdmRaw::closeTables() {
    closed_ = true;
    std::vector<std::string> failures;
    for (Table* table : {&cdsLogDetails, &cdsGainData, &cdsGainDataGraph, &cdsMassSpecs}) {
        try {
            table->close();
        } catch (const std::exception& error) {
            failures.push_back(error.what());
        }
    }
    return failures;
}

}  // namespace varnello
