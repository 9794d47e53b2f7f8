/*
 * Adapts a QPrinter to the PagePrinter interface. Each query goes through existing(), which fails
 * when there is no printer. beginJob creates a QPainter on the printer; endJob or abortJob ends
 * and drops it, and the destructor aborts any job still open. openDefaultPrinter builds a printer
 * at high resolution for the system default, or an empty one when there is no default.
 */
#include "platform/PagePrinter.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "common/Error.h"
#include "platform/TableText.h"

namespace varnello {

QtPagePrinter::QtPagePrinter(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {}

QtPagePrinter::~QtPagePrinter() {
    abortJob();
}

QPrinter& QtPagePrinter::existing() const {
    if (!printer_) throw Error("There is no default printer currently selected");
    return *printer_;
}

PageOrientation QtPagePrinter::orientation() const {
    return existing().pageLayout().orientation() == QPageLayout::Landscape
               ? PageOrientation::Landscape
               : PageOrientation::Portrait;
}

void QtPagePrinter::setOrientation(PageOrientation orientation) {
    const auto wanted =
        orientation == PageOrientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    // A printer can accept the call yet keep its layout, so the resulting orientation is checked
    // as well.
    if (!existing().setPageOrientation(wanted) || existing().pageLayout().orientation() != wanted) {
        throw Error("Operation not supported on selected printer");
    }
}

int QtPagePrinter::pageWidth() const {
    return existing().width();
}

int QtPagePrinter::pageHeight() const {
    return existing().height();
}

int QtPagePrinter::resolutionX() const {
    return existing().logicalDpiX();
}

int QtPagePrinter::resolutionY() const {
    return existing().logicalDpiY();
}

QPainter& QtPagePrinter::beginJob(const QString& title) {
    QPrinter& printer = existing();
    printer.setDocName(title);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&printer)) {
        // Dropping the painter leaves no job open, so a later endJob or abortJob does nothing.
        painter_.reset();
        throw Error(
            formatMessage("Cannot start the print job on %s",
                          {printer.printerName().isEmpty() ? toCoreText(printer.outputFileName())
                                                           : toCoreText(printer.printerName())}));
    }
    return *painter_;
}

void QtPagePrinter::endJob() {
    if (!painter_) return;
    const bool finished = painter_->end();
    // The painter is dropped before any throw, so the job counts as closed even when it failed. A
    // painter exists only after beginJob succeeded, and that needs a printer.
    painter_.reset();
    if (!finished || printer_->printerState() == QPrinter::Error) {
        throw Error("The printer could not finish the print job");
    }
}

void QtPagePrinter::abortJob() {
    if (!painter_) return;
    // Aborting before ending the painter discards the pages instead of sending them.
    if (printer_) printer_->abort();
    if (painter_->isActive()) painter_->end();
    painter_.reset();
}

std::unique_ptr<PagePrinter> openDefaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return std::make_unique<QtPagePrinter>(nullptr);
    return std::make_unique<QtPagePrinter>(
        std::make_unique<QPrinter>(info, QPrinter::HighResolution));
}

}  // namespace varnello
