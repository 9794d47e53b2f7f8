#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QPushButton;

namespace varnello {

class BusyIndicator;
class ChartBinding;
class DataModule;
class InstrumentFilterBox;
class MessageBoxes;
class PointChart;
class TableGrid;
class TableNavigator;

// The right-hand panel of the Graphs tab: the amplifier combo, "Update Graph", the navigator
// and grid of the graph table, and below them the instrument the update is limited to. It binds the
// chart to the graph table for as long as it exists.
class GraphPanel : public QWidget {
    Q_OBJECT
  public:
    GraphPanel(DataModule& dataModule, PointChart& chart, MessageBoxes& messages, QWidget* parent);
    ~GraphPanel() override;

    // Update Graph for the combo's text and the chosen instrument; an error goes to the default
    // error box.
    void onShowGraphClicked();

    // The amplifier the combo's text reads as, and the instrument chosen (none: all).
    std::optional<int32_t> chosenAmplifier() const;
    const std::optional<std::string>& chosenInstrument() const;

  signals:
    // An update ran (also one that failed: it emptied the graph table).
    void graphUpdated();

  private:
    void runUpdate(const QString& text);

    DataModule& dataModule_;
    PointChart& chart_;
    MessageBoxes& messages_;
    std::unique_ptr<BusyIndicator> busy_;  // the busy cursor of the chart's rebuilds
    std::unique_ptr<ChartBinding> binding_;
    QComboBox* amplifiers_ = nullptr;
    QPushButton* showGraph_ = nullptr;
    TableNavigator* navigator_ = nullptr;
    TableGrid* grid_ = nullptr;
    InstrumentFilterBox* instruments_ = nullptr;
};

}  // namespace varnello
