#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "datastore/DataModule.h"
#include "graphs/PointChart.h"
#include "platform/PictureSaveDialog.h"
#include "platform/ReportSaveDialog.h"
#include "shell/ChartArea.h"
#include "shell/ChartWidget.h"
#include "shell/DriftStrip.h"
#include "shell/ProgramTestSupport.h"
#include "support/ShellCommand.h"

namespace varnello {
namespace {

constexpr double kFirstDay = 44000;  // 18 June 2020
constexpr int kDays = 40;

class FixedPictureDialog : public PictureSaveDialog {
  public:
    explicit FixedPictureDialog(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> choose(const std::string& /*folder*/) override { return path_; }

  private:
    std::string path_;
};

// A program whose gain table holds 40 daily calibrations of amplifiers 1 and 2 of TRI (amplifier
// 1 rises by 50 ppm from day 20 on; both scatter by 1 ppm) and three of amplifier 1 of NEP.
class DriftStripTest : public testing_support::ProgramTest {
  protected:
    void SetUp() override {
        program = start();
        ASSERT_NE(program, nullptr);
        Table& gain = program->dataModule().gainData;
        gain.emptyTable();
        for (int day = 0; day < kDays; ++day) {
            const double scatter = 1e-6 * std::sin(day * 2.3);
            add("TRI", 1, kFirstDay + day, 1.0 + scatter + (day >= 20 ? 50e-6 : 0));
            add("TRI", 2, kFirstDay + day, 2.0 * (1.0 + scatter));
        }
        for (int day = 0; day < 3; ++day)
            add("NEP", 1, kFirstDay + day, 0.5);
        program->form().findChild<QTabWidget*>("PageControl1")->setCurrentIndex(3);
        strip = &program->form().chartArea().driftStrip();
        figures = strip->findChild<QTableWidget*>("grdDriftFigures");
        ASSERT_NE(figures, nullptr);
    }
    void add(const char* machine, int amplifier, double when, double value) {
        Table& gain = program->dataModule().gainData;
        gain.append();
        gain.setString(0, machine);
        gain.setDateTime(1, when);
        gain.setInteger(2, amplifier);
        gain.setFloat(3, value);
        gain.post();
    }
    QAction* driftAction() const { return program->form().findChild<QAction*>("DriftAnalysis1"); }
    void showPpmView(const QString& amplifiers) {
        auto* edit = strip->findChild<QLineEdit*>("edAmplifiers");
        edit->setText(amplifiers);
        emit edit->editingFinished();
        strip->findChild<QRadioButton*>("rbPpmView")->click();
        strip->finishPendingFigures();
    }
    // The statistics table's lines as "instrument amplifier n".
    QStringList figureLines() const {
        strip->finishPendingFigures();
        QStringList lines;
        for (int row = 0; row < figures->rowCount(); ++row)
            lines << figures->item(row, 0)->text() + " " + figures->item(row, 1)->text() + " " +
                         figures->item(row, 2)->text();
        return lines;
    }
    QString cell(int row, const char* column) const {
        for (int c = 0; c < figures->columnCount(); ++c)
            if (figures->horizontalHeaderItem(c)->text() == column)
                return figures->item(row, c)->text();
        return "no column";
    }

