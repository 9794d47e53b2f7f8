#pragma once

#include <QComboBox>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "datastore/DataSource.h"

namespace varnello {

// The instrument the Graphs tab plots: a drop-down list of "All instruments" followed by the
// Machine of every row of the instrument table in table order, each keyed by its MachineID
// (a null MachineID reads as empty). The list follows the table as it changes; the choice is
// the chosen entry's key and survives changes of the list while some row still has that key,
// else it falls back to all instruments.
class InstrumentFilterBox : public QComboBox, private TableObserver {
    Q_OBJECT
  public:
    static constexpr const char* kAllInstruments = "All instruments";

    InstrumentFilterBox(DataSource& instruments, QWidget* parent);
    ~InstrumentFilterBox() override;
    InstrumentFilterBox(const InstrumentFilterBox&) = delete;
    InstrumentFilterBox& operator=(const InstrumentFilterBox&) = delete;

    // The chosen instrument's MachineID (table bytes); none for all instruments.
    const std::optional<std::string>& key() const { return key_; }

  signals:
    // The operator chose an entry (the same one again included).
    void instrumentChosen();

  private:
    void tableChanged(const Table& table, TableEvent event) override;
    void rebuild();
    void choose(int index);
    void showKey();

    DataSource& source_;
    QStringList names_;               // the Machine of every row, as listed after the first
    std::vector<std::string> keys_;   // the MachineID of every row
    std::optional<std::string> key_;  // none: all instruments
};

}  // namespace varnello
