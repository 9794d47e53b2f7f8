/*
 * Builds the Gain Data tab's widgets over the data module's gain and instrument sources and saves
 * both tables on request. Saving first commits text typed into the grids, then writes each table
 * to the file path it reports; an exception is shown in the default error box instead of emitting
 * savedToFile.
 */
#include "shell/GainDataTab.h"

#include <QPushButton>

#include "datastore/DataModule.h"
#include "shell/Application.h"
#include "shell/TableGrid.h"
#include "shell/TableNavigator.h"

namespace varnello {

GainDataTab::GainDataTab(DataModule& dataModule, MessageBoxes& messages, QWidget* parent)
    : QWidget(parent), dataModule_(dataModule), messages_(messages) {
    navigator_ = new TableNavigator(&dataModule.gainDataSource, &messages,
                                    TableNavigator::allButtons(), this);
    navigator_->setObjectName(QStringLiteral("DBNavigator1"));
    navigator_->setGeometry(150, 8, 240, 25);

    gainGrid_ = new TableGrid(dataModule.gainDataSource, messages, this);
    gainGrid_->setObjectName(QStringLiteral("DBGrid1"));
    gainGrid_->setGeometry(44, 38, 527, 329);

    save_ = new QPushButton(QStringLiteral("Save to file"), this);
    save_->setObjectName(QStringLiteral("bSaveToFile"));
    save_->setGeometry(584, 38, 75, 25);
    connect(save_, &QPushButton::clicked, this, &GainDataTab::onSaveToFileClicked);

    instrumentGrid_ = new TableGrid(dataModule.massSpecsSource, messages, this);
    instrumentGrid_->setObjectName(QStringLiteral("DBGrid4"));
    instrumentGrid_->setGeometry(584, 150, 255, 120);

    // Tab order runs gain grid, save button, instrument grid; the navigator is left out of the
    // chain.
    setTabOrder(gainGrid_, save_);
    setTabOrder(save_, instrumentGrid_);
}

void GainDataTab::onSaveToFileClicked() {
    // The gain grid is committed first; if its commit fails, the instrument grid's is not tried
    // and nothing is written.
    if (!TableGrid::commitPendingEdits(dataModule_.gainDataSource) ||
        !TableGrid::commitPendingEdits(dataModule_.massSpecsSource))
        return;
    try {
        for (Table* table : {&dataModule_.gainData, &dataModule_.massSpecs})
            table->writeToFile(table->filePath());
        // Reached only after both writes returned without throwing.
        emit savedToFile();
    } catch (const std::exception& error) {
        showDefaultError(messages_, error);
    }
}

}  // namespace varnello