    std::unique_ptr<Program> program;
    DriftStrip* strip = nullptr;
    QTableWidget* figures = nullptr;
};

TEST_F(DriftStripTest, UntilItIsTurnedOnTheGraphsTabIsAsItWas) {
    ASSERT_NE(driftAction(), nullptr);
    EXPECT_TRUE(driftAction()->isCheckable());
    EXPECT_FALSE(driftAction()->isChecked());
    EXPECT_TRUE(strip->isHidden());
    QWidget* tab = program->form().findChild<QWidget*>("tsGraphs");
    QWidget* chart = program->form().findChild<QWidget*>("DBChart1");
    EXPECT_EQ(QRect(chart->mapTo(tab, QPoint(0, 0)), chart->size()),
              QRect(0, 0, tab->width() - 254, tab->height()));

    driftAction()->trigger();
    EXPECT_FALSE(strip->isHidden());
    EXPECT_LT(chart->height(), tab->height()) << "the strip takes the room under the chart";
    EXPECT_GE(strip->mapTo(tab, QPoint(0, 0)).y(), chart->height()) << "under the chart";
    driftAction()->trigger();
    EXPECT_TRUE(strip->isHidden());
    EXPECT_EQ(chart->height(), tab->height());
}

// The Gain view's figures are those of the points its chart draws: the last update's amplifier
// of the chosen instrument (or of all), within the chart's zoom, less what the graph grid
// deleted.
TEST_F(DriftStripTest, TheGainViewsFiguresAreThoseOfItsChart) {
    driftAction()->trigger();
    EXPECT_TRUE(figureLines().isEmpty()) << "no update yet: the amplifier is not known";
    auto* amplifiers = program->form().findChild<QComboBox*>("cbAmplifiers");
    amplifiers->setCurrentText("2");
    EXPECT_EQ(figureLines(), QStringList{"All instruments 2 40"});
    amplifiers->setCurrentText("1");
    EXPECT_EQ(figureLines(), QStringList{"All instruments 1 43"}) << "TRI's 40 and NEP's 3";
    Table& instruments = program->dataModule().massSpecs;
    instruments.append();
    instruments.setString(0, "TRI");
    instruments.setString(1, "Triton");
    instruments.post();
    auto* box = program->form().findChild<QComboBox*>("cbInstruments");
    box->setCurrentIndex(box->findText("Triton"));
    emit box->activated(box->currentIndex());
    EXPECT_EQ(figureLines(), QStringList{"TRI 1 40"});
    EXPECT_EQ(cell(0, "Steps"), "1");

    Table& graph = program->dataModule().gainDataGraph;
    graph.last();
    graph.deleteRecord();
    QTest::qWait(0);
    EXPECT_EQ(program->form().pointChart().points().size(), 39u);
    EXPECT_EQ(figureLines(), QStringList{"TRI 1 39"});

    // A zoom on the first ten days: the figures of those days only.
    PointChart& chart = program->form().pointChart();
    chart.saveRanges();
    chart.setRange(AxisId::Bottom, {kFirstDay - 0.5, kFirstDay + 9.5, false});
    EXPECT_EQ(figureLines(), QStringList{"TRI 1 10"});
    EXPECT_EQ(cell(0, "Steps"), "0");
    chart.restoreSavedRanges();
    EXPECT_EQ(figureLines(), QStringList{"TRI 1 39"});

    // Bound again, the strip no longer knows what the chart was updated for.
    program->form().bindDataModule(&program->dataModule());
    EXPECT_TRUE(figureLines().isEmpty());
    program->form().findChild<QComboBox*>("cbAmplifiers")->setCurrentText("2");
    EXPECT_EQ(figureLines(), QStringList{"All instruments 2 40"});
}

// The service log splits the series: a board change at amplifier 1's step explains it, a later
// step stays unexplained; a bake-out of every amplifier draws one line. The latest calibration
// of amplifier 2, 30 ppm off its line, is beyond the action limit.
TEST_F(DriftStripTest, ServiceEventsAndControlLimitsShowInTheStripAndTheCharts) {
    for (int day = kDays; day < kDays + 20; ++day)
        add("TRI", 1, kFirstDay + day, 1.0 + 1e-6 * std::sin(day * 2.3) + 90e-6);
    add("TRI", 2, kFirstDay + kDays, 2.0 * (1.0 + 30e-6));
    Table& log = program->dataModule().serviceLog;
    const struct {
        int amplifier;
        double day;
        const char* kind;
    } events[] = {{1, 19.5, "Board change"}, {0, 30.5, "Bake-out"}};
    for (const auto& e : events) {
        log.append();
        log.setString(0, "TRI");
        log.setInteger(1, e.amplifier);
        log.setDateTime(2, kFirstDay + e.day);
        log.setString(3, e.kind);
        log.post();
    }
    driftAction()->trigger();
    showPpmView("1, 2");
    EXPECT_EQ(figureLines(), (QStringList{"NEP 1 3", "TRI 1 60", "TRI 2 41"}));
    EXPECT_EQ(cell(0, "Steps"), "0");
    EXPECT_EQ(cell(0, "Last verdict"), "");
    EXPECT_EQ(cell(1, "Steps"), "2 (1 unexplained)");
    EXPECT_EQ(cell(2, "Steps"), "0");
    EXPECT_EQ(cell(2, "Last verdict"), "Action");
    EXPECT_EQ(cell(2, "Beyond action"), "1");
    const PointChart& ppm = program->form().chartArea().shownChart();
    EXPECT_EQ(ppm.events(), (std::vector<ChartEvent>{{kFirstDay + 19.5, "Board change"},
                                                     {kFirstDay + 30.5, "Bake-out"}}));
    const auto latest =
        std::find_if(ppm.points().begin(), ppm.points().end(),
                     [](const ChartPoint& p) { return p.series == 2 && p.x == kFirstDay + kDays; });
    ASSERT_NE(latest, ppm.points().end());
    EXPECT_EQ(latest->limit, PointLimit::BeyondAction);

    // The Gain view of amplifier 2 draws the bake-out alone, also with the strip hidden.
    strip->findChild<QRadioButton*>("rbGainView")->click();
    driftAction()->trigger();
    program->form().findChild<QComboBox*>("cbAmplifiers")->setCurrentText("2");
    EXPECT_EQ(program->form().pointChart().events(),
              (std::vector<ChartEvent>{{kFirstDay + 30.5, "Bake-out"}}));
    log.first();
    log.deleteRecord();
    log.first();
    log.deleteRecord();
    EXPECT_TRUE(program->form().pointChart().events().empty());
}

TEST_F(DriftStripTest, ThePpmViewDrawsEachAmplifierInItsColourAndExportTakesIt) {
    driftAction()->trigger();
    showPpmView("1, 2");
    ChartArea& area = program->form().chartArea();
    PointChart& ppm = area.shownChart();
    EXPECT_NE(&ppm, &program->form().pointChart());
    EXPECT_TRUE(program->form().findChild<QWidget*>("DBChartPpm")->isVisible());
    EXPECT_FALSE(program->form().findChild<QWidget*>("DBChart1")->isVisible());
    ASSERT_EQ(ppm.legend().size(), 3u);
    EXPECT_EQ(ppm.legend()[0].title, "NEP 1");
    EXPECT_NE(ppm.legend()[1].colour, ppm.legend()[2].colour);
    EXPECT_EQ(ppm.points().size(), 3u + 2 * kDays);
    ASSERT_EQ(ppm.markers().size(), 1u) << "the step of TRI's amplifier 1";
    EXPECT_EQ(ppm.markers()[0].x, kFirstDay + 20);
    EXPECT_EQ(figureLines(), (QStringList{"NEP 1 3", "TRI 1 40", "TRI 2 40"}));

    // Deviations from the first point: TRI's amplifier 1 stands about 50 ppm up at its end.
    double last = 0;
    for (const ChartPoint& point : ppm.points())
        if (point.series == 1) last = point.y;
    EXPECT_NEAR(last, 50, 3);

    // Export Graph writes the ppm view at its size, its second amplifier's colour in it.
    const std::string picture = (machine.dir / "ppm").string();
    program->form().setPictureSaveDialog(std::make_unique<FixedPictureDialog>(picture));
    program->form().findChild<QAction*>("ExportGraph1")->trigger();
    const QImage exported(QString::fromStdString(picture + ".jpg"));
    ASSERT_FALSE(exported.isNull());
    EXPECT_EQ(exported.size(), QSize(ppm.width(), ppm.height()));
    const Rgb orange = ppm.legend()[2].colour;
    int orangePixels = 0;
    for (int y = 0; y < exported.height(); ++y)
        for (int x = 0; x < exported.width(); ++x) {
            const QColor c = exported.pixelColor(x, y);
            if (std::abs(c.red() - orange.red) + std::abs(c.green() - orange.green) +
                    std::abs(c.blue() - orange.blue) <
                60)
                ++orangePixels;
        }
    EXPECT_GT(orangePixels, 100);

    // Turning the strip off goes back to the gain chart.
    driftAction()->trigger();
    EXPECT_EQ(&area.shownChart(), &program->form().pointChart());
    EXPECT_TRUE(program->form().findChild<QWidget*>("DBChart1")->isVisible());
}

TEST_F(DriftStripTest, AnAmplifierListThatDoesNotReadShowsNothing) {
    driftAction()->trigger();
    showPpmView("1;2");
    EXPECT_TRUE(program->form().chartArea().shownChart().points().empty());
    EXPECT_TRUE(figureLines().isEmpty());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(DriftStripTest, NewCalibrationsReachThePpmViewAndTheFigures) {
    driftAction()->trigger();
    showPpmView("all");
    add("NEP", 1, kFirstDay + 3, 0.5);
    QTest::qWait(0);
    EXPECT_EQ(figureLines(), (QStringList{"NEP 1 4", "TRI 1 40", "TRI 2 40"}));
    EXPECT_EQ(program->form().chartArea().shownChart().points().size(), 4u + 2 * kDays);
}

// Answers the report dialog with a file, or cancels it, and remembers where it opened.
class AnsweringReportDialog : public ReportSaveDialog {
  public:
    std::optional<std::string> choose(const std::string& folder) override {
        folders.push_back(folder);
        return answer;
    }
    std::optional<std::string> answer;
    std::vector<std::string> folders;
};

// File, Drift Report: every amplifier of every instrument before a graph is updated, the ppm
// view's amplifiers while it is shown; a cancelled dialog writes nothing, a file that cannot
// be written goes to the error box.
TEST_F(DriftStripTest, TheDriftReportHasAPageForEachAmplifierShown) {
    auto owned = std::make_unique<AnsweringReportDialog>();
    AnsweringReportDialog& dialog = *owned;
    program->form().setReportSaveDialog(std::move(owned));
    QAction* report = program->form().findChild<QAction*>("DriftReport1");
    ASSERT_NE(report, nullptr);
    const std::filesystem::path pdf = machine.dir / "report.pdf";
    const auto pages = [&] {
        return testing_support::runShell("pdfinfo '" + pdf.string() + "' | grep Pages").second;
    };

    report->trigger();  // cancelled
    EXPECT_EQ(dialog.folders, std::vector<std::string>{settings.jpegFilePath});
    EXPECT_FALSE(std::filesystem::exists(pdf));

    dialog.answer = pdf.string();
    report->trigger();
    EXPECT_TRUE(messages.boxes.empty());
    ASSERT_TRUE(std::filesystem::exists(pdf));
    if (!testing_support::runShell("pdfinfo -v").first) GTEST_SKIP() << "no pdfinfo";
    EXPECT_NE(pages().find(" 4\n"), std::string::npos) << pages();

    driftAction()->setChecked(true);
    showPpmView("2");
    report->trigger();
    EXPECT_NE(pages().find(" 2\n"), std::string::npos) << pages();
    EXPECT_EQ(dialog.folders.back(), machine.dir.string()) << "the folder last chosen";

    const std::filesystem::path gone = machine.dir / "gone" / "report.pdf";
    dialog.answer = gone.string();
    report->trigger();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text,
              QString::fromStdString("Cannot create file " + gone.string() + "."));
    EXPECT_FALSE(std::filesystem::exists(gone.parent_path()));
}

}  // namespace
}  // namespace varnello
