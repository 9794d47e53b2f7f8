/*
 * Lays out the Definition tab by hand at fixed coordinates. The lookup box lists instruments from
 * the massSpecs source, keyed by MachineID and showing Machine. The navigator and the grid both
 * work on the logDetails source, so moving in one moves the other. The save button commits pending
 * grid edits before writing the logDetails table back to its own file. Errors from the lookup,
 * navigator, grid and save all go to the same injected message boxes.
 */
#include "shell/DefinitionTab.h"

#include <QLabel>
#include <QPushButton>

#include "datastore/DataModule.h"
#include "shell/Application.h"
#include "shell/LookupComboBox.h"
#include "shell/TableGrid.h"
#include "shell/TableNavigator.h"

namespace varnello {

DefinitionTab::DefinitionTab(DataModule& dataModule, MessageBoxes& messages, QWidget* parent)
    : QFrame(parent), dataModule_(dataModule), messages_(messages) {
    setObjectName(QStringLiteral("Panel1"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);

    auto* caption = new QLabel(QStringLiteral("Mass spectrometer"), this);
    caption->setObjectName(QStringLiteral("Label3"));
    caption->move(12, 20);
    caption->adjustSize();

    lookup_ =
        new LookupComboBox(&dataModule.massSpecsSource, "MachineID", "Machine", &messages, this);
    lookup_->setObjectName(QStringLiteral("dblcbMassSpecs"));
    lookup_->setGeometry(106, 16, 145, 21);

    navigator_ = new TableNavigator(&dataModule.logDetailsSource, &messages,
                                    TableNavigator::allButtons(), this);
    navigator_->setObjectName(QStringLiteral("DBNavigator2"));
    navigator_->setGeometry(266, 14, 240, 25);

    save_ = new QPushButton(QStringLiteral("Save Spreadsheet column definitions"), this);
    save_->setObjectName(QStringLiteral("bSaveLogDetails"));
    save_->setGeometry(536, 14, 195, 25);
    connect(save_, &QPushButton::clicked, this, &DefinitionTab::onSaveLogDetailsClicked);

    grid_ = new TableGrid(dataModule.logDetailsSource, messages, this);
    grid_->setObjectName(QStringLiteral("DBGrid2"));
    grid_->setGeometry(8, 44, 783, 233);

    auto* note = new QLabel(
        QStringLiteral("Import data from an Excel spreadsheet in which column A contains the "
                       "date, column B the time and subsequent columns are as specified in the "
                       "grid above."),
        this);
    note->setObjectName(QStringLiteral("Label2"));
    note->setStyleSheet(QStringLiteral("color: maroon"));
    note->setWordWrap(true);
    // The note's height comes from heightForWidth at its fixed width of 728, so the wrapped text
    // fits without clipping.
    note->setGeometry(34, 302, 728, note->heightForWidth(728));

    // Tab moves from the grid to the save button and then to the lookup box.
    setTabOrder(grid_, save_);
    setTabOrder(save_, lookup_);
}

void DefinitionTab::onSaveLogDetailsClicked() {
    // If the grid cannot commit an edit in progress, nothing is written, so the file never misses
    // a half-entered row.
    if (!TableGrid::commitPendingEdits(dataModule_.logDetailsSource)) return;
    try {
        Table& definitions = dataModule_.logDetails;
        // The table is written back to the path it reports as its own file.
        definitions.writeToFile(definitions.filePath());
    } catch (const std::exception& error) {
        // Write failures are shown in the tab's injected boxes instead of escaping to the
        // application's handler.
        showDefaultError(messages_, error);
    }
}

}  // namespace varnello
