/*
 * Builds the spreadsheet import dialog and runs its steps: choose a workbook, show its sheets,
 * find where the data ends, and check the rows the operator typed. Every step works on one
 * WorkbookControl, either the caller's or one the dialog creates. The steps also share the
 * Settings and the ImportSelection, which the dialog leaves filled for the row import. Showing the
 * dialog resets it and opens the file chooser at once, and a loaded workbook reveals the sheet
 * view, the row fields and OK. Each of the four public operations catches its own exceptions and
 * shows them, leaving the dialog open.
 */
#include "shell/SheetImportDialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "common/AsciiText.h"
#include "datastore/Table.h"
#include "import/ImportSelection.h"
#include "import/RowImport.h"
#include "import/WorkbookControl.h"
#include "platform/MessageBoxes.h"
#include "platform/SheetView.h"
#include "platform/TableText.h"
#include "platform/WorkbookFileDialog.h"
#include "profile/IntegerText.h"
#include "shell/Application.h"
#include "shell/ErrorText.h"
#include "shell/PlacedLabel.h"
#include "shell/Settings.h"

namespace varnello {

namespace {

constexpr int kButtonBarHeight = 33;
constexpr int kSheetViewHeight = 132;
constexpr int kSelectionStripHeight = 55;
// The fewest entries sheetRowLimits gets on a load, however few sheets the workbook has.
constexpr int kRowLimitEntries = 10;
// MaxRow of a sheet whose last data row is not known.
constexpr int32_t kDefaultMaxRow = 10;

// Upper-cases a to z; every other byte, UTF-8 sequences included, stays as it is.
std::string upperCasedAscii(const QString& text) {
    std::string bytes = toCoreText(text);
    std::ranges::transform(bytes, bytes.begin(), asciiUpper);
    return bytes;
}

// Strips every trailing '/' but keeps a lone root: "/data/" becomes "/data", while "/" stays "/".
std::string withoutTrailingSeparator(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Each button is 75 by 25 at y 4 in the 33-pixel bar, which leaves 4 pixels above and below; the
// callers space the buttons 80 apart.
QPushButton* barButton(QWidget* bar, const char* name, const QString& caption,
                       QStyle::StandardPixmap picture, int left) {
    auto* button = new QPushButton(bar->style()->standardIcon(picture), caption, bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 4, 75, 25);
    return button;
}

}  // namespace

// The header declares ownControl_ before control_, so an owned control exists before control_
// binds to it. A caller's control leaves ownControl_ null.
SheetImportDialog::SheetImportDialog(SheetImportContext context, QWidget* parent)
    : QDialog(parent),
      context_(context),
      ownControl_(context.control
                      ? nullptr
                      : std::make_unique<WorkbookControl>(csv::CsvOptions{context.regional})),
      control_(context.control ? *context.control : *ownControl_) {
    setObjectName(QStringLiteral("fmSheetImport"));
    setWindowTitle(QStringLiteral("Import spreadsheet"));
    setSizeGripEnabled(true);
    // The elements are placed in pixels; Arial 8 point is 11 pixels on the design screen.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // createButtonBar must run first, because the bar is reached only as the Cancel button's
    // parent.
    createButtonBar();
    layout->addWidget(bbCancel_->parentWidget());

    // The strip below keeps its place while the view is hidden: the view's area stays.
    sheetArea_ = new QWidget(this);
    sheetArea_->setFixedHeight(kSheetViewHeight);
    auto* sheetLayout = new QVBoxLayout(sheetArea_);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sprdSheet_ = new SheetView(control_, sheetArea_);
    sprdSheet_->setObjectName(QStringLiteral("SprdSheet"));
    sheetLayout->addWidget(sprdSheet_);
    layout->addWidget(sheetArea_);

    // Runs after the sheet view and OK exist, since it ends by hiding them through
    // showWorkbookControls. The strip is then reached as the combo's grandparent, through its
    // group box.
    createSelectionStrip();
    layout->addWidget(cbSheetName_->parentWidget()->parentWidget());
    layout->addStretch(1);

    // The dialog's own size grip serves, so the bar shows none.
    sbSheet_ = new QStatusBar(this);
    sbSheet_->setObjectName(QStringLiteral("sbSheet"));
    sbSheet_->setSizeGripEnabled(false);
    layout->addWidget(sbSheet_);

    resize(791, 497);
}

// The sheet view listens to the control, so it goes first.
SheetImportDialog::~SheetImportDialog() {
    // Members such as ownControl_ are destroyed after this body but before QWidget's destructor
    // deletes the children. Without this delete the view would outlive an owned control.
    delete sprdSheet_;
}

void SheetImportDialog::createButtonBar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("ButtonBar"));
    bar->setFixedHeight(kButtonBarHeight);
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bbCancel_ =
        barButton(bar, "bbCancel", QStringLiteral("Cancel"), QStyle::SP_DialogCancelButton, 8);
    bbOpenSheet_ =
        barButton(bar, "bbOpenSheet", QStringLiteral("&Open"), QStyle::SP_DialogOpenButton, 88);
    bbImport_ = barButton(bar, "bbImport", QStringLiteral("OK"), QStyle::SP_DialogOkButton, 168);
    // Their hints are kept but not displayed.
    bbOpenSheet_->setAccessibleDescription(QStringLiteral("Select spread sheet"));
    bbImport_->setAccessibleDescription(QStringLiteral("Import selected data from spreadsheet"));
    // Enter presses OK while it is shown; a hidden default button takes no key (QDialog).
    for (QPushButton* button : {bbCancel_, bbOpenSheet_})
        button->setAutoDefault(false);
    bbImport_->setDefault(true);
    connect(bbCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(bbOpenSheet_, &QPushButton::clicked, this, &SheetImportDialog::openSheet);
    connect(bbImport_, &QPushButton::clicked, this, &SheetImportDialog::importRows);
}

void SheetImportDialog::createSelectionStrip() {
    auto* strip = new QWidget(this);
    strip->setFixedHeight(kSelectionStripHeight);

    auto* gbDefineTabSheet =
        new QGroupBox(QStringLiteral("Define sheet from which to import"), strip);
    gbDefineTabSheet->setObjectName(QStringLiteral("gbDefineTabSheet"));
    gbDefineTabSheet->setGeometry(8, 2, 245, 49);
    cbSheetName_ = new QComboBox(gbDefineTabSheet);
    cbSheetName_->setObjectName(QStringLiteral("cbSheetName"));
    cbSheetName_->setEditable(true);
    // Typed text never becomes a new entry; it can only pick an existing sheet through
    // onSheetTextEdited.
    cbSheetName_->setInsertPolicy(QComboBox::NoInsert);
    cbSheetName_->setGeometry(9, 18, 227, 21);
    cbSheetName_->setEditText(QStringLiteral("Sheet1"));
    // Clearing and refilling the list changes the index repeatedly; fillingSheetList_ keeps those
    // changes from switching sheets.
    connect(cbSheetName_, &QComboBox::currentIndexChanged, this, [this] {
        if (!fillingSheetList_) changeSheet();
    });
    connect(cbSheetName_->lineEdit(), &QLineEdit::textEdited, this,
            &SheetImportDialog::onSheetTextEdited);

    gbDefineRows_ = new QGroupBox(QStringLiteral("Define rows to import"), strip);
    gbDefineRows_->setObjectName(QStringLiteral("gbDefineRows"));
    gbDefineRows_->setGeometry(261, 2, 440, 49);
    placedLabel(gbDefineRows_, QStringLiteral("From row"), 9, 22);
    // These starting texts match the settings' defaults, and showEvent replaces them with the
    // stored texts.
    eFromRow_ = new QLineEdit(QStringLiteral("2"), gbDefineRows_);
    eFromRow_->setObjectName(QStringLiteral("eFromRow"));
    eFromRow_->setGeometry(58, 18, 49, 21);
    placedLabel(gbDefineRows_, QStringLiteral("To row"), 121, 22);
    eToRow_ = new QLineEdit(QStringLiteral("3"), gbDefineRows_);
    eToRow_->setObjectName(QStringLiteral("eToRow"));
    eToRow_->setGeometry(159, 18, 49, 21);
    sbFindLastRow_ = new QToolButton(gbDefineRows_);
    sbFindLastRow_->setObjectName(QStringLiteral("sbFindLastRow"));
    sbFindLastRow_->setGeometry(218, 18, 23, 22);
    sbFindLastRow_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    sbFindLastRow_->setToolTip(QStringLiteral("Find end of file"));
    connect(sbFindLastRow_, &QToolButton::clicked, this, &SheetImportDialog::findLastRow);
    placedLabel(gbDefineRows_, QStringLiteral("Number of rows is based on finding"), 252, 15);
    placedLabel(gbDefineRows_, QStringLiteral("values in columns A"), 252, 29);

    // Before any workbook is loaded, only Cancel, Open and the sheet name are visible.
    showWorkbookControls(false);
}

void SheetImportDialog::showWorkbookControls(bool shown) {
    bbImport_->setVisible(shown);
    // OK is disabled as well as hidden, so nothing can press it before a load.
    bbImport_->setEnabled(shown);
    sprdSheet_->setVisible(shown);
    gbDefineRows_->setVisible(shown);
}

// FormShow.
void SheetImportDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring from minimised, and
    // leaves the dialog as it was. Only a show the program asks for resets it.
    if (event->spontaneous()) return;
    showWorkbookControls(false);
    loaded_ = false;
    eFromRow_->setText(fromCoreText(context_.settings.fromRowText));
    eToRow_->setText(fromCoreText(context_.settings.toRowText));
    // The file chooser opens as soon as the dialog appears.
    openSheet();
}

