#pragma once

#include <optional>
#include <string>

class QWidget;

namespace varnello {

// The save dialog of File, Drift Report; tests put a fake in its place.
class ReportSaveDialog {
  public:
    virtual ~ReportSaveDialog() = default;
    // Shows the dialog modally, opening in `folder`; the chosen file, or nothing when the
    // operator cancels.
    virtual std::optional<std::string> choose(const std::string& folder) = 0;
};

// Qt's own save dialog (SaveReportDialog1) for PDF files, with the default suffix "pdf",
// proposing "DriftReport.pdf", and a question before an existing file is overwritten.
class QtReportSaveDialog : public ReportSaveDialog {
  public:
    explicit QtReportSaveDialog(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> choose(const std::string& folder) override;

  private:
    QWidget* parent_;
};

}  // namespace varnello
