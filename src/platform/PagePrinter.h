#pragma once

#include <QString>
#include <memory>

class QPainter;
class QPrinter;

namespace varnello {

enum class PageOrientation { Portrait, Landscape };

// The printer a chart is printed on: its orientation, its page in printer pixels and its
// resolution, and one print job at a time. Tests put a fake in its place.
class PagePrinter {
  public:
    virtual ~PagePrinter() = default;
    // Fails with "There is no default printer currently selected" when there is none.
    virtual PageOrientation orientation() const = 0;
    // Fails with "Operation not supported on selected printer" when the printer refuses.
    virtual void setOrientation(PageOrientation orientation) = 0;
    // The printable page in printer pixels, in the current orientation.
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;
    // Dots per inch across and down the page.
    virtual int resolutionX() const = 0;
    virtual int resolutionY() const = 0;
    // Starts a job with the title; the painter draws on its page in printer pixels, origin at
    // the printable page's top-left corner, until endJob or abortJob.
    virtual QPainter& beginJob(const QString& title) = 0;
    // Finishes the job; fails when the printer could not take it.
    virtual void endJob() = 0;
    // Drops the job without printing it; no error.
    virtual void abortJob() = 0;
};

// A Qt printer (the default printer, or a PDF file in tests); `printer` is null when there is
// no default printer, and then every call but abortJob fails.
class QtPagePrinter : public PagePrinter {
  public:
    explicit QtPagePrinter(std::unique_ptr<QPrinter> printer);
    ~QtPagePrinter() override;

    PageOrientation orientation() const override;
    void setOrientation(PageOrientation orientation) override;
    int pageWidth() const override;
    int pageHeight() const override;
    int resolutionX() const override;
    int resolutionY() const override;
    QPainter& beginJob(const QString& title) override;
    void endJob() override;
    void abortJob() override;

    QPrinter* printer() const { return printer_.get(); }

  private:
    QPrinter& existing() const;

    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
};

// The system's default printer at its own resolution, paper and copies; a printer that fails
// with "There is no default printer currently selected" when none is set.
std::unique_ptr<PagePrinter> openDefaultPrinter();

}  // namespace varnello
