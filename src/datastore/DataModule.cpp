/*
 * Holds the five tables and fills each from its file in the given folder. A table gets its
 * built-in contents instead when no reader is given or its file is missing or empty. closeTables
 * closes every table even after earlier ones throw, and returns their messages. Only if
 * closeTables was never called does the destructor close the tables itself, printing the messages
 * to standard error.
 */
#include "datastore/DataModule.h"

#include <iostream>
#include <system_error>

#include "common/Error.h"
#include "common/FileStamp.h"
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

// The file and writer are set even when the built-in contents are used.
void create(Table& table, const std::filesystem::path& path, TableReader* reader,
            TableWriter* writer, RecordStore (*builtin)()) {
    table.setFile(path, writer);
    if (reader != nullptr && hasContents(path)) {
        // The stamp is read before the file and applied only after assign, and only when
        // fileStampOf gave one.
        const std::optional<FileStamp> stamp = fileStampOf(path);
        table.assign(reader->read(path, table.declaredFields()));
        if (stamp) table.setSourceStamp(*stamp);
    } else {
        table.assign(builtin());
    }
}

}  // namespace

DataModule::DataModule(const std::filesystem::path& folder, TableReader* reader,
                       TableWriter* writer)
    : logDetails("cdsLogDetails", logDetailsFields()),
      gainData("cdsGainData", gainDataFields()),
      gainDataGraph("cdsGainDataGraph", gainDataGraphFields()),
      massSpecs("cdsMassSpecs", massSpecsFields()),
      serviceLog("cdsServiceLog", serviceLogFields()) {
    create(logDetails, folder / kLogDetailsFile, reader, writer, builtinLogDetails);
    create(gainData, folder / kGainDataFile, reader, writer, builtinGainData);
    create(gainDataGraph, folder / kGainDataGraphFile, reader, writer, builtinGainDataGraph);
    create(massSpecs, folder / kMassSpecsFile, reader, writer, builtinMassSpecs);
    create(serviceLog, folder / kServiceLogFile, reader, writer, builtinServiceLog);
}

DataModule::~DataModule() {
    if (closed_) return;
    for (const std::string& message : closeTables())
        std::cerr << message << '\n';
}

void DataModule::setRegionalFormats(const RegionalFormats& formats) {
    // Covers the same five tables as closeTables.
    for (Table* table : {&logDetails, &gainData, &gainDataGraph, &massSpecs, &serviceLog})
        table->setRegionalFormats(formats);
}

std::vector<std::string> DataModule::closeTables() {
    // Set first, so the destructor does not close the tables again; only std::exception failures
    // are caught, so any other exception passes out.
    closed_ = true;
    std::vector<std::string> failures;
    for (Table* table : {&logDetails, &gainData, &gainDataGraph, &massSpecs, &serviceLog}) {
        try {
            table->close();
        } catch (const std::exception& error) {
            failures.push_back(error.what());
        }
    }
    return failures;
}

}  // namespace varnello
