#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/DateTimeValue.h"
#include "datastore/RecordStore.h"
#include "datastore/Schemas.h"
#include "lab/LabConnection.h"
#include "lab/LabSchema.h"

namespace varnello::lab::testing {

// The throwaway cluster that lab-cluster.sh started for this test run (its state file comes
// from CMake), and a database of its own for each test.
inline std::string clusterFolder(const char* stateFile) {
    std::ifstream in(stateFile);
    std::string folder;
    std::getline(in, folder);
    if (folder.empty()) throw std::runtime_error(std::string("no lab cluster in ") + stateFile);
    return folder;
}

inline std::string clusterFolder() {
    return clusterFolder(VARNELLO_LAB_CLUSTER_STATE);
}

// The connection string of a user of the cluster: varnello_admin (no password on the
// socket), lab_writer, lab_reader or lab_nobody (password: the name and "-secret").
inline std::string connectionOf(const std::string& database, const std::string& user,
                                const std::string& folder = clusterFolder()) {
    std::string text = "host=" + folder + " port=5432 dbname=" + database + " user=" + user;
    if (user != "varnello_admin") text += " password=" + user + "-secret";
    return text;
}

inline LabAddress addressOf(const std::string& connection) {
    LabAddress address;
    address.connection = connection;
    address.application = "varnello-tests";
    return address;
}

// A new database named after the running test (any earlier one of that name dropped), with
// the lab schema unless told otherwise; gives its name.
inline std::string freshDatabase(bool withSchema = true,
                                 const std::string& folder = clusterFolder()) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("t_") + test->test_suite_name() + "_" + test->name();
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    name = name.substr(0, 60);
    {
        LabConnection admin(addressOf(connectionOf("postgres", "varnello_admin", folder)));
        admin.exec(("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str());
        admin.exec(("CREATE DATABASE " + name).c_str());
    }
    if (withSchema) {
        LabConnection admin(addressOf(connectionOf(name, "varnello_admin", folder)));
        initLabSchema(admin);
    }
    return name;
}

// `count` gain records of one instrument: a reading a day from serial day 40,000, ten
// amplifiers each.
inline RecordStore gainRecords(const std::string& instrument, int count) {
    RecordStore records(gainDataFields());
    const RecordLayout& layout = records.layout();
    for (int i = 0; i < count; ++i) {
        std::byte* r = records.record(records.addVersion(RowState::kInserted));
        layout.setString(r, 0, instrument);
        layout.setMilliseconds(r, 1, (40'000 + i / 10) * kMillisecondsPerDay);
        layout.setInteger(r, 2, 1 + i % 10);
        layout.setFloat(r, 3, 1.0 + i * 1e-9);
        layout.setInteger(r, 4, 2 + i / 10);
    }
    return records;
}

}  // namespace varnello::lab::testing
