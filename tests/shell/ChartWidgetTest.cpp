/*
 * Tests the chart widget both inside the running program and on its own. The program tests start
 * the program through the fixture and reach widgets on the main form by object name, checking the
 * combo box error text, the busy cursor around graph rebuilds and the Graphs tab layout. The
 * standalone tests pair a PointChart of 20 points with a ChartWidget, drive the widget with mouse
 * and wheel events, and read the chart's axis ranges back. Input on the widget changes the chart,
 * and the chart's visibility shows in the widget.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QTabWidget>
#include <QTest>
#include <vector>

#include "datastore/DataModule.h"

#include "graphs/PointChart.h"
#include "shell/ChartWidget.h"
#include "shell/MainWindow.h"
#include "shell/ProgramTestSupport.h"

namespace varnello {
namespace {

class ChartOnGraphsTab : public testing_support::ProgramTest {};

// The error box must quote the non-ASCII letters character for character, so no step between the
// combo box and the message may narrow the text.
TEST_F(ChartOnGraphsTab, ANonIntegerComboTextKeepsItsLettersInTheErrorBox) {
    auto program = start();
    auto* combo = program->form().findChild<QComboBox*>("cbAmplifiers");
    const QString text = QStringLiteral("\u00E4\u20AC\u00B5 8");  // "ä€µ 8"
    combo->setEditText(text);
    // Setting the edit text alone triggers the integer check, and exactly one box must appear.
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "'" + text + "' is not a valid integer value.");
}

// Deleting a record rebuilds the graph once, and the edit-and-post rebuilds it again, so two
// repaints are expected. Each repaint must still see the wait cursor, and afterwards no override
// cursor may remain.
TEST_F(ChartOnGraphsTab, EveryRebuildOfTheGraphShowsTheBusyCursorUntilItsRepaint) {
    auto program = start();
    PointChart& chart = program->form().pointChart();
    Table& graph = program->dataModule().gainDataGraph;
    std::vector<bool> busyAtRepaint;
    // Runs at each repaint and records whether the top override cursor is the wait cursor.
    chart.setRepaintListener([&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        busyAtRepaint.push_back(cursor != nullptr && cursor->shape() == Qt::WaitCursor);
    });
    graph.first();
    graph.deleteRecord();
    graph.edit();
    graph.setFloat(1, 2.5);
    graph.post();
    EXPECT_EQ(busyAtRepaint, (std::vector<bool>{true, true}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ChartOnGraphsTab, FillsTheTabBesideA254PixelPanel) {
    auto program = start();
    // Index 3 brings the Graphs tab forward; processing events lets the layout set the geometry
    // that is checked below.
    program->form().findChild<QTabWidget*>("PageControl1")->setCurrentIndex(3);
    QCoreApplication::processEvents();
    auto* tab = program->form().findChild<QWidget*>("tsGraphs");
    auto* chart = program->form().findChild<ChartWidget*>("DBChart1");
    auto* panel = program->form().findChild<QWidget*>("Panel2");
    ASSERT_TRUE(tab && chart && panel);
    EXPECT_EQ(chart->parentWidget(), tab);
    EXPECT_EQ(panel->parentWidget(), tab);
    // The chart takes all but the rightmost 254 pixels and the panel takes that strip, so together
    // they fill the tab.
    EXPECT_EQ(chart->geometry(), QRect(0, 0, tab->width() - 254, tab->height()));
    EXPECT_EQ(panel->geometry(), QRect(tab->width() - 254, 0, 254, tab->height()));
    // At the window's default size; varnello-cli plot takes this as its default size.
    EXPECT_EQ(chart->size(), QSize(538, 413));
    // The chart model's own width must follow the widget's, since exported pictures take the
    // model's size.
    EXPECT_EQ(chart->chart().width(), 538);
}

// Twenty points one day apart, x from 37000 to 37019, y rising by 0.01 each, shown in a 500 by 400
// widget.
class ChartWidgetTest : public ::testing::Test {
  protected:
    ChartWidgetTest() {
        for (int i = 0; i < 20; ++i)
            chart.addPoint(37000 + i, 1.0 + i * 0.01);
        widget.resize(500, 400);
        widget.show();
    }
    // Members initialise in declaration order, so this runs before chart and widget are built, and
    // a widget needs the application to exist first.
    bool application_ = (testing_support::ensureApplication(), true);  // before any widget
    PointChart chart;
    ChartWidget widget{chart, RegionalFormats{}};
};

TEST_F(ChartWidgetTest, HidesWhileTheChartIsNotVisible) {
    chart.setVisible(false);
    EXPECT_FALSE(widget.isVisible());
    chart.setVisible(true);
    EXPECT_TRUE(widget.isVisible());
}

// While the left button is held, a black rubber band is drawn. onBandEdge lies on its top edge, 30
// pixels right of the start, so it turns black only during the drag. Dragging down and right
// zooms; dragging up and left undoes the zoom and makes the bottom axis automatic again.
TEST_F(ChartWidgetTest, LeftDragRightZoomsAndDragLeftUndoes) {
    const PixelRect plot = widget.currentLayout().plot;
    const QPoint from(plot.left + 20, plot.top + 20);
    const QPoint to = from + QPoint(60, 60);
    const QPoint onBandEdge(from.x() + 30, from.y());
    EXPECT_NE(widget.grab().toImage().pixelColor(onBandEdge), QColor(Qt::black));
    QTest::mousePress(&widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(&widget, to);
    EXPECT_EQ(widget.grab().toImage().pixelColor(onBandEdge), QColor(Qt::black));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, to);
    EXPECT_TRUE(chart.zoomed());
    EXPECT_FALSE(chart.range(AxisId::Bottom).automatic);

    QTest::mousePress(&widget, Qt::LeftButton, {}, to);
    QTest::mouseMove(&widget, from);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, from);
    EXPECT_FALSE(chart.zoomed());
    EXPECT_TRUE(chart.range(AxisId::Bottom).automatic);
}

// Wheel deltas are summed, and the axes move once per full 120. Eight deltas of 15, three of 40,
// and −100 + 50 − 70 each total −120, so each must give exactly the one-notch range. A total of
// −119 moves nothing and leaves the axis automatic.
TEST(ChartWidgetWheel, SmallDeltasAddUpToTheNotchesOfAWheel) {
    testing_support::ensureApplication();
    // Builds a new chart and widget on each call, so no summed delta carries over from one case to
    // the next.
    auto leftAfter = [](const std::vector<int>& deltas) {
        PointChart chart;
        for (int i = 0; i < 20; ++i)
            chart.addPoint(37000 + i, 1.0 + i * 0.01);
        ChartWidget widget{chart, RegionalFormats{}};
        widget.resize(500, 400);
        const QPointF at(100, 100);
        for (int delta : deltas) {
            // Only the vertical angle delta is set; a negative value turns the wheel towards the
            // operator.
            QWheelEvent event(at, widget.mapToGlobal(at), {}, {0, delta}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&widget, &event);
        }
        return chart.range(AxisId::Left);
    };
    const AxisRange oneNotch = leftAfter({-120});
    ASSERT_FALSE(oneNotch.automatic);
    struct Case {
        const char* name;
        std::vector<int> deltas;
    } cases[] = {
        {"eight of 15", std::vector<int>(8, -15)},
        {"three of 40", {-40, -40, -40}},
        {"back and forth", {-100, 50, -70}},
    };
    for (const Case& c : cases) {
        const AxisRange left = leftAfter(c.deltas);
        EXPECT_FALSE(left.automatic) << c.name;
        EXPECT_EQ(left.minimum, oneNotch.minimum) << c.name;
        EXPECT_EQ(left.maximum, oneNotch.maximum) << c.name;
    }
    EXPECT_TRUE(leftAfter({-119}).automatic) << "less than a notch";
}

// One notch of −120 inside the plot makes the left axis manual and raises its minimum above the
// one laid out before.
TEST_F(ChartWidgetTest, WheelTowardsTheOperatorMovesTheVerticalAxesUp) {
    const ChartLayout before = widget.currentLayout();
    QPoint centre(before.plot.left + 50, before.plot.top + 50);
    QWheelEvent down(centre, widget.mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &down);
    const AxisRange left = chart.range(AxisId::Left);
    EXPECT_FALSE(left.automatic);
    EXPECT_GT(left.minimum, before.left.minimum);
}

}  // namespace
}  // namespace varnello
