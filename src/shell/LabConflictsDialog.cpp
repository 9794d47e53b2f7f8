/*
 * Builds a read-only dialog that lists the changes the lab turned down: gain-table ones in one
 * table, service-log ones in another. The constructor turns each conflict into a row of display
 * strings through the helpers below. It hands the rows to conflictList for a non-editable
 * QTableWidget and widens the dialog to fit the widest list. The dialog deletes itself when
 * closed, so a caller can create it with new and just show it.
 */
#include "shell/LabConflictsDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/DateTimeValue.h"
#include "platform/TableText.h"
#include "shell/ErrorText.h"

namespace varnello {

namespace {

// Formats a conflicting gain value with the operator's decimal separator. Only a present value has
// its points swapped, so the text for an absent value stays as lab::conflictValueText gives it. If
// that text is 1.25 and the separator is ',', the cell reads 1,25.
QString valueText(const std::optional<double>& value, char decimalSeparator) {
    QString text = QString::fromStdString(lab::conflictValueText(value));
    if (value) text.replace(QLatin1Char('.'), QLatin1Char(decimalSeparator));
    return text;
}

QTableWidget* conflictList(const QStringList& headers, const std::vector<QStringList>& rows,
                           QWidget* parent) {
    // The column count comes from the headers, so each row's cells must come in header order; the
    // table is parented to the dialog, which owns it.
    auto* table = new QTableWidget(static_cast<int>(rows.size()), headers.size(), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const QStringList& cells = rows[static_cast<size_t>(row)];
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // Sized after every item is set, so each column fits its longest cell.
    table->resizeColumnsToContents();
    return table;
}

// A note that holds nothing reads as no note, so it is not confused with an empty one.
QString noteText(const lab::EventNote& note) {
    return note ? fromTableText(*note) : QStringLiteral("no note");
}

QString dateTimeText(int64_t ms) {
    // Shows the ISO timestamp with a space instead of the T between date and time, matching the
    // Changed at column.
    return QString::fromStdString(formatIsoMilliseconds(ms)).replace(QLatin1Char('T'), ' ');
}

}  // namespace

LabConflictsDialog::LabConflictsDialog(const std::vector<lab::SyncConflict>& conflicts,
                                       char decimalSeparator, QWidget* parent,
                                       const std::vector<lab::EventConflict>& eventConflicts)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmLabConflicts"));
    setWindowTitle(QStringLiteral("%1: conflicts with the lab").arg(kApplicationTitle));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    const auto addNote = [&](const QString& text, const char* name) {
        auto* note = new QLabel(text, this);
        note->setObjectName(QString::fromLatin1(name));
        note->setWordWrap(true);
        layout->addWidget(note);
    };
    // Starting width of the dialog; each list added can only raise it.
    int width = 720;
    const auto addList = [&](QTableWidget* table, const char* name) {
        table->setObjectName(QString::fromLatin1(name));
        layout->addWidget(table);
        // Wide enough for every column, up to the screen's width.
        width = std::max(width, table->horizontalHeader()->length() + table->frameWidth() * 2 + 40);
    };

    // The gain list also appears when there are no event conflicts, so a dialog built with two
    // empty vectors still shows one empty list.
    if (!conflicts.empty() || eventConflicts.empty()) {
        addNote(QStringLiteral("The lab did not take these changes: their records had changed "
                               "there meanwhile. The lab's values stand, and this PC's gain table "
                               "now holds them; the values sent are kept in the lab's history as "
                               "rejected changes."),
                "lbLabConflicts");
        std::vector<QStringList> rows;
        // Here shows deleted when this PC deleted the record, and In the lab shows deleted when
        // the lab no longer holds it; otherwise each column shows its value.
        for (const lab::SyncConflict& c : conflicts) {
            rows.push_back(
                {fromTableText(c.machineId), dateTimeText(c.time), QString::number(c.amplifier),
                 c.deletedHere ? QStringLiteral("deleted")
                               : valueText(c.valueHere, decimalSeparator),
                 c.labHolds ? valueText(c.labValue, decimalSeparator) : QStringLiteral("deleted"),
                 QString::fromStdString(c.changedBy),
                 QString::fromStdString(c.changedAt).replace(QLatin1Char('T'), ' ')});
        }
        addList(conflictList({QStringLiteral("Instrument"), QStringLiteral("Date-time"),
                              QStringLiteral("Amplifier"), QStringLiteral("Here"),
                              QStringLiteral("In the lab"), QStringLiteral("Changed by"),
                              QStringLiteral("Changed at")},
                             rows, this),
                "sgLabConflicts");
    }
    if (!eventConflicts.empty()) {
        addNote(QStringLiteral("The lab did not take these changes of the service log: their "
                               "events had changed there meanwhile. The lab's events stand, and "
                               "this PC's service log now holds them; the notes sent are kept in "
                               "the lab's history as rejected changes."),
                "lbLabEventConflicts");
        std::vector<QStringList> rows;
        // Same layout as the gain rows plus a Kind column from the event's key, with notes in
        // place of values.
        for (const lab::EventConflict& c : eventConflicts) {
            rows.push_back({fromTableText(c.key.machineId), dateTimeText(c.key.time),
                            QString::number(c.key.amplifier), fromTableText(c.key.kind),
                            c.deletedHere ? QStringLiteral("deleted") : noteText(c.noteHere),
                            c.labHolds ? noteText(c.labNote) : QStringLiteral("deleted"),
                            QString::fromStdString(c.changedBy),
                            QString::fromStdString(c.changedAt).replace(QLatin1Char('T'), ' ')});
        }
        addList(conflictList({QStringLiteral("Instrument"), QStringLiteral("Date-time"),
                              QStringLiteral("Amplifier"), QStringLiteral("Kind"),
                              QStringLiteral("Here"), QStringLiteral("In the lab"),
                              QStringLiteral("Changed by"), QStringLiteral("Changed at")},
                             rows, this),
                "sgLabEventConflicts");
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("bbLabConflicts"));
    // Close ends the dialog through close(), after which it deletes itself.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    // Height starts at 300; the width is what the lists above needed.
    resize(width, 300);
}

}  // namespace varnello
