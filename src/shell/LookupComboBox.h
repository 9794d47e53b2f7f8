#pragma once

#include <QComboBox>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datastore/DataSource.h"

namespace varnello {

class MessageBoxes;

// A drop-down list over the rows of a table that chooses a key: it lists the list field of
// every row in table order and hands back the key field of the chosen row. The key belongs to
// the box alone: it starts without a value, is stored nowhere, and changes only when the
// operator chooses; editing or deleting rows afterwards leaves it as it is. The box shows the
// list field of the first row whose key field equals the key.
//
// Keys with the list closed: Up and Down choose the previous or next row, Alt+Up and Alt+Down
// open or close the list, and typed letters choose the first row whose list field begins with
// them (letter case ignored), collected until a pause of more than two seconds.
class LookupComboBox : public QComboBox, private TableObserver {
    Q_OBJECT
  public:
    // Milliseconds of a steady clock; tests put their own in place.
    using Clock = std::function<int64_t()>;

    static constexpr int64_t kSearchPauseMs = 2000;
    static constexpr int kMaxSearchLength = 32;

    // Errors of a choice go to the default error box of `messages`; null gives the real boxes.
    LookupComboBox(DataSource* source, std::string keyField, std::string listField,
                   MessageBoxes* messages, QWidget* parent = nullptr);
    ~LookupComboBox() override;
    LookupComboBox(const LookupComboBox&) = delete;
    LookupComboBox& operator=(const LookupComboBox&) = delete;

    void setDataSource(DataSource* source);
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // The chosen key (Windows-1252 bytes). Fails with the null conversion error while no row
    // was chosen or the chosen row's key field was null.
    std::string key() const;
    bool hasKey() const { return key_.has_value(); }

    // Chooses the row at a view position, as a click on its entry does.
    void chooseRow(int row);

  signals:
    // The operator chose a row (by click, key or typed letters); key() is that row's key.
    void keyChosen();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void tableChanged(const Table& table, TableEvent event) override;
    void rebuild();
    void showKey();
    int firstRowWithKey() const;
    void step(int delta);
    void search(const QString& text);
    void togglePopup();

    DataSource* source_ = nullptr;
    std::string keyField_;
    std::string listField_;
    MessageBoxes* messages_ = nullptr;
    Clock clock_;

    std::optional<std::string> key_;  // empty: no value, or the chosen row's key was null
    QStringList names_;               // the list field of every row, as listed
    std::vector<std::optional<std::string>> keys_;  // the key field of every row
    QString searchText_;
    int64_t lastSearchKey_ = 0;
};

}  // namespace varnello
