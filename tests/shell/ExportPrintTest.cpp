/*
 * Tests Export Graph and Print Graph on the running program, plus a pixel comparison between the
 * exported drawing and the widget on screen. The fixture replaces the picture dialog with one that
 * gives a preset answer and kind and logs the folder it opened at. It also replaces the printer
 * source with one that counts calls and returns a printer with no default. Tests trigger the menu
 * actions by object name, then check the files written, the stored JPEG folder setting and the
 * collected message boxes.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLocale>
#include <QPrinter>

#include "graphs/PointChart.h"
#include "platform/ChartPicture.h"
#include "platform/PagePrinter.h"
#include "platform/PictureSaveDialog.h"
#include "platform/RegionalSettings.h"
#include "shell/ChartWidget.h"
#include "shell/MainWindow.h"
#include "shell/ProgramTestSupport.h"
#include "support/JpegSegments.h"

namespace varnello {
namespace {

using testing_support::fileText;
using testing_support::JpegSize;
using testing_support::jpegSize;

// Answers the picture dialog with a file, or cancels it, and remembers where it opened.
class AnsweringPictureDialog : public PictureSaveDialog {
  public:
    // Logs each folder the dialog opens at; an answer with no value acts as Cancel.
    std::optional<std::string> choose(const std::string& folder) override {
        folders.push_back(folder);
        return answer;
    }
    // The kind of the chosen filter, which export uses unless a typed extension names a kind.
    PictureKind chosenKind() const override { return kind; }
    std::optional<std::string> answer;
    PictureKind kind = PictureKind::Jpeg;
    std::vector<std::string> folders;
};

class ExportAndPrintGraph : public testing_support::ProgramTest {
  protected:
    // dialog keeps a raw pointer to the object whose ownership passes to the form. Boxes are
    // cleared so only those raised by the test itself are counted.
    void SetUp() override {
        program = start();
        ASSERT_TRUE(program);
        auto owned = std::make_unique<AnsweringPictureDialog>();
        dialog = owned.get();
        form().setPictureSaveDialog(std::move(owned));
        // The lambda captures this, so every printer the form asks for adds one to printersOpened.
        form().setPrinterSource([this] {
            ++printersOpened;
            return std::make_unique<QtPagePrinter>(nullptr);  // no default printer
        });
        messages.boxes.clear();
    }
    MainWindow& form() { return program->form(); }
    QAction* action(const char* name) { return form().findChild<QAction*>(name); }

    std::unique_ptr<Program> program;
    AnsweringPictureDialog* dialog = nullptr;
    int printersOpened = 0;
};

TEST_F(ExportAndPrintGraph, TheMenuItemsAreAvailable) {
    EXPECT_TRUE(action("ExportGraph1")->isEnabled());
    EXPECT_TRUE(action("PrintGraph1")->isEnabled());
}

// The dialog opens at the stored JPEG folder, and a successful export stores the chosen file's
// folder instead. With no extension and the JPEG kind, .jpg is appended. The JPEG header must give
// the chart's own size, 538 wide, even with the chart hidden and its tab behind.
TEST_F(ExportAndPrintGraph, ExportWritesTheChartAtItsSizeAndKeepsTheFolder) {
    const std::string jpegFolder = settings.jpegFilePath;
    const std::filesystem::path chosen = machine.dir / "pictures" / "gain";
    std::filesystem::create_directories(chosen.parent_path());
    dialog->answer = chosen.string();
    form().pointChart().setVisible(false);  // export does not ask whether a graph is shown
    action("ExportGraph1")->trigger();

    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(dialog->folders, std::vector<std::string>{jpegFolder});
    EXPECT_EQ(settings.jpegFilePath, chosen.parent_path().string());
    // The Definition tab is in front; the chart has its size on the Graphs tab all the same.
    const PointChart& chart = form().pointChart();
    EXPECT_EQ(jpegSize(fileText(chosen.string() + ".jpg")),
              (JpegSize{chart.width(), chart.height()}));
    EXPECT_EQ(chart.width(), 538);
}

// The kind follows the chosen filter, and a typed extension that names a kind.
TEST_F(ExportAndPrintGraph, ExportWritesTheKindOfTheFilterOrOfTheExtension) {
    // Each case gives the typed name, the filter kind, the file that must appear and its first
    // bytes. A bare name takes the filter's kind; a known extension overrides the filter, so b.png
    // with the PDF filter still writes b.png.
    const struct {
        const char* name;
        PictureKind filter;
        const char* written;
        std::string start;
    } cases[] = {{"a", PictureKind::Svg, "a.svg", "<?xml"},
                 {"b.png", PictureKind::Pdf, "b.png", "\x89PNG"},
                 {"c.pdf", PictureKind::Jpeg, "c.pdf", "%PDF-"},
                 {"d", PictureKind::Jpeg, "d.jpg", "\xFF\xD8\xFF"}};
    for (const auto& c : cases) {
        dialog->answer = (machine.dir / c.name).string();
        dialog->kind = c.filter;
        action("ExportGraph1")->trigger();
        EXPECT_EQ(fileText((machine.dir / c.written).string()).substr(0, c.start.size()), c.start)
            << c.written;
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// With no answer set, the dialog cancels: it opens once and neither the folder setting nor the
// boxes change.
TEST_F(ExportAndPrintGraph, ACancelledDialogChangesNothing) {
    const std::string jpegFolder = settings.jpegFilePath;
    action("ExportGraph1")->trigger();
    EXPECT_EQ(dialog->folders.size(), 1u);
    EXPECT_EQ(settings.jpegFilePath, jpegFolder);
    EXPECT_TRUE(messages.boxes.empty());
}

// The folder setting is stored before the file is created, so a failed create still moves it to
// the missing folder. The error text ends in a full stop, and the missing folder is not created.
TEST_F(ExportAndPrintGraph, AFileThatCannotBeCreatedGoesToTheErrorBoxAfterTheFolderChanged) {
    const std::filesystem::path chosen = machine.dir / "gone" / "chart.jpg";
    dialog->answer = chosen.string();
    action("ExportGraph1")->trigger();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.boxes[0].text,
              QString::fromStdString("Cannot create file " + chosen.string() + "."));
    EXPECT_EQ(settings.jpegFilePath, (machine.dir / "gone").string());
    EXPECT_FALSE(std::filesystem::exists(chosen.parent_path()));
}

// Print checks visibility first and warns before asking for a printer, so the source is never
// called.
TEST_F(ExportAndPrintGraph, PrintingAHiddenChartWarnsAndPrintsNothing) {
    form().pointChart().setVisible(false);
    action("PrintGraph1")->trigger();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Warning);
    EXPECT_EQ(messages.boxes[0].caption, "Warning");
    EXPECT_EQ(messages.boxes[0].text, "Need to create a graph first");
    EXPECT_EQ(printersOpened, 0);
}

// The source is called once, and the printer with no default leads to the error box captioned
// Varnello.
TEST_F(ExportAndPrintGraph, PrintingWithoutADefaultPrinterGoesToTheErrorBox) {
    action("PrintGraph1")->trigger();
    EXPECT_EQ(printersOpened, 1);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.boxes[0].caption, "Varnello");
    EXPECT_EQ(messages.boxes[0].text, "There is no default printer currently selected.");
}

// The exported picture is drawn afresh, yet it has the pixels the window shows: in every
// region, with the date labels read in one direction, even in a right-to-left window.
TEST(ExportedPicture, HasThePixelsOfTheChartOnScreen) {
    testing_support::ensureApplication();
    PointChart chart;
    chart.setTitleLines({"Amplifier = 2"});
    // Thirty points half a day apart, with y cycling through seven levels.
    for (int i = 0; i < 30; ++i)
        chart.addPoint(44000 + i * 0.5, 1.0 + (i % 7) * 0.003);
    // Four locales, two of them right-to-left, each in both layout directions. The grab is
    // converted to RGB888 so the picture drawn offscreen can be compared with it directly.
    for (const char* region : {"C", "ar_EG", "fa_IR", "ja_JP"}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(std::string(region) + (direction == Qt::LeftToRight ? "" : ", RTL"));
            const RegionalFormats formats = regionalFormatsOf(QLocale(QString::fromLatin1(region)));
            ChartWidget widget(chart, formats);
            widget.setLayoutDirection(direction);
            widget.resize(592, 379);
            widget.show();
            const QImage screen = widget.grab().toImage().convertToFormat(QImage::Format_RGB888);
            EXPECT_EQ(drawChartPicture(chart, 592, 379, formats), screen);
        }
    }
}

}  // namespace
}  // namespace varnello
