/*
 * Links a point chart to a graph table and fills that table from a gain table. ChartBinding
 * registers with the data source when built and unregisters when destroyed. In between, table
 * events either clear the chart or call rebuild, which turns each row's GainDateTime and GainValue
 * into a chart point. updateAmplifierGraph holds the binding's rebuilds while it copies the
 * matching gain rows into the graph table. Releasing the hold then causes one rebuild.
 */
#include "graphs/AmplifierGraph.h"

#include <string>

#include "common/Error.h"
#include "datastore/Table.h"
#include "graphs/AmplifierNumber.h"
#include "graphs/PointChart.h"

namespace varnello {

ChartBinding::ChartBinding(DataSource& graphSource, PointChart& chart, BusyIndicator* busy)
    : source_(graphSource), chart_(chart), busy_(busy) {
    // Registers before the first rebuild, so events from this point on reach tableChanged. The
    // rebuild then fills the chart from whatever the table holds now.
    source_.attach(this);
    rebuild();
}

ChartBinding::~ChartBinding() {
    // Unregisters so the source stops calling tableChanged on this object once it is gone.
    source_.detach(this);
}

void ChartBinding::holdRebuilds() {
    ++holds_;
}

void ChartBinding::resumeRebuilds() {
    // A resume with no matching hold does nothing, because holds_ stays at zero. Only the resume
    // that takes the count from 1 to 0 rebuilds. For example, hold, hold, resume, resume rebuilds
    // once, at the second resume.
    if (holds_ > 0 && --holds_ == 0) rebuild();
}

void ChartBinding::rebuild() {
    // If rebuild is called again while a rebuild is running, the inner call returns at once.
    if (rebuilding_) return;
    const Table& table = source_.table();
    // Ends the busy indicator, the repaint hold and the rebuild however the scope is left,
    // the repaint first.
    struct Rebuilding {
        ChartBinding& binding;
        bool busy;
        // The busy indicator is used only when the table is active and a BusyIndicator was given.
        Rebuilding(ChartBinding& b, bool showBusy) : binding(b), busy(showBusy && b.busy_) {
            binding.rebuilding_ = true;
            if (busy) binding.busy_->begin();
            binding.chart_.holdRepaint();
        }
        // Also runs when addPoint or a table read throws. Repainting resumes before the busy
        // indicator ends, so the indicator covers the repaint. rebuilding_ is cleared last.
        ~Rebuilding() {
            binding.chart_.resumeRepaint();
            if (busy) binding.busy_->end();
            binding.rebuilding_ = false;
        }
        // A copy would run the destructor twice, resuming the repaint and ending the busy
        // indicator twice.
        Rebuilding(const Rebuilding&) = delete;
        Rebuilding& operator=(const Rebuilding&) = delete;
    } rebuilding(*this, table.active());
    // Clearing happens even for an inactive table, so a closed table leaves an empty series.
    chart_.clear();
    if (table.active()) {
        // Field indexes are looked up once, outside the row loop.
        const size_t x = table.fieldByName("GainDateTime");
        const size_t y = table.fieldByName("GainValue");
        const size_t rows = table.rowCount();
        for (size_t row = 0; row < rows; ++row) {
            // A null GainValue gives a point with Y set to 0 and its null flag set. X is read
            // either way.
            const bool isNull = table.isNullAt(row, y);
            chart_.addPoint(table.asFloatAt(row, x), isNull ? 0 : table.asFloatAt(row, y), isNull);
        }
    }
}

void ChartBinding::tableChanged(const Table& table, TableEvent event) {
    // Closed clears the chart without a rebuild. The other listed events rebuild only when no hold
    // is active. An event that arrives during a hold is dropped, because the resume that ends the
    // hold rebuilds anyway.
    switch (event) {
        case TableEvent::Closed:
            chart_.clear();
            break;
        case TableEvent::Opened:
        case TableEvent::DataChanged:
        case TableEvent::RecordPosted:
        case TableEvent::RecordDeleted:
            if (holds_ == 0 && table.active()) rebuild();
            break;
        default:
            break;
    }
}

void updateAmplifierGraph(Table& gain, Table& graph, ChartBinding& binding, PointChart& chart,
                          std::string_view comboText, std::optional<std::string_view> instrument) {
    // Opening and emptying come before parsing, so an invalid text still leaves the graph table
    // empty.
    graph.open();
    graph.emptyTable();
    // Moves the gain table's current record to the first one. The copy below reads rows by index
    // and does not move it.
    gain.first();
    const std::optional<int32_t> amplifier = parseAmplifierNumber(comboText);
    if (!amplifier) {
        throw Error(formatMessage("'%s' is not a valid integer value", {comboText}));
    }

    const size_t gainMachine = gain.fieldByName("MachineID");
    const size_t gainAmplifier = gain.fieldByName("Amplifier");
    const size_t gainDate = gain.fieldByName("GainDateTime");
    const size_t gainValue = gain.fieldByName("GainValue");
    const size_t gainRow = gain.fieldByName("iRow");
    const size_t graphDate = graph.fieldByName("GainDateTime");
    const size_t graphValue = graph.fieldByName("GainValue");
    const size_t graphRow = graph.fieldByName("iRow");

    // The hold keeps each post from triggering its own rebuild. Resume's destructor releases the
    // hold even if an append or set throws.
    binding.holdRebuilds();
    struct Resume {
        ChartBinding& binding;
        ~Resume() { binding.resumeRebuilds(); }
    } resume{binding};
    const size_t rows = gain.recordCount();
    for (size_t row = 0; row < rows; ++row) {
        // The stored Amplifier value is truncated toward zero before comparing, so 3.7 counts as
        // amplifier 3.
        if (static_cast<int32_t>(gain.asFloatAt(row, gainAmplifier)) != *amplifier) continue;
        if (instrument && gain.asStringAt(row, gainMachine) != *instrument) continue;
        graph.append();
        graph.setDateTime(graphDate, gain.asFloatAt(row, gainDate));
        graph.setFloat(graphValue, gain.asFloatAt(row, gainValue));
        graph.setInteger(graphRow, static_cast<int32_t>(gain.asFloatAt(row, gainRow)));
        graph.post();
    }
    // Skipped for an empty table, so the current record stays where first() left it.
    if (rows > 0) gain.last();  // the walk ends on the last record
    graph.first();
    chart.setTitleLines({"Amplifier = " + std::string(comboText)});
    chart.setVisible(true);
}

}  // namespace varnello
