// Eight PCs, each with a gain table file of its own, editing overlapping gain records of one lab
// at once and synchronising at random moments, some of them editing while the exchange with the
// lab runs (as the window does): afterwards every table holds the lab's records, and every
// change a PC made is in the lab's history, applied or rejected.
//
// The run's seed is printed; VARNELLO_LAB_SEED=<seed> replays each PC's edits and the moments
// it synchronises (the threads' interleaving is the system's).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/DateTimeValue.h"
#include "common/IsoDateText.h"
#include "datastore/Schemas.h"
#include "datastore/Table.h"
#include "datastore/packet/TableFiles.h"
#include "lab/LabGain.h"
#include "lab/LabSync.h"
#include "lab/LabTestCluster.h"
#include "support/ScratchFolder.h"

namespace varnello::lab {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr int kClients = 8;
constexpr int kSteps = 60;
// Keys: instrument TRI, one of six days from serial day 40,000, one of twelve amplifiers; the
// lab starts with four days of ten amplifiers.
constexpr int kFirstDay = 40'000;
constexpr int kDays = 6;
constexpr int kAmplifiers = 12;
constexpr int kLabRecords = 40;

using Key = std::tuple<std::string, int64_t, int32_t>;  // instrument, milliseconds, amplifier
using Values = std::map<Key, std::optional<double>>;    // values as the table file keeps them

std::string keyText(const Key& key) {
    return std::get<0>(key) + ' ' + formatIsoMilliseconds(std::get<1>(key)) + " amplifier " +
           std::to_string(std::get<2>(key));
}

std::string valueText(const std::optional<double>& value) {
    if (!value) return "empty";
    char text[32];
    std::snprintf(text, sizeof text, "%.16g", *value);
    return text;
}

// The records of `store` that `versions` names, key by key; a key held twice is reported.
Values valuesOf(const RecordStore& store, const std::vector<uint32_t>& versions,
                const std::string& holder) {
    const RecordLayout& layout = store.layout();
    Values values;
    for (const uint32_t v : versions) {
        const std::byte* r = store.record(v);
        const Key key{std::string(layout.getString(r, 0)), layout.getMilliseconds(r, 1),
                      layout.getInteger(r, 2)};
        const std::optional<double> value =
            layout.isNull(r, 3) ? std::nullopt
                                : std::optional(valueAsStored(layout.getFloat(r, 3)));
        EXPECT_TRUE(values.emplace(key, value).second)
            << holder << " holds " << keyText(key) << " twice";
    }
    return values;
}

Values valuesOf(const Table& gain, const std::string& holder) {
    return valuesOf(gain.store(), gain.order(), holder);
}

Values labValues(LabConnection& connection) {
    const RecordStore lab = pullLabGain(connection, std::nullopt);
    std::vector<uint32_t> versions(lab.versionCount());
    for (uint32_t v = 0; v < versions.size(); ++v)
        versions[v] = v;
    return valuesOf(lab, versions, "the lab");
}

// "key: here value, in the lab value" for each key where the two differ.
std::vector<std::string> differences(const Values& here, const Values& lab) {
    std::set<Key> keys;
    for (const auto& [key, value] : here)
        keys.insert(key);
    for (const auto& [key, value] : lab)
        keys.insert(key);
    std::vector<std::string> lines;
    for (const Key& key : keys) {
        const auto h = here.find(key);
        const auto l = lab.find(key);
        if (h != here.end() && l != lab.end() && h->second == l->second) continue;
        lines.push_back(keyText(key) + ": here " +
                        (h == here.end() ? "absent" : valueText(h->second)) + ", in the lab " +
                        (l == lab.end() ? "absent" : valueText(l->second)));
    }
    return lines;
}

// A change a PC made: a key it no longer holds, or one it holds with a new value.
struct Change {
    Key key;
    bool gone = false;
    std::optional<double> value;
};

// A PC with its gain table file, the table loaded from it and its connection to the lab.
struct Client {
    // Pulls the lab into a new table file in `folder`: a full synchronisation of an empty
    // table.
    Client(int number_, const fs::path& folder, const std::string& address, unsigned seed)
        : number(number_),
          file(folder / "GainData.xml"),
          connection(addressOf(address)),
          random(seed) {
        fs::create_directories(folder);
        gain.assign(RecordStore(gainDataFields()));
        synchroniseFile();
        changes.clear();
    }

