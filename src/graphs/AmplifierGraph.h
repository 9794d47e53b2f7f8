#pragma once

#include <optional>
#include <string_view>

#include "datastore/DataSource.h"
#include "graphs/BusyIndicator.h"

namespace varnello {

class PointChart;
class Table;

// Keeps the chart's series equal to the graph table: one point per record in table order,
// X the GainDateTime and Y the GainValue, a null GainValue giving a null point. It rebuilds
// the series when the table is opened, emptied or loaded, or has a record posted or
// deleted, and empties it when the table closes. A rebuild reads the records where they
// stand, so the table's current record and its other views are left alone; it never
// re-enters itself. Each rebuild of an open table runs under the busy indicator, if one is
// given, which ends after the chart's repaint.
class ChartBinding : private TableObserver {
  public:
    ChartBinding(DataSource& graphSource, PointChart& chart, BusyIndicator* busy = nullptr);
    ~ChartBinding() override;
    ChartBinding(const ChartBinding&) = delete;
    ChartBinding& operator=(const ChartBinding&) = delete;

    void rebuild();
    // Holds back rebuilds (nested); the last resume rebuilds once.
    void holdRebuilds();
    void resumeRebuilds();

  private:
    void tableChanged(const Table& table, TableEvent event) override;

    DataSource& source_;
    PointChart& chart_;
    BusyIndicator* busy_;
    int holds_ = 0;
    bool rebuilding_ = false;
};

// Update Graph: empties the graph table, then copies into it every gain record whose
// Amplifier equals the combo's text read as an integer (leading blanks, a sign, decimal
// digits, or hexadecimal after "$", "x", "X", "0x" or "0X"), in table order; titles the chart
// "Amplifier = " and the text as typed, and shows it. Without an instrument the records of
// every instrument are copied; with one, only those whose MachineID holds exactly its bytes
// (table bytes; a null MachineID reads as empty). A text that is no integer fails with
// "'%s' is not a valid integer value" after the graph table was emptied, leaving the title
// and visible flag as they were. The chart is rebuilt once, after the copy, so the update
// costs one walk of the gain table.
void updateAmplifierGraph(Table& gain, Table& graph, ChartBinding& binding, PointChart& chart,
                          std::string_view comboText,
                          std::optional<std::string_view> instrument = std::nullopt);

}  // namespace varnello
