/*
 * Tests printChart through the PagePrinter interface. One test uses a Qt printer that writes a
 * PDF, which pdftoppm rasterises back to a PNG. The others use FakePrinter, which paints into an
 * in-memory page and logs each call. The checks cover the chart landing in the rectangle
 * placeChartOnPage gives, the job title, turning the page to landscape and back to portrait, and
 * how a refused orientation, a failed end of job or a missing printer is reported.
 */
#include "platform/ChartPrinting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/Error.h"
#include "graphs/PrintPlacement.h"
#include "platform/PagePrinter.h"
#include "support/OffscreenApplication.h"
#include "support/ScratchFolder.h"

namespace varnello {
namespace {

using testing_support::ScratchFolder;

PointChart sampleChart() {
    PointChart chart;
    chart.setTitleLines({"Amplifier = 1"});
    chart.setSize(592, 379);
    // Ten daily points; y cycles through 0.970, 0.972, 0.974 and 0.976.
    for (int i = 0; i < 10; ++i)
        chart.addPoint(45000.0 + i, 0.97 + 0.002 * (i % 4));
    return chart;
}

// The smallest rectangle holding every pixel that is not white.
PixelRect inkedRect(const QImage& page) {
    // The rectangle starts inverted, so the first non-white pixel sets every edge. Right and
    // bottom end one past the last inked pixel, and a page with no ink returns the start values
    // unchanged.
    PixelRect r{page.width(), page.height(), 0, 0};
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (page.pixel(x, y) == qRgb(255, 255, 255)) continue;
            r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                 std::max(r.bottom, y + 1)};
        }
    }
    return r;
}

// Reads standard output only. A failed popen gives an empty string and the exit status is ignored,
// so callers search the text.
std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

class ChartPrintingTest : public testing::Test {
  protected:
    ChartPrintingTest() { testing_support::ensureOffscreenApplication<QApplication>(); }
    PointChart chart = sampleChart();
    RegionalFormats formats;
};

// A portrait US Letter page at 100 dots per inch without margins, printed to a PDF file and
// rendered back at the same resolution.
TEST_F(ChartPrintingTest, PrintsOnALandscapePageInThePrintRectangle) {
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftoppm";
    ScratchFolder folder("varnello-print");
    // The QPrinter is moved into QtPagePrinter. At 100 dots per inch with no margins, page pixels
    // match the PNG rendered at -r 100 one for one.
    auto qprinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    qprinter->setOutputFormat(QPrinter::PdfFormat);
    qprinter->setOutputFileName(QString::fromStdString((folder / "page.pdf").string()));
    qprinter->setPageSize(QPageSize(QPageSize::Letter));
    qprinter->setPageMargins(QMarginsF(0, 0, 0, 0));
    qprinter->setResolution(100);
    qprinter->setPageOrientation(QPageLayout::Portrait);
    QtPagePrinter printer(std::move(qprinter));

    printChart(chart, formats, printer);
    // The printer was set to portrait, printing happens in landscape, and printChart must leave
    // the page in portrait.
    EXPECT_EQ(printer.orientation(), PageOrientation::Portrait);

    const std::string pdf = (folder / "page.pdf").string();
    // The job title shows up in the PDF's metadata.
    EXPECT_NE(commandOutput("pdfinfo '" + pdf + "'").find("DBChart1"), std::string::npos);
    ASSERT_EQ(std::system(("pdftoppm -r 100 -png -singlefile '" + pdf + "' '" +
                           (folder / "page").string() + "'")
                              .c_str()),
              0);
    const QImage page(QString::fromStdString((folder / "page.png").string()));
    // Letter at 100 dpi is 850 x 1100, so a rendering of 1100 x 850 shows the page was printed in
    // landscape.
    ASSERT_EQ(page.size(), QSize(1100, 850));  // landscape
    const PixelRect expected = placeChartOnPage(592, 379, 1100, 850, 1.0).rect;
    // This pins the placement, 770 x 494 for the 592 x 379 chart, so a change in placeChartOnPage
    // fails here and not as a shifted ink rectangle.
    ASSERT_EQ(expected, (PixelRect{165, 178, 935, 672}));
    const PixelRect inked = inkedRect(page);
    // One pixel of tolerance allows for the PDF rasteriser's edges.
    EXPECT_NEAR(inked.left, expected.left, 1);
    EXPECT_NEAR(inked.top, expected.top, 1);
    EXPECT_NEAR(inked.right, expected.right, 1);
    EXPECT_NEAR(inked.bottom, expected.bottom, 1);
}