    int number;
    fs::path file;
    TableFiles files;
    Table gain{"cdsGainData", gainDataFields()};
    LabConnection connection;
    std::mt19937 random;
    // What the table held after its last synchronisation, for the keys edited while it
    // exchanged with the lab what they held at its snapshot: those edits go with the next one.
    Values settled;
    std::vector<Change> changes;
    int edits = 0;
    int windowSyncs = 0;

    std::string name() const { return "PC " + std::to_string(number); }

    // --- edits through the Table API, as a grid makes them ---
    void moveTo(const Key& key) {
        for (size_t p = 0; p < gain.recordCount(); ++p) {
            gain.moveTo(p);
            if (Key{gain.asString(0), gain.asMilliseconds(1), gain.asInteger(2)} == key) return;
        }
        throw std::runtime_error(name() + " holds no " + keyText(key));
    }
    void append(const Key& key, double value) {
        gain.append();
        gain.setString(0, std::get<0>(key));
        gain.setDateTime(1, fromMilliseconds(std::get<1>(key)));
        gain.setInteger(2, std::get<2>(key));
        gain.setFloat(3, value);
        gain.setInteger(4, 100 + edits);
        gain.post();
    }
    void setValue(const Key& key, double value) {
        moveTo(key);
        gain.edit();
        gain.setFloat(3, value);
        gain.post();
    }
    // A new date-time or amplifier; the instrument stays.
    void rekey(const Key& key, const Key& to) {
        moveTo(key);
        gain.edit();
        if (std::get<1>(to) != std::get<1>(key))
            gain.setDateTime(1, fromMilliseconds(std::get<1>(to)));
        if (std::get<2>(to) != std::get<2>(key)) gain.setInteger(2, std::get<2>(to));
        gain.post();
    }
    void remove(const Key& key) {
        moveTo(key);
        gain.deleteRecord();
    }

    // A value no other edit gives.
    double newValue() { return (number + 1) * 1000.0 + ++edits / 8.0; }

    // A key of the key space this table does not hold, made from `key` by a new date-time,
    // amplifier, or both; none after a few tries.
    std::optional<Key> freeKey(Key key, bool date, bool amplifier) {
        const Values held = valuesOf(gain, name());
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (date) {
                std::get<1>(key) =
                    (kFirstDay + static_cast<int64_t>(random() % kDays)) * kMillisecondsPerDay;
            }
            if (amplifier) std::get<2>(key) = 1 + static_cast<int32_t>(random() % kAmplifiers);
            if (!held.contains(key)) return key;
        }
        return std::nullopt;
    }

    // One random edit: an appended record, a new value, a new date-time or amplifier, or a
    // deleted record; `touched` hears the keys of the record before and after it.
    void edit(std::set<Key>& touched) {
        const unsigned roll = random() % 100;
        if (gain.isEmpty() || roll >= 75) {
            const std::optional<Key> key = freeKey({"TRI", 0, 0}, true, true);
            if (!key) return;
            append(*key, newValue());
            touched.insert(*key);
            return;
        }
        const Values held = valuesOf(gain, name());
        const Key key = std::next(held.begin(), random() % held.size())->first;
        if (roll < 35) {
            setValue(key, newValue());
        } else if (roll < 55) {
            const bool date = random() % 2 == 0;
            const std::optional<Key> to = freeKey(key, date, !date);
            if (!to) return;
            rekey(key, *to);
            touched.insert(*to);
        } else {
            remove(key);
        }
        touched.insert(key);
    }

    // The changes made since the last synchronisation: what differs between the table now and
    // what it held then, key by key.
    void noteChanges() {
        const Values now = valuesOf(gain, name());
        for (const auto& [key, value] : settled) {
            if (!now.contains(key)) changes.push_back({key, true, std::nullopt});
        }
        for (const auto& [key, value] : now) {
            const auto before = settled.find(key);
            if (before == settled.end() || before->second != value)
                changes.push_back({key, false, value});
        }
    }

