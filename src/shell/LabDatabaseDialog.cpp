/*
 * Lets the operator edit the lab connection string and try it out before accepting. The field
 * starts from the session's current connection. Test runs a short query task through
 * LabSession::run using the text in the field, not the session's stored string, and writes a
 * plain-text report under it. OK and Cancel only close the dialog, leaving the caller to read
 * connection().
 */
#include "shell/LabDatabaseDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "lab/LabSchema.h"
#include "platform/TableText.h"
#include "shell/ErrorText.h"
#include "shell/LabSession.h"

namespace varnello {

LabDatabaseDialog::LabDatabaseDialog(LabSession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("fmLabDatabase"));
    setWindowTitle(QStringLiteral("Lab Database"));
    auto* layout = new QGridLayout(this);
    auto* label = new QLabel(QStringLiteral("&Connection:"), this);
    connection_ = new QLineEdit(fromCoreText(session.connection()), this);
    connection_->setObjectName(QStringLiteral("edLabConnection"));
    connection_->setPlaceholderText(
        QStringLiteral("host=db.lab.example dbname=gains user=tri sslmode=verify-full"));
    connection_->setMinimumWidth(420);
    // The & in the label makes Alt+C move focus to the field.
    label->setBuddy(connection_);
    auto* test = new QPushButton(QStringLiteral("&Test"), this);
    test->setObjectName(QStringLiteral("btLabTest"));
    // Kept from becoming the default button when focused, so Enter goes to OK rather than running
    // a test.
    test->setAutoDefault(false);
    auto* hint = new QLabel(
        QStringLiteral("Empty: no lab database; the table files alone hold the history.\n"
                       "Passwords are never stored: the password file (~/.pgpass), the PG* "
                       "environment variables or certificates give them, else Varnello asks "
                       "once per run."),
        this);
    hint->setWordWrap(true);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("lbLabTest"));
    // Plain text so a server's error message shows exactly as written; selectable so it can be
    // copied.
    result_->setTextFormat(Qt::PlainText);
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("bbLabDatabase"));
    layout->addWidget(label, 0, 0);
    layout->addWidget(connection_, 0, 1);
    layout->addWidget(test, 0, 2);
    layout->addWidget(hint, 1, 1, 1, 2);
    layout->addWidget(result_, 2, 1, 1, 2);
    layout->addWidget(buttons, 3, 0, 1, 3);
    connect(test, &QPushButton::clicked, this, &LabDatabaseDialog::onTestClicked);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString LabDatabaseDialog::connection() const {
    // Surrounding spaces are dropped, so a field holding only spaces reads as empty, meaning no
    // lab database.
    return connection_->text().trimmed();
}

void LabDatabaseDialog::onTestClicked() {
    QString report;
    try {
        const bool done = session_.run(
            QStringLiteral("Connecting to the lab database…"),
            [&](lab::LabConnection& lab) {
                const int server = lab.serverVersion();
                const int schema = lab::labSchemaVersion(lab);
                // Rights are queried only when a schema exists; with schema 0 the report says
                // none.
                const std::string rights = schema > 0 ? lab::labRights(lab) : "none";
                // The server number splits into a major part (value / 10000) and a minor part
                // (value % 10000), the form PostgreSQL uses for its version number.
                report = QStringLiteral("Connected to %1.\nServer: PostgreSQL %2.%3\n")
                             .arg(fromCoreText(lab.server()))
                             .arg(server / 10000)
                             .arg(server % 10000);
                report += schema == 0
                              ? QStringLiteral("Schema: none (varnello-cli lab init creates it)")
                              : QStringLiteral("Schema: version %1 (this program: %2)")
                                    .arg(schema)
                                    .arg(lab::knownSchemaVersion());
                report += QStringLiteral("\nYour rights: %1").arg(fromCoreText(rights));
            },
            connection().toStdString());
        // run gives false when the operator cancelled the progress dialog or the password prompt.
        if (!done) report = QStringLiteral("Cancelled.");
    } catch (const std::exception& error) {
        // Any failure, including a refused connection, replaces the report with the exception's
        // text.
        report = fromCoreText(error.what());
    }
    result_->setText(report);
    adjustSize();  // room for every line of the report
}

}  // namespace varnello
