/*
 * Builds a drift report as a landscape PDF in memory and writes it as a whole. reportBytes sets up
 * the page and a painter. writeSummaryPage then draws a header and one table row per series, and
 * writeSeriesPage gives each series its own page with a chart, steps, segments and, on request,
 * service events. PageWriter keeps a vertical cursor in page units of 96 to the inch and starts a
 * new page whenever a line, table row or chart no longer fits. letterRegion and paperLocaleName
 * tell from the environment's locale whether its paper is Letter.
 */
#include "platform/DriftReport.h"

#include <QBuffer>
#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "Version.h"
#include "common/Error.h"
#include "common/TableBytes.h"
#include "graphs/PpmChart.h"
#include "platform/ChartPictures.h"
#include "report/StatsCells.h"

namespace varnello {

namespace {

// Page units: the chart's 96 to the inch, so that it is drawn at the size it is laid out for.
constexpr int kUnitsPerInch = 96;
// The same margin applies on all four sides; the area left for drawing is the paper minus these
// margins.
constexpr double kMarginMillimetres = 15;
// Table text starts at 8 points and shrinks to no less than 5 points when a table is too wide for
// the page.
constexpr double kTablePoints = 8;
constexpr double kLeastTablePoints = 5;
// The gap between columns, in page units; it stays the same whatever the font size.
constexpr double kColumnGap = 9;
// The share of an amplifier page's height its chart takes.
constexpr double kChartShare = 0.48;
// A report's charts are read on paper: points whose circles fall on one chart pixel (a quarter
// of a millimetre, where a circle is two) are drawn once, as on the screen, so that ten charts
// of long histories stay small and quick to write.
constexpr double kChartCoveringDpi = 96;

// The chart's face, so that the report's text and its charts' text match.
QFont reportFont(double points, bool bold = false) {
    QFont font;
    // Arial is tried first, and Liberation Sans is used where Arial is absent.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

struct Cell {
    QString text;
    bool left = false;             // text and dates to the left, numbers to the right
    std::optional<QColor> fill{};  // a verdict beyond its limit
};
using Row = std::vector<Cell>;

// Lines, tables and charts laid one under the other, a new page where the next does not fit.
class PageWriter {
  public:
    // area_ is the paint rectangle inside the margins, in units of 96 to the inch. A4 landscape,
    // 267 x 180 mm inside the margins, gives about 1009 x 680 units.
    PageWriter(QPdfWriter& writer, QPainter& painter)
        : writer_(writer),
          painter_(painter),
          area_(writer.pageLayout().paintRectPixels(kUnitsPerInch).size()) {}

    double width() const { return area_.width(); }
    double height() const { return area_.height(); }
    double room() const { return area_.height() - y_; }

    void newPage() {
        // A writer that cannot add a page stops the report; otherwise the cursor returns to the
        // top of the new page.
        if (!writer_.newPage()) throw Error("Cannot add a page to the report");
        y_ = 0;
    }

    // Clamped to the page bottom, so a gap never carries over to the next page. The next item that
    // does not fit simply starts a new one.
    void space(double units) { y_ = std::min(y_ + units, static_cast<double>(area_.height())); }

    void line(const QString& text, const QFont& font) {
        const QFontMetricsF metrics(font, &writer_);
        // A line needs its font's full height below the cursor. It is drawn with its baseline one
        // ascent down, and the cursor then moves by the line spacing.
        if (room() < metrics.height()) newPage();
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        painter_.drawText(QPointF(0, y_ + metrics.ascent()), text);
        y_ += metrics.lineSpacing();
    }

    // A table with a bold heading row, repeated on each page it runs on to. The columns are as
    // wide as their widest cell; a table wider than the page is set in a smaller font.
    void table(const Row& heading, const std::vector<Row>& rows) {
        double points = kTablePoints;
        std::vector<double> widths = columnWidths(heading, rows, points);
        // The gaps do not shrink with the font: a second try takes up what the first left.
        for (int tries = 0; tries < 2 && tableWidth(widths) > width() && points > kLeastTablePoints;
             ++tries) {
            // Scales the font by the overshoot: column widths totalling 1200 on a 1009-wide page
            // give 8 x 1009 / 1200, about 6.7 points. The fixed gaps can keep the shrunk table
            // slightly too wide, so a second try may shrink it again, never below 5 points.
            points = std::max(kLeastTablePoints, points * width() / tableWidth(widths));
            widths = columnWidths(heading, rows, points);
        }
        const QFont bold = reportFont(points, true);
        const QFont plain = reportFont(points);
        // Each row is 1.3 line spacings high, which leaves space above and below the text.
        const double rowHeight = QFontMetricsF(plain, &writer_).lineSpacing() * 1.3;
        // Each heading stands over its column as the column's cells stand.
        Row aligned = heading;
        // Each heading takes the alignment of the first row's cell in its column; with no rows,
        // headings stay right-aligned.
        for (size_t c = 0; !rows.empty() && c < aligned.size() && c < rows[0].size(); ++c)
            aligned[c].left = rows[0][c].left;
        // Needs room for the heading plus at least one row, so a heading is never left alone at
        // the bottom of a page.
        if (room() < 2 * rowHeight) newPage();
        drawRow(aligned, widths, bold, rowHeight);
        for (const Row& row : rows) {
            // Each row that starts a new page gets the heading drawn again above it.
            if (room() < rowHeight) {
                newPage();
                drawRow(aligned, widths, bold, rowHeight);
            }
            drawRow(row, widths, plain, rowHeight);
        }
        // Half a row of space separates the table from whatever follows.
        space(rowHeight / 2);
    }

    // The chart drawn as the picture export draws it, across the page, `height` high.
    void chart(const PointChart& chart, int height) {
        // A chart is never split: with too little room it starts a new page. It is then drawn with
        // the cursor as its origin, across the full page width, using default regional formats.
        if (room() < height) newPage();
        painter_.save();
        painter_.translate(0, y_);
        drawChartVectors(painter_, chart, static_cast<int>(width()), height, RegionalFormats{},
                         kChartCoveringDpi);
        painter_.restore();
        y_ += height;
    }

  private:
    std::vector<double> columnWidths(const Row& heading, const std::vector<Row>& rows,
                                     double points) const {
        // Headings are measured in bold and cells in plain text; cells beyond the number of
        // headings are not measured.
        const QFontMetricsF boldMetrics(reportFont(points, true), &writer_);
        const QFontMetricsF metrics(reportFont(points), &writer_);
        std::vector<double> widths(heading.size(), 0.0);
        for (size_t c = 0; c < heading.size(); ++c)
            widths[c] = boldMetrics.horizontalAdvance(heading[c].text);
        for (const Row& row : rows) {
            for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
                widths[c] = std::max(widths[c], metrics.horizontalAdvance(row[c].text));
        }
        return widths;
    }

    static double tableWidth(const std::vector<double>& widths) {
        double total = 0;
        for (const double w : widths)
            total += w + kColumnGap;
        // Counts one gap between each pair of neighbouring columns: widths of 100 and 50 give 100
        // + 9 + 50 = 159.
        return total - kColumnGap;
    }

    void drawRow(const Row& row, const std::vector<double>& widths, const QFont& font,
                 double rowHeight) {
        const QFontMetricsF metrics(font, &writer_);
        // Centres the text's ascent-to-descent box vertically within the row height.
        const double baseline = y_ + (rowHeight + metrics.ascent() - metrics.descent()) / 2;
        painter_.setFont(font);
        double x = 0;
        for (size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            const Cell& cell = row[c];
            if (cell.fill) {
                // The fill reaches a quarter of the gap into each neighbouring gap, which is 2.25
                // units on either side.
                painter_.fillRect(
                    QRectF(x - kColumnGap / 4, y_, widths[c] + kColumnGap / 2, rowHeight),
                    *cell.fill);
            }
            const double textWidth = metrics.horizontalAdvance(cell.text);
            painter_.setPen(Qt::black);
            // Right-aligned text ends at the column's right edge, measured with the same font it
            // is drawn in.
            painter_.drawText(QPointF(cell.left ? x : x + widths[c] - textWidth, baseline),
                              cell.text);
            x += widths[c] + kColumnGap;
        }
        y_ += rowHeight;
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    QSize area_;
    double y_ = 0;
};

QString utf8(const std::string& text) {
    // The text is read as UTF-8.
    return QString::fromStdString(text);
}

Row headingRow(std::span<const stats::Column> columns) {
    Row row;
    for (const stats::Column& column : columns)
        row.push_back({QString::fromLatin1(column.heading)});
    return row;
}

Row cellsOf(const std::vector<stats::Value>& values, size_t count) {
    Row row;
    // Takes at most `count` cells, so values beyond the shown columns are dropped. Text and dates
    // align left; all other values align right.
    for (size_t i = 0; i < values.size() && i < count; ++i) {
        const bool left =
            values[i].kind == stats::Kind::Text || values[i].kind == stats::Kind::Date;
        row.push_back({utf8(stats::roundedText(values[i])), left});
    }
    return row;
}

// The service events of a series within the period.
std::vector<ServiceMark> eventsInPeriod(const DriftReportRequest& request,
                                        const DriftAnalysis& analysis) {
    std::vector<ServiceMark> events;
    for (const ServiceMark& event : analysis.events) {
        // Both ends of the period are included.
        if (event.time >= request.periodStart && event.time <= request.periodEnd)
            events.push_back(event);
    }
    return events;
}

Cell verdictCell(Verdict verdict) {
    // A series with no verdict shows "-". The cell gets a fill only when verdictColour returns a
    // colour.
    Cell cell{verdict == Verdict::None ? QStringLiteral("-") : utf8(stats::verdictText(verdict)),
              true};
    if (const std::optional<Rgb> colour = verdictColour(verdict))
        cell.fill = QColor(colour->red, colour->green, colour->blue);
    return cell;
}

QString limitsText(const ControlLimits& limits) {
    const QString unit = limits.kind == ControlLimits::Kind::Sigma ? QStringLiteral(" sigma")
                                                                   : QStringLiteral(" ppm");
    // %2 is used twice, so both limits carry the unit, for example "warning 2 sigma, action 3
    // sigma".
    return QStringLiteral("Control limits: warning %1%2, action %3%2")
        .arg(limits.warning)
        .arg(unit)
        .arg(limits.action);
}

QString seriesName(const SeriesDrift& series) {
    return QStringLiteral("%1 amplifier %2")
        .arg(utf8(tableBytesToUtf8(series.instrument)))
        .arg(series.amplifier);
}

void writeSummaryPage(PageWriter& page, const DriftReportRequest& request) {
    page.line(QStringLiteral("Drift report"), reportFont(16, true));
    page.space(8);
    const QFont font = reportFont(10);
    page.line(QStringLiteral("Instrument: ") + utf8(request.instrument), font);
    page.line(QStringLiteral("Period: %1 to %2").arg(utf8(request.from), utf8(request.to)), font);
    // An empty made date falls back to today's date in ISO form.
    page.line(QStringLiteral("Made: ") + (request.made.empty()
                                              ? QDate::currentDate().toString(Qt::ISODate)
                                              : utf8(request.made)),
              font);
    page.line(QStringLiteral("Program: Varnello " VARNELLO_VERSION), font);
    page.line(limitsText(request.limits), font);
    page.space(12);
    // With no series, only this notice is written, and reportBytes adds no series pages.
    if (request.series.empty()) {
        page.line(QStringLiteral("No calibration lies in the period."), reportFont(11, true));
        return;
    }
    // Headings are added in the same order as each row's extra cells below, so columns line up.
    // The events column exists in both only when withEvents is set.
    Row heading = headingRow(stats::kColumns);
    heading.push_back({QStringLiteral("steps")});
    if (request.withEvents) heading.push_back({QStringLiteral("events")});
    heading.push_back({QStringLiteral("last verdict")});
    heading.push_back({QStringLiteral("beyond action")});
    std::vector<Row> rows;
    for (const SeriesDrift& series : request.series) {
        Row row = cellsOf(stats::seriesValues(series), stats::kColumns.size());
        row.push_back({utf8(stats::stepsText(series.analysis))});
        if (request.withEvents) {
            row.push_back({QString::number(eventsInPeriod(request, series.analysis).size())});
        }
        const std::vector<CalibrationVerdict> verdicts =
            verdictsOf(series.analysis, request.limits);
        // "last verdict" shows the latest calibration's verdict; "beyond action" counts the
        // verdicts at the action level.
        row.push_back(verdictCell(verdicts.empty() ? Verdict::None : verdicts.back().verdict));
        row.push_back({QString::number(std::count_if(
            verdicts.begin(), verdicts.end(),
            [](const CalibrationVerdict& v) { return v.verdict == Verdict::Action; }))});
        rows.push_back(std::move(row));
    }
    page.table(heading, rows);
}

void writeSeriesPage(PageWriter& page, const DriftReportRequest& request,
                     const SeriesDrift& series) {
    const DriftAnalysis& analysis = series.analysis;
    page.line(seriesName(series), reportFont(13, true));
    page.space(4);
    try {
        PointChart chart;
        // A chart that cannot be built or drawn becomes a "No chart:" line giving the reason, so
        // one failing series does not stop the report.
        showPpmView(chart, buildPpmView({series}, PpmReference{}, request.limits));
        // The chart takes 48% of the page height, about 326 units on A4 landscape.
        page.chart(chart, static_cast<int>(page.height() * kChartShare));
    } catch (const std::exception& error) {
        page.line(QStringLiteral("No chart: ") + QString::fromUtf8(error.what()), reportFont(10));
    }
    page.space(10);
    // Without a service event, steps and segments have no event column.
    const size_t hidden = stats::hasEvents(analysis) ? 0 : 1;
    const QFont sectionFont = reportFont(10, true);
    if (analysis.steps.empty()) {
        page.line(QStringLiteral("Steps: none"), sectionFont);
        page.space(6);
    } else {
        page.line(QStringLiteral("Steps"), sectionFont);
        const auto columns = stats::kStepColumns.first(stats::kStepColumns.size() - hidden);
        std::vector<Row> rows;
        for (const DriftStep& step : analysis.steps)
            rows.push_back(cellsOf(stats::stepValues(step), columns.size()));
        page.table(headingRow(columns), rows);
    }
    // The segments table is drawn even when there are no segments, as a heading alone.
    page.line(QStringLiteral("Segments"), sectionFont);
    const auto columns = stats::kSegmentColumns.first(stats::kSegmentColumns.size() - hidden);
    std::vector<Row> rows;
    for (const DriftSegment& segment : analysis.segments)
        rows.push_back(cellsOf(stats::segmentValues(analysis, segment), columns.size()));
    page.table(headingRow(columns), rows);
    if (!request.withEvents) return;
    // Only events inside the period are listed, the same ones the summary counts.
    const std::vector<ServiceMark> events = eventsInPeriod(request, analysis);
    if (events.empty()) {
        page.line(QStringLiteral("Events: none"), sectionFont);
        return;
    }
    page.line(QStringLiteral("Events"), sectionFont);
    std::vector<Row> eventRows;
    for (const ServiceMark& event : events)
        eventRows.push_back(
            {{utf8(stats::isoDate(event.time)), true}, {utf8(tableBytesToUtf8(event.kind)), true}});
    page.table({{QStringLiteral("date")}, {QStringLiteral("kind")}}, eventRows);
}

QByteArray reportBytes(const DriftReportRequest& request) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Varnello"));
    writer.setTitle(QStringLiteral("Drift report: ") + utf8(request.instrument));
    // 96 units per inch, so the charts' layout units and the page units are the same.
    writer.setResolution(kUnitsPerInch);
    writer.setPageLayout(QPageLayout(
        QPageSize(request.letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Landscape,
        QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
        QPageLayout::Millimeter));
    QPainter painter;
    // A painter that cannot begin on the writer fails the report before anything is drawn.
    if (!painter.begin(&writer)) throw Error("Cannot draw the report");
    PageWriter page(writer, painter);
    writeSummaryPage(page, request);
    for (const SeriesDrift& series : request.series) {
        // Each series starts on a fresh page after the summary.
        page.newPage();
        writeSeriesPage(page, request, series);
    }
    // The painter is ended before the buffer is read, because ending it completes the PDF.
    painter.end();
    return buffer.data();
}

}  // namespace

bool letterRegion(const std::string& localeName) {
    // Empty, C and POSIX locale names have no territory and never count as Letter regions.
    if (localeName.empty() || localeName == "C" || localeName == "POSIX") return false;
    // Only the territory matters, so "en_US" and "es_MX" are Letter regions while "en_GB" is not.
    switch (QLocale(QString::fromStdString(localeName)).territory()) {
        case QLocale::UnitedStates:
        case QLocale::Canada:
        case QLocale::Mexico:
        case QLocale::Philippines:
        case QLocale::Chile:
        case QLocale::Colombia:
        case QLocale::CostaRica:
        case QLocale::DominicanRepublic:
        case QLocale::ElSalvador:
        case QLocale::Guatemala:
        case QLocale::Nicaragua:
        case QLocale::Panama:
        case QLocale::PuertoRico:
        case QLocale::Venezuela:
            return true;
        default:
            return false;
    }
}

std::string paperLocaleName() {
    // Returns the first non-empty value, with LC_ALL taking precedence over LC_PAPER and LC_PAPER
    // over LANG. Returns an empty string when none is set.
    for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

void writeDriftReport(const DriftReportRequest& request, const std::string& file) {
    // The whole PDF is built before the file is touched, so a failure while drawing leaves the
    // file untouched.
    replaceFileWithBytes(file, reportBytes(request));
}

}  // namespace varnello