    // A synchronisation in the window's three steps, with the edits of `meanwhile` made
    // between the exchange and the apply (it adds the keys they touch); then the table file
    // and the stands are written.
    void synchronise(const std::function<void(std::set<Key>&)>& meanwhile) {
        noteChanges();
        const Values atSnapshot = valuesOf(gain, name());
        std::vector<SyncStand> stands = readStands(file);
        const std::string labId = labIdentity(connection);
        std::optional<SyncStand> stand;
        for (const SyncStand& kept : stands) {
            if (kept.labId == labId) stand = kept;
        }
        const SyncSnapshot snapshot = snapshotForSync(gain, stand);
        EXPECT_FALSE(snapshot.full) << name() << ": the stand no longer fits its table";
        const SyncOutcome outcome = exchangeWithLab(connection, snapshot);
        std::set<Key> touched;
        meanwhile(touched);
        if (!touched.empty()) ++windowSyncs;
        SyncStand next = stand.value_or(SyncStand());
        const SyncReceived received = applyFromLab(gain, snapshot, outcome, next);
        EXPECT_FALSE(received.tableReplaced) << name();
        files.write(gain, file);
        keepStand(stands, next);
        writeStands(file, stands);
        settled = valuesOf(gain, name());
        for (const Key& key : touched) {
            const auto held = atSnapshot.find(key);
            if (held == atSnapshot.end()) {
                settled.erase(key);
            } else {
                settled[key] = held->second;
            }
        }
    }

    // A synchronisation as `varnello-cli lab sync` makes it.
    void synchroniseFile() {
        noteChanges();
        synchroniseTableFile(connection, gain, file, [&] { files.write(gain, file); });
        settled = valuesOf(gain, name());
    }
};

unsigned seedOfRun() {
    if (const char* text = std::getenv("VARNELLO_LAB_SEED")) return std::stoul(text);
    return 20261214;  // a fixed run by default; the threads still interleave as they will
}

// The lab's history after `after`: key -> "operation", new value.
std::map<Key, std::vector<std::pair<std::string, std::optional<double>>>> labHistorySince(
    LabConnection& connection, int64_t after) {
    const std::array<std::optional<std::string>, 1> since{std::to_string(after)};
    const PgResult result = connection.exec(
        "SELECT operation, machine_id, to_char(gain_time, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS'),"
        " amplifier, new_value FROM varnello.gain_history WHERE id > $1::bigint ORDER BY id",
        since);
    std::map<Key, std::vector<std::pair<std::string, std::optional<double>>>> history;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        const Key key{PQgetvalue(result.get(), row, 1),
                      parseIsoDateTime(PQgetvalue(result.get(), row, 2)).value().milliseconds,
                      std::atoi(PQgetvalue(result.get(), row, 3))};
        std::optional<double> value;
        if (!PQgetisnull(result.get(), row, 4))
            value = std::strtod(PQgetvalue(result.get(), row, 4), nullptr);
        history[key].emplace_back(PQgetvalue(result.get(), row, 0), value);
    }
    return history;
}

