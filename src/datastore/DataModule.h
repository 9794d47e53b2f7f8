#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "datastore/DataSource.h"
#include "datastore/Table.h"

namespace varnello {

class TableReader;
class TableWriter;

// The data module: owns the five tables and their data sources from start-up to shutdown.
class DataModule {
  public:
    // Creates and opens the five tables. A table whose file in tableFolder exists and is not
    // empty is read from it (errors propagate and stop the start-up) and keeps the file's stamp
    // (Table::sourceStamp); every other table takes its built-in contents. Without a reader
    // every table takes its built-in contents.
    DataModule(const std::filesystem::path& tableFolder, TableReader* reader, TableWriter* writer);
    // Closes the tables that are still open; see closeTables.
    ~DataModule();
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;

    // Closes every table; a table closed with changes writes itself to its file. Returns one
    // message per table that could not be written, so that the operator can be told.
    std::vector<std::string> closeTables();

    // Gives every table the regional settings its text conversions use.
    void setRegionalFormats(const RegionalFormats& formats);

    Table logDetails;
    Table gainData;
    Table gainDataGraph;
    Table massSpecs;
    Table serviceLog;
    DataSource logDetailsSource{logDetails};
    DataSource gainDataSource{gainData};
    DataSource gainDataGraphSource{gainDataGraph};
    DataSource massSpecsSource{massSpecs};
    DataSource serviceLogSource{serviceLog};

  private:
    bool closed_ = false;
};

// File names of the five tables inside the table folder.
inline constexpr const char* kLogDetailsFile = "LogDetails.xml";
inline constexpr const char* kGainDataFile = "GainData.xml";
inline constexpr const char* kGainDataGraphFile = "GainDataGraph.xml";
inline constexpr const char* kMassSpecsFile = "MassSpecs.xml";
inline constexpr const char* kServiceLogFile = "ServiceLog.xml";

}  // namespace varnello