void SheetImportDialog::openSheet() {
    try {
        const std::optional<WorkbookChoice> choice =
            context_.fileDialog.choose(this, context_.settings.dataImportPath);
        // A cancelled chooser loads nothing, yet the column numbers are still recomputed.
        if (choice) {
            loadChosenWorkbook(*choice);
        }
        recomputeColumnNumbers(context_.columnDefinitions);
    } catch (const std::exception& error) {
        showDefaultError(context_.messages, error);
    }
}

void SheetImportDialog::loadChosenWorkbook(const WorkbookChoice& choice) {
    ImportSelection& selection = context_.selection;
    const std::string folder = withoutTrailingSeparator(choice.file.parent_path().string());
    // Remembered before the workbook loads, so it holds even when the load fails.
    context_.settings.dataImportPath = folder.ends_with('/') ? folder : folder + '/';
    int16_t fileType = choice.fileType;
    control_.readWorkbook(choice.file, fileType);
    loaded_ = true;
    showWorkbookControls(true);
    // A throwing load leaves the folder with the trailing slash set above and loaded_ unchanged.
    // For "/data/runs/a.xls", "/data/runs/" is stored before reading and "/data/runs" only after
    // readWorkbook returned.
    context_.settings.dataImportPath = folder;
    selection.workbookName = choice.file.filename().string();
    selection.workbookPath = choice.file;
    homeView();
    // One entry per sheet, and never fewer than ten.
    selection.sheetRowLimits.assign(std::max(kRowLimitEntries, control_.numSheets()),
                                    control_.maxRow());
    // The control's current sheet becomes the selection. With three sheets the limits above still
    // hold ten entries, each the control's MaxRow.
    selection.sheetIndex = control_.sheet();
    // The list is filled before the last row is found, and filling it does not run changeSheet.
    fillSheetList();
    findLastRowSteps();
}

