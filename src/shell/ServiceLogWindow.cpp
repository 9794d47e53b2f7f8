/*
 * Builds the service log window over the data module's service log and instrument sources, and
 * handles its two operator actions and its close. Both actions and the close first push text typed
 * into the grid into the table through TableGrid, and stop when that fails. Saving writes the
 * whole log to the file it was opened from. It signals savedToFile only after a write that did not
 * throw. Choosing an instrument either stamps the edited event or moves to a matching one.
 */
#include "shell/ServiceLogWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "datastore/DataModule.h"
#include "shell/Application.h"
#include "shell/LookupComboBox.h"
#include "shell/TableGrid.h"
#include "shell/TableNavigator.h"

namespace varnello {

ServiceLogWindow::ServiceLogWindow(DataModule& dataModule, MessageBoxes& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), dataModule_(dataModule), messages_(messages) {
    setObjectName(QStringLiteral("fmServiceLog"));
    setWindowTitle(QStringLiteral("Service Log"));
    // A window takes its parent's font only when asked to: the same 11-pixel font as the tabs.
    setAttribute(Qt::WA_WindowPropagation);
    if (parent != nullptr) setFont(parent->font());

    caption_ = new QLabel(QStringLiteral("Mass spectrometer"), this);
    caption_->setObjectName(QStringLiteral("lbServiceLogInstrument"));

    // Bound to the instrument source with key field MachineID, the same field name
    // onInstrumentChosen looks up in the log.
    lookup_ =
        new LookupComboBox(&dataModule.massSpecsSource, "MachineID", "Machine", &messages, this);
    lookup_->setObjectName(QStringLiteral("DBLookupComboBoxServiceLog"));
    lookup_->setFixedSize(145, 21);
    connect(lookup_, &LookupComboBox::keyChosen, this, &ServiceLogWindow::onInstrumentChosen);

    navigator_ = new TableNavigator(&dataModule.serviceLogSource, &messages,
                                    TableNavigator::allButtons(), this);
    navigator_->setObjectName(QStringLiteral("DBNavigatorServiceLog"));
    navigator_->setFixedSize(240, 25);

    save_ = new QPushButton(QStringLiteral("Save to file"), this);
    save_->setObjectName(QStringLiteral("btnSaveServiceLog"));
    save_->setFixedSize(75, 25);
    connect(save_, &QPushButton::clicked, this, &ServiceLogWindow::onSaveToFileClicked);

    grid_ = new TableGrid(dataModule.serviceLogSource, messages, this);
    grid_->setObjectName(QStringLiteral("DBGridServiceLog"));
    // The note takes what the other columns leave of the window's width.
    grid_->horizontalHeader()->setStretchLastSection(true);

    // The controls sit in one row above the grid. The stretch pushes the save button to the right
    // edge, and the grid takes all the height the row leaves.
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addWidget(caption_);
    controls->addWidget(lookup_);
    controls->addSpacing(8);
    controls->addWidget(navigator_);
    controls->addStretch(1);
    controls->addWidget(save_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addLayout(controls);
    layout->addWidget(grid_, 1);

    // Tabbing runs grid, save button, lookup box.
    setTabOrder(grid_, save_);
    setTabOrder(save_, lookup_);
    resize(640, 400);
}

void ServiceLogWindow::onSaveToFileClicked() {
    // The log is not written while the grid still holds typed text that did not reach the table.
    if (!TableGrid::commitPendingEdits(dataModule_.serviceLogSource)) return;
    try {
        Table& log = dataModule_.serviceLog;
        log.writeToFile(log.filePath());
    } catch (const std::exception& error) {
        showDefaultError(messages_, error);
        return;
    }
    emit savedToFile();
}

void ServiceLogWindow::onInstrumentChosen() {
    // Nothing happens when the box holds no key or the grid's typed text could not be committed.
    if (!lookup_->hasKey() || !TableGrid::commitPendingEdits(dataModule_.serviceLogSource)) return;
    try {
        Table& log = dataModule_.serviceLog;
        if (!log.active()) return;
        const std::string machine = lookup_->key();
        const size_t id = log.fieldByName("MachineID");
        // In Edit or Insert the current event takes the chosen MachineID and stays current, and no
        // row is searched.
        if (log.state() == TableState::Edit || log.state() == TableState::Insert) {
            log.setString(id, machine);
            return;
        }
        // Otherwise the first row, counting from 0, whose MachineID is non-null and equal to the
        // key becomes current. With no such row the current row stays.
        for (size_t row = 0; row < log.rowCount(); ++row) {
            if (!log.isNullAt(row, id) && log.asStringAt(row, id) == machine) {
                log.moveTo(row);
                return;
            }
        }
    } catch (const std::exception& error) {
        showDefaultError(messages_, error);
    }
}

void ServiceLogWindow::closeEvent(QCloseEvent* event) {
    if (!TableGrid::commitPendingEditsIn(*this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace varnello
