/*
 * Checks the window after an action against the data behind it, throwing SoakFailure through fail
 * at the first mismatch. checkWindow runs a fixed order: message boxes, windows left open, every
 * grid against its table, the gain chart against the graph table, and the statistics panel against
 * a recomputation. Messages are checked at the start and again at the end, since checkStatistics
 * processes events and finishes pending figures, which can raise boxes of their own. The rows
 * sampled in the grids are drawn from the session's generator, so the checks consume its draws.
 */
#include "soak/SoakChecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "datastore/DataModule.h"
#include "graphs/AmplifierNumber.h"
#include "graphs/GainSeries.h"
#include "graphs/PointChart.h"
#include "platform/TableText.h"
#include "shell/AboutBox.h"
#include "shell/ChartArea.h"
#include "shell/DriftStrip.h"
#include "shell/InstrumentFilterBox.h"
#include "shell/MainWindow.h"
#include "shell/SheetImportDialog.h"
#include "shell/TableGrid.h"
#include "shell/TableGridModel.h"
#include "soak/SoakSession.h"

namespace varnello::soak {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw SoakFailure(what);
}

// Messages no operator action may bring: they tell of a table used in the wrong state.
void checkMessages(SoakSession& s) {
    // An escaped error fails at once, before the message boxes are looked at.
    if (!s.escaped.boxes.empty())
        fail("an error escaped every handler: " + s.escaped.boxes.front().text.toStdString());
    static const char* const internal[] = {"closed dataset", "not in edit or insert mode",
                                           "field index out of range", "unexpected error",
                                           "could not be saved"};
    // Matching is a case-insensitive substring test; the list is cleared afterwards, so each box
    // is judged once and the next call sees only new ones.
    for (const auto& box : s.messages.boxes) {
        for (const char* text : internal)
            if (box.text.contains(QString::fromLatin1(text), Qt::CaseInsensitive))
                fail("message box \"" + box.caption.toStdString() +
                     "\": " + box.text.toStdString());
    }
    s.messages.boxes.clear();
}

void checkNoWindowLeft(SoakSession& s) {
    if (QApplication::activeModalWidget() != nullptr)
        fail("a modal window is left open: " +
             QApplication::activeModalWidget()->objectName().toStdString());
    if (QApplication::activePopupWidget() != nullptr) fail("a popup is left open");
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == &s.form() || !window->isVisible()) continue;
        // Tooltip windows may stay visible without failing the check.
        if (window->windowType() == Qt::ToolTip) continue;
        fail("a window is left open: " + window->objectName().toStdString() + " (" +
             window->metaObject()->className() + ")");
    }
    // The dialogs of a command live for that command only.
    for (QDialog* dialog : s.form().findChildren<QDialog*>()) {
        // Only import dialogs and about boxes must be destroyed; other dialogs may remain as
        // hidden children of the form.
        if (qobject_cast<SheetImportDialog*>(dialog) != nullptr ||
            qobject_cast<AboutBox*>(dialog) != nullptr)
            fail(std::string("a ") + dialog->metaObject()->className() + " outlived its command");
    }
    if (!s.form().isVisible()) fail("the main window is hidden");
    if (s.form().definitionContents() == nullptr || s.form().gainDataContents() == nullptr)
        fail("the tabs are not bound to the tables");
}

// Every grid lists its table's rows: the count, the current row and the texts of the rows
// around the current one and a few others.
void checkGrid(SoakSession& s, TableGrid& grid) {
    const TableGridModel& model = *grid.gridModel();
    const Table& table = grid.table();
    const std::string name = grid.objectName().toStdString();
    // An inactive table counts as having no rows.
    const int rows = static_cast<int>(table.active() ? table.rowCount() : 0);
    if (model.rowCount() != rows)
        fail(name + " shows " + std::to_string(model.rowCount()) + " rows, its table has " +
             std::to_string(rows));
    // With no rows there is no current row to compare, so the checks stop here.
    if (rows == 0) return;
    const int current = static_cast<int>(table.position());
    if (model.currentRow() != current)
        fail(name + " marks row " + std::to_string(model.currentRow()) +
             " current, its table row " + std::to_string(current));
    if (grid.currentIndex().isValid() && grid.currentIndex().row() != current)
        fail(name + " has its cursor on row " + std::to_string(grid.currentIndex().row()) +
             ", its table on row " + std::to_string(current));
    // For example, with 10 rows and the table on row 4, rows 0, 9 and 4 are checked, plus four
    // random rows below 10; a row may be checked more than once.
    std::vector<int> sample = {0, rows - 1, current};
    for (int extra = 0; extra < 4; ++extra)
        sample.push_back(s.random.below(rows));
    for (int row : sample) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const auto field = static_cast<size_t>(column);
            // The table's display text is converted by field type the way the model's cells should
            // be before the two are compared.
            const QString expected = fromFieldText(
                table.fields()[field].type, table.displayTextAt(static_cast<size_t>(row), field));
            const QString shown = model.data(model.index(row, column)).toString();
            if (shown != expected)
                fail(name + " row " + std::to_string(row) + " column " + std::to_string(column) +
                     " shows \"" + shown.toStdString() + "\", its table \"" +
                     expected.toStdString() + "\"");
        }
    }
}

