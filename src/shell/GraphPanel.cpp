#include "shell/GraphPanel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "datastore/DataModule.h"
#include "graphs/AmplifierGraph.h"
#include "graphs/AmplifierNumber.h"
#include "platform/TableText.h"
#include "shell/Application.h"
#include "shell/BusyCursor.h"
#include "shell/InstrumentFilterBox.h"
#include "shell/PlacedLabel.h"
#include "shell/TableGrid.h"
#include "shell/TableNavigator.h"

namespace varnello {

GraphPanel::GraphPanel(DataModule& dataModule, PointChart& chart, MessageBoxes& messages,
                       QWidget* parent)
    : QWidget(parent),
      dataModule_(dataModule),
      chart_(chart),
      messages_(messages),
      busy_(std::make_unique<BusyCursorIndicator>()),
      binding_(std::make_unique<ChartBinding>(dataModule.gainDataGraphSource, chart, busy_.get())) {
    auto* caption = new QLabel(QStringLiteral("Amplifier"), this);
    caption->setObjectName(QStringLiteral("Label1"));
    caption->move(46, 30);
    caption->adjustSize();

    amplifiers_ = new QComboBox(this);
    amplifiers_->setObjectName(QStringLiteral("cbAmplifiers"));
    amplifiers_->setEditable(true);
    amplifiers_->setInsertPolicy(QComboBox::NoInsert);
    for (int amplifier = 1; amplifier <= 10; ++amplifier)
        amplifiers_->addItem(QString::number(amplifier));
    amplifiers_->setCurrentText(QStringLiteral("1"));
    amplifiers_->setGeometry(110, 26, 65, 21);
    // Every change of the text, typed or chosen, runs the update; the initial "1" does not.
    connect(amplifiers_, &QComboBox::editTextChanged, this, &GraphPanel::runUpdate);

    showGraph_ = new QPushButton(QStringLiteral("Update Graph"), this);
    showGraph_->setObjectName(QStringLiteral("bShowGraph"));
    showGraph_->setGeometry(52, 54, 159, 25);
    connect(showGraph_, &QPushButton::clicked, this, &GraphPanel::onShowGraphClicked);

    navigator_ =
        new TableNavigator(&dataModule.gainDataGraphSource, &messages,
                           {NavigatorButton::First, NavigatorButton::Prior, NavigatorButton::Next,
                            NavigatorButton::Last, NavigatorButton::Delete},
                           this);
    navigator_->setObjectName(QStringLiteral("DBNavigator3"));
    navigator_->setGeometry(46, 98, 175, 25);

    grid_ = new TableGrid(dataModule.gainDataGraphSource, messages, this);
    grid_->setObjectName(QStringLiteral("DBGrid3"));
    grid_->setGeometry(2, 126, 251, 249);

    // Below the grid: the instrument the update is limited to; choosing one runs the update.
    placedLabel(this, QStringLiteral("Instrument"), 46, 388)
        ->setObjectName(QStringLiteral("Label4"));
    instruments_ = new InstrumentFilterBox(dataModule.massSpecsSource, this);
    instruments_->setObjectName(QStringLiteral("cbInstruments"));
    instruments_->setGeometry(110, 384, 135, 21);
    connect(instruments_, &InstrumentFilterBox::instrumentChosen, this,
            &GraphPanel::onShowGraphClicked);

    setTabOrder(amplifiers_, showGraph_);
    setTabOrder(showGraph_, grid_);
    setTabOrder(grid_, instruments_);
}

// The views and the binding leave their tables before the panel goes.
GraphPanel::~GraphPanel() {
    delete instruments_;
    delete grid_;
    delete navigator_;
    binding_.reset();
}

void GraphPanel::onShowGraphClicked() {
    runUpdate(amplifiers_->currentText());
}

std::optional<int32_t> GraphPanel::chosenAmplifier() const {
    return parseAmplifierNumber(toCoreText(amplifiers_->currentText()));
}

const std::optional<std::string>& GraphPanel::chosenInstrument() const {
    return instruments_->key();
}

void GraphPanel::runUpdate(const QString& text) {
    // The update empties the graph table and reads the gain table: text typed into their grids
    // is stored first.
    if (!TableGrid::commitPendingEdits(dataModule_.gainDataGraphSource) ||
        !TableGrid::commitPendingEdits(dataModule_.gainDataSource))
        return;
    try {
        const BusyCursor busy;
        // The chart's title and the error message are UTF-8, as the combo's text comes.
        // The instrument's key is table bytes already.
        const std::optional<std::string>& instrument = instruments_->key();
        updateAmplifierGraph(
            dataModule_.gainData, dataModule_.gainDataGraph, *binding_, chart_, toCoreText(text),
            instrument ? std::optional<std::string_view>(*instrument) : std::nullopt);
    } catch (const std::exception& error) {
        showDefaultError(messages_, error);
    }
    emit graphUpdated();
}

}  // namespace varnello
