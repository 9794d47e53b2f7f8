/*
 * Builds Qt's save dialog for a PDF report, proposing DriftReport.pdf in the given folder, and
 * turns the operator's choice into core text.
 */
#include "platform/ReportSaveDialog.h"

#include <QDir>
#include <QFileDialog>

#include "platform/TableText.h"

namespace varnello {

std::optional<std::string> QtReportSaveDialog::choose(const std::string& folder) {
    QFileDialog dialog(parent_, QStringLiteral("Drift Report"),
                       QDir(fromCoreText(folder)).filePath(QStringLiteral("DriftReport.pdf")),
                       QStringLiteral("PDF files (*.pdf)"));
    dialog.setObjectName(QStringLiteral("SaveReportDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Cancelling, or accepting with no file selected, gives nothing; otherwise only the first
    // selected file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return toCoreText(dialog.selectedFiles().front());
}

}  // namespace varnello
