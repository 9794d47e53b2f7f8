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

QString valueText(const std::optional<double>& value, char decimalSeparator) {
    QString text = QString::fromStdString(lab::conflictValueText(value));
    if (value) text.replace(QLatin1Char('.'), QLatin1Char(decimalSeparator));
    return text;
}

}  // namespace

LabConflictsDialog::LabConflictsDialog(const std::vector<lab::SyncConflict>& conflicts,
                                       char decimalSeparator, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmLabConflicts"));
    setWindowTitle(QStringLiteral("%1: conflicts with the lab").arg(kApplicationTitle));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        QStringLiteral("The lab did not take these changes: their records had changed there "
                       "meanwhile. The lab's values stand, and this PC's gain table now holds "
                       "them; the values sent are kept in the lab's history as rejected "
                       "changes."),
        this);
    note->setObjectName(QStringLiteral("lbLabConflicts"));
    note->setWordWrap(true);
    layout->addWidget(note);

    const QStringList headers{QStringLiteral("Instrument"), QStringLiteral("Date-time"),
                              QStringLiteral("Amplifier"),  QStringLiteral("Here"),
                              QStringLiteral("In the lab"), QStringLiteral("Changed by"),
                              QStringLiteral("Changed at")};
    auto* table = new QTableWidget(static_cast<int>(conflicts.size()), headers.size(), this);
    table->setObjectName(QStringLiteral("sgLabConflicts"));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    for (int row = 0; row < static_cast<int>(conflicts.size()); ++row) {
        const lab::SyncConflict& c = conflicts[static_cast<size_t>(row)];
        const QStringList cells{
            fromTableText(c.machineId),
            QString::fromStdString(formatIsoMilliseconds(c.time)).replace(QLatin1Char('T'), ' '),
            QString::number(c.amplifier),
            c.deletedHere ? QStringLiteral("deleted") : valueText(c.valueHere, decimalSeparator),
            c.labHolds ? valueText(c.labValue, decimalSeparator) : QStringLiteral("deleted"),
            QString::fromStdString(c.changedBy),
            QString::fromStdString(c.changedAt).replace(QLatin1Char('T'), ' ')};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("bbLabConflicts"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    // Wide enough for every column, up to the screen's width.
    resize(std::max(720, table->horizontalHeader()->length() + table->frameWidth() * 2 + 40), 300);
}

}  // namespace varnello