void SheetImportDialog::fillSheetList() {
    fillingSheetList_ = true;
    try {
        cbSheetName_->clear();
        // Sheets are 1-based in the control and 0-based in the list, hence sheetIndex - 1 below.
        for (int32_t i = 1; i <= control_.numSheets(); ++i) {
            cbSheetName_->addItem(fromCoreText(control_.sheetNameByIndex(static_cast<int16_t>(i))));
        }
        cbSheetName_->setEditText(cbSheetName_->itemText(0));
        cbSheetName_->setCurrentIndex(context_.selection.sheetIndex - 1);
    } catch (...) {
        fillingSheetList_ = false;
        throw;
    }
    fillingSheetList_ = false;
}

void SheetImportDialog::homeView() {
    control_.setViewScale(kImportViewScale);
    control_.setRow(1);
    control_.setCol(1);
}

int32_t* SheetImportDialog::rowLimitOf(int32_t sheet) {
    std::vector<int32_t>& limits = context_.selection.sheetRowLimits;
    if (sheet < 1) return nullptr;
    // Grows with zero limits: sheet 12 with ten entries resizes the vector to twelve and returns
    // the last one.
    if (static_cast<size_t>(sheet) > limits.size()) limits.resize(static_cast<size_t>(sheet), 0);
    return &limits[static_cast<size_t>(sheet - 1)];
}