TEST(LabConverge, PcsEditingAtOnceEndWithTheLabsRecordsAndEveryChangeInItsHistory) {
    const unsigned seed = seedOfRun();
    std::cout << "LabConverge seed " << seed << " (VARNELLO_LAB_SEED=" << seed << " replays it)\n";
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));

    const std::string database = freshDatabase();
    const std::string address = connectionOf(database, "lab_writer");
    LabConnection writer(addressOf(address));
    mergeIntoLab(writer, gainRecords("TRI", kLabRecords), {"start.csv", 1},
                 {{"TRI", std::nullopt}});
    const int64_t start = latestLabChange(writer);

    testing_support::ScratchFolder scratch("varnello-converge");
    std::vector<std::unique_ptr<Client>> clients;
    for (int number = 0; number < kClients; ++number) {
        clients.push_back(std::make_unique<Client>(number,
                                                   scratch / ("pc" + std::to_string(number)),
                                                   address, seed + static_cast<unsigned>(number)));
        ASSERT_EQ(clients.back()->gain.recordCount(), static_cast<size_t>(kLabRecords));
    }

    std::latch ready(kClients);
    std::vector<std::thread> threads;
    for (const std::unique_ptr<Client>& client : clients) {
        threads.emplace_back([&, c = client.get()] {
            ready.arrive_and_wait();
            try {
                for (int step = 0; step < kSteps; ++step) {
                    const unsigned roll = c->random() % 100;
                    if (roll < 15) {
                        c->synchronise([](std::set<Key>&) {});
                    } else if (roll < 25) {
                        // As in the window: edits while the exchange runs.
                        const unsigned edits = 1 + c->random() % 3;
                        c->synchronise([&](std::set<Key>& touched) {
                            for (unsigned i = 0; i < edits; ++i)
                                c->edit(touched);
                        });
                    } else {
                        std::set<Key> touched;
                        c->edit(touched);
                    }
                }
            } catch (const std::exception& error) {
                ADD_FAILURE() << c->name() << " (seed " << seed << "): " << error.what();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_FALSE(HasFailure());

    for (int round = 0; round < 2; ++round) {
        for (const std::unique_ptr<Client>& client : clients)
            client->synchroniseFile();
    }

    const Values lab = labValues(writer);
    const auto history = labHistorySince(writer, start);
    size_t changes = 0, windowSyncs = 0;
    for (const std::unique_ptr<Client>& client : clients) {
        SCOPED_TRACE(client->name());
        EXPECT_EQ(differences(valuesOf(client->gain, client->name()), lab),
                  std::vector<std::string>{});
        // As a restarted program reads it.
        Table reloaded("cdsGainData", gainDataFields());
        TableFiles().load(reloaded, client->file);
        EXPECT_EQ(differences(valuesOf(reloaded, client->name()), lab), std::vector<std::string>{});

        for (const Change& change : client->changes) {
            const auto rows = history.find(change.key);
            bool found = false;
            std::string seen;
            if (rows != history.end()) {
                for (const auto& [operation, value] : rows->second) {
                    seen += " " + operation + " " + valueText(value) + ";";
                    found =
                        found ||
                        (change.gone ? operation == "DELETE" || operation == "REJECTED DELETE"
                                     : operation != "DELETE" && operation != "REJECTED DELETE" &&
                                           value == change.value);
                }
            }
            EXPECT_TRUE(found) << keyText(change.key) << ": "
                               << (change.gone ? "deleted" : "set to " + valueText(change.value))
                               << ", but the lab's history has:" << seen;
        }
        changes += client->changes.size();
        windowSyncs += static_cast<size_t>(client->windowSyncs);
    }
    std::cout << "LabConverge: " << changes << " changes, " << windowSyncs
              << " synchronisations with edits during the exchange, " << lab.size()
              << " records in the lab\n";
}

// Another PC changes a record in the lab while this one exchanges with it, and this one's
// edits of that key between the exchange and the apply add up to nothing: held back then, the
// lab's record still comes once the edits have gone.
TEST(LabConverge, ALabChangeHeldBackForEditsThatCameToNothingStillArrives) {
    const Key first{"TRI", kFirstDay * kMillisecondsPerDay, 1};  // value 1
    const Key second{"TRI", kFirstDay * kMillisecondsPerDay, 2};
    const Key added{"TRI", (kFirstDay + 5) * kMillisecondsPerDay, 10};
    const Key elsewhere{"TRI", (kFirstDay + 4) * kMillisecondsPerDay, 2};
    struct Case {
        const char* name;
        std::function<void(Client&)> inTheLab;   // by the other PC
        std::function<void(Client&)> meanwhile;  // here, between the exchange and the apply
    };
    const Case cases[] = {
        {"added there; appended and deleted here", [&](Client& b) { b.append(added, 5.5); },
         [&](Client& a) {
             a.append(added, 7.5);
             a.remove(added);
         }},
        {"added there; a record moved through its key here",
         [&](Client& b) { b.append(added, 5.5); },
         [&](Client& a) {
             a.rekey(second, added);
             a.rekey(added, elsewhere);
         }},
        {"a new value there; edited and edited back here",
         [&](Client& b) { b.setValue(first, 5.5); },
         [&](Client& a) {
             a.setValue(first, 7.5);
             a.setValue(first, 1.0);
         }},
        {"deleted there; edited and edited back here", [&](Client& b) { b.remove(first); },
         [&](Client& a) {
             a.setValue(first, 7.5);
             a.setValue(first, 1.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string database = freshDatabase();
        const std::string address = connectionOf(database, "lab_writer");
        LabConnection writer(addressOf(address));
        mergeIntoLab(writer, gainRecords("TRI", 10), {"start.csv", 1}, {{"TRI", std::nullopt}});
        testing_support::ScratchFolder scratch("varnello-converge");
        Client a(0, scratch / "a", address, 1);
        Client b(1, scratch / "b", address, 2);
        c.inTheLab(b);
        b.synchroniseFile();
        a.synchronise([&](std::set<Key>&) { c.meanwhile(a); });
        a.synchroniseFile();
        a.synchroniseFile();
        EXPECT_EQ(differences(valuesOf(a.gain, a.name()), labValues(writer)),
                  std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace varnello::lab