// A printer whose page is a picture, which records what is asked of it and can refuse the
// orientation or the end of the job.
class FakePrinter : public PagePrinter {
  public:
    PageOrientation orientation() const override { return current; }
    void setOrientation(PageOrientation orientation) override {
        // A refusal throws before the orientation changes or anything is logged.
        if (refuseOrientation) throw Error("Operation not supported on selected printer");
        current = orientation;
        calls.push_back(orientation == PageOrientation::Landscape ? "landscape" : "portrait");
    }
    // The page size follows the current orientation, so a page set to landscape before beginJob is
    // 1100 wide.
    int pageWidth() const override { return current == PageOrientation::Landscape ? 1100 : 850; }
    int pageHeight() const override { return current == PageOrientation::Landscape ? 850 : 1100; }
    int resolutionX() const override { return 100; }
    int resolutionY() const override { return 100; }
    QPainter& beginJob(const QString& title) override {
        calls.push_back("begin " + title.toStdString());
        page = QImage(pageWidth(), pageHeight(), QImage::Format_RGB32);
        // A fresh white page for each job means inkedRect sees only that job's drawing.
        page.fill(Qt::white);
        painter = std::make_unique<QPainter>(&page);
        return *painter;
    }
    void endJob() override {
        // The painter is released before the possible throw, so painting on the page ends either
        // way; a failed end logs no "end".
        painter.reset();
        if (failEnd) throw Error("The printer could not finish the print job");
        calls.push_back("end");
    }
    void abortJob() override {
        painter.reset();
        calls.push_back("abort");
    }

    PageOrientation current = PageOrientation::Portrait;
    bool refuseOrientation = false;
    bool failEnd = false;
    std::vector<std::string> calls;
    QImage page;
    std::unique_ptr<QPainter> painter;
};

struct PrintCase {
    const char* name;
    bool refuseOrientation;
    bool failEnd;
    const char* error;  // empty when the page is printed
    std::vector<std::string> calls;
};

// Makes gtest show the case name in its messages instead of the struct's raw bytes.
void PrintTo(const PrintCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintSequence : public ChartPrintingTest, public testing::WithParamInterface<PrintCase> {};

TEST_P(PrintSequence, RestoresTheOrientationAndAbortsAFailedJob) {
    const PrintCase& c = GetParam();
    FakePrinter printer;
    printer.refuseOrientation = c.refuseOrientation;
    printer.failEnd = c.failEnd;
    std::string error;
    try {
        printChart(chart, formats, printer);
    } catch (const Error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(printer.calls, c.calls);
    // Every case ends in portrait: after a success, after a failed end, and when the orientation
    // was never changed.
    EXPECT_EQ(printer.current, PageOrientation::Portrait);
}

INSTANTIATE_TEST_SUITE_P(
    Printers, PrintSequence,
    testing::Values(
        PrintCase{"Prints", false, false, "", {"landscape", "begin DBChart1", "end", "portrait"}},
        PrintCase{"RefusesTheOrientation",
                  true,
                  false,
                  "Operation not supported on selected printer",
                  {}},
        PrintCase{"FailsToFinish",
                  false,
                  true,
                  "The printer could not finish the print job",
                  {"landscape", "begin DBChart1", "abort", "portrait"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartPrintingTest, TheScaledChartFillsThePrintRectangleOfTheFakePage) {
    FakePrinter printer;
    printChart(chart, formats, printer);
    // An exact match with no tolerance, since the fake page is painted directly and never
    // rasterised.
    EXPECT_EQ(inkedRect(printer.page), placeChartOnPage(592, 379, 1100, 850, 1.0).rect);
}

TEST_F(ChartPrintingTest, WithoutADefaultPrinterNothingIsPrinted) {
    // A QtPagePrinter with no QPrinter must report that no default printer is selected rather than
    // print.
    QtPagePrinter printer(nullptr);
    try {
        printChart(chart, formats, printer);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "There is no default printer currently selected");
    }
}

}  // namespace
}  // namespace varnello