// The gain chart plots the graph table: one point per record, in ascending date (equal dates
// in table order).
void checkChart(SoakSession& s) {
    const Table& graph = s.dataModule().gainDataGraph;
    // Outside Browse state the whole check is skipped.
    if (graph.state() != TableState::Browse) return;  // a row being edited is not plotted yet
    const size_t time = graph.fieldByName("GainDateTime");
    const size_t value = graph.fieldByName("GainValue");
    std::vector<ChartPoint> expected;
    for (size_t row = 0; row < graph.recordCount(); ++row) {
        ChartPoint point;
        point.x = graph.asFloatAt(row, time);
        point.isNull = graph.isNullAt(row, value);
        // A null value gives y zero, and y is then left out of the comparison below.
        point.y = point.isNull ? 0 : graph.asFloatAt(row, value);
        expected.push_back(point);
    }
    // stable_sort keeps table order among equal dates.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
    const std::vector<ChartPoint>& shown = s.form().pointChart().points();
    if (shown.size() != expected.size())
        fail("the chart has " + std::to_string(shown.size()) + " points, the graph table " +
             std::to_string(expected.size()) + " records");
    for (size_t i = 0; i < shown.size(); ++i) {
        const bool same = shown[i].x == expected[i].x && shown[i].isNull == expected[i].isNull &&
                          (expected[i].isNull || shown[i].y == expected[i].y);
        if (!same) {
            std::ostringstream out;
            out << "chart point " << i << " is (" << shown[i].x << ", " << shown[i].y
                << "), the graph table's (" << expected[i].x << ", " << expected[i].y << ")";
            fail(out.str());
        }
    }
}

// The statistics panel lists the series in view: the ppm view's as the gain table gives them
// now, the Gain view's as its chart shows them.
void checkStatistics(SoakSession& s) {
    DriftStrip& strip = s.form().chartArea().driftStrip();
    // A hidden strip has no statistics to check.
    if (strip.isHidden()) return;
    QApplication::processEvents();
    // Events are processed and pending figures finished first, so the panel reflects the latest
    // state before it is compared.
    strip.finishPendingFigures();

    // The ppm view's series come from the gain table, the Gain view's from its chart.
    std::vector<GainSeries> series;
    if (strip.ppmView()) {
        GainSeriesFilter filter;
        filter.instrument = s.graphChoice.instrument;
        const auto* list = strip.findChild<QLineEdit*>(QStringLiteral("edAmplifiers"));
        const std::optional<AmplifierList> amplifiers =
            parseAmplifierList(toCoreText(list->text()));
        // An amplifier text that does not parse gives an empty amplifier list in the filter; "all"
        // leaves the filter's amplifiers unset.
        if (!amplifiers) {
            filter.amplifiers = std::vector<int32_t>{};
        } else if (!amplifiers->all) {
            filter.amplifiers = amplifiers->numbers;
        }
        series = readGainSeries(s.dataModule().gainData, filter);
    } else if (s.graphChoice.updated && s.graphChoice.amplifier) {
        GainSeries shown{s.graphChoice.instrument.value_or(InstrumentFilterBox::kAllInstruments),
                         *s.graphChoice.amplifier,
                         {}};
        for (const ChartPoint& point : s.form().pointChart().points())
            if (!point.isNull && std::isfinite(point.x) && std::isfinite(point.y))
                shown.points.push_back({point.x, point.y});
        if (!shown.points.empty()) series.push_back(std::move(shown));
    }
    DriftSettings settings;
    settings.excludeOutliers =
        strip.findChild<QCheckBox*>(QStringLiteral("chkExcludeOutliers"))->isChecked();
    const AxisRange& bottom = s.form().chartArea().shownChart().range(AxisId::Bottom);
    const std::optional<DateRange> range =
        bottom.automatic ? std::nullopt : std::optional(DateRange(bottom.minimum, bottom.maximum));
    const std::vector<SeriesDrift> expected = analyseSeries(series, range, settings);

    const auto* figures = strip.findChild<QTableWidget*>(QStringLiteral("grdDriftFigures"));
    // The row count is compared first, which keeps the expected index below in range.
    if (figures->rowCount() != static_cast<int>(expected.size()))
        fail("the statistics list " + std::to_string(figures->rowCount()) + " series, expected " +
             std::to_string(expected.size()));
    for (int r = 0; r < figures->rowCount(); ++r) {
        const SeriesDrift& row = expected[static_cast<size_t>(r)];
        const QString cells[] = {fromTableText(row.instrument), QString::number(row.amplifier),
                                 QString::number(row.analysis.figures.n),
                                 QString::number(row.analysis.outliers),
                                 QString::number(row.analysis.steps.size())};
        // Only these five columns are compared: instrument, amplifier, point count, outliers and
        // number of steps.
        const int columns[] = {0, 1, 2, 12, 13};
        for (size_t c = 0; c < std::size(columns); ++c) {
            const QTableWidgetItem* item = figures->item(r, columns[c]);
            const QString shown = item != nullptr ? item->text() : QString();
            if (shown != cells[c])
                fail("statistics row " + std::to_string(r) + " column " +
                     std::to_string(columns[c]) + " shows \"" + shown.toStdString() +
                     "\", a recomputation gives \"" + cells[c].toStdString() + "\"");
        }
    }
}

}  // namespace

void checkWindow(SoakSession& s) {
    // Runs after each action; the second message check catches boxes raised while the checks
    // processed events.
    checkMessages(s);
    checkNoWindowLeft(s);
    for (TableGrid* grid : s.form().findChildren<TableGrid*>())
        checkGrid(s, *grid);
    checkChart(s);
    checkStatistics(s);
    checkMessages(s);
}

}  // namespace varnello::soak