void SheetImportDialog::findLastRow() {
    try {
        findLastRowSteps();
    } catch (const std::exception& error) {
        showDefaultError(context_.messages, error);
    }
}

void SheetImportDialog::findLastRowSteps() {
    ImportSelection& selection = context_.selection;
    // To row and toRow are cleared first, so a failed read leaves them empty and 0.
    eToRow_->clear();
    selection.toRow = 0;
    homeView();
    control_.refreshView();
    // Reading column 1 may fail anywhere; the operation that asked carries on regardless.
    try {
        selection.toRow = varnello::findLastRow(control_);
        eToRow_->setText(QString::number(selection.toRow));
        // The limit is one past the last data row: a last row of 57 gives 58.
        if (int32_t* limit = rowLimitOf(selection.sheetIndex)) *limit = selection.toRow + 1;
    } catch (...) {
        context_.messages.show(MessageKind::Warning, QStringLiteral("Warning"),
                               QStringLiteral("Error reading data in column 1"));
    }
}

void SheetImportDialog::changeSheet() {
    // An empty list (no workbook yet) selects no sheet; typed text that names none of the
    // sheets never reaches here (onSheetTextEdited), so the chosen sheet stays.
    const int entry = cbSheetName_->currentIndex();
    if (entry < 0) return;
    try {
        ImportSelection& selection = context_.selection;
        selection.sheetIndex = entry + 1;
        control_.setSheet(selection.sheetIndex);
        control_.setViewScale(kImportViewScale);
        findLastRowSteps();
        const int32_t* limit = rowLimitOf(selection.sheetIndex);
        // A limit below 2, such as the 0 of a newly grown entry, gives MaxRow 10. Otherwise the
        // found limit is used, e.g. 58.
        control_.setMaxRow(limit && *limit >= 2 ? *limit : kDefaultMaxRow);
        control_.setRow(1);
        control_.setCol(1);
        control_.refreshView();
    } catch (const std::exception& error) {
        showDefaultError(context_.messages, error);
    }
}

void SheetImportDialog::onSheetTextEdited(const QString& text) {
    // Only text equal to an entry switches sheets. The index change then runs changeSheet, since
    // fillingSheetList_ is false here.
    const int entry = cbSheetName_->findText(text, Qt::MatchExactly);
    if (entry >= 0 && entry != cbSheetName_->currentIndex()) cbSheetName_->setCurrentIndex(entry);
}

void SheetImportDialog::importRows() {
    // A call before any workbook is loaded does nothing.
    if (!loaded_) return;
    try {
        ImportSelection& selection = context_.selection;
        // The combo's entry, when one is selected, replaces the stored sheet index.
        if (cbSheetName_->currentIndex() >= 0)
            selection.sheetIndex = cbSheetName_->currentIndex() + 1;
        control_.setSheet(selection.sheetIndex);
        homeView();
        control_.refreshView();

        Settings& settings = context_.settings;
        // Both texts are stored upper-cased before they are checked, so rejected entries are still
        // remembered.
        settings.fromRowText = upperCasedAscii(eFromRow_->text());
        settings.toRowText = upperCasedAscii(eToRow_->text());
        const auto notice = [this](const char* text) {
            context_.messages.show(MessageKind::Notice, QString::fromLatin1(kApplicationTitle),
                                   QString::fromLatin1(text));
        };
        const std::optional<int32_t> fromRow = parseRowInteger(toCoreText(eFromRow_->text()));
        // Each failed check shows a notice and returns with the dialog still open; only rows that
        // parse reach the range check.
        if (!fromRow) return notice("Incorrect value entered for From row");
        selection.fromRow = *fromRow;
        const std::optional<int32_t> toRow = parseRowInteger(toCoreText(eToRow_->text()));
        if (!toRow) return notice("Incorrect value entered for To row");
        selection.toRow = *toRow;
        // Equal rows pass: From 5 To 5 is accepted, From 6 To 5 is refused.
        if (selection.toRow < selection.fromRow) {
            return notice("Incorrect values entered for rows to import");
        }
        accept();
    } catch (const std::exception& error) {
        showDefaultError(context_.messages, error);
    }
}

}  // namespace varnello
