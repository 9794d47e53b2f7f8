/*
 * Runs lab database work off the window's thread and handles its passwords. run starts a worker
 * thread that connects with address() and runs the task. Meanwhile a nested event loop keeps the
 * window painting under a busy progress dialog whose Cancel sets the shared LabCancel. After the
 * worker ends, its error is sorted on the window's thread: a missing password prompts and retries,
 * a cancellation shows a notice, and anything else goes to the caller.
 */
#include "shell/LabSession.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <exception>
#include <thread>

#include "platform/MessageBoxes.h"
#include "platform/TableText.h"
#include "shell/ErrorText.h"

namespace varnello {

namespace {

std::optional<QString> askPassword(QWidget* parent, const QString& server) {
    bool ok = false;
    const QString password =
        QInputDialog::getText(parent, QString::fromLatin1(kApplicationTitle),
                              QStringLiteral("Password for the lab database %1:").arg(server),
                              QLineEdit::Password, QString(), &ok);
    // Cancel in the input dialog gives nullopt; an accepted empty field gives an empty password.
    if (!ok) return std::nullopt;
    return password;
}

}  // namespace

LabSession::LabSession(QWidget* window, MessageBoxes& messages)
    : window_(window), messages_(messages), prompt_(askPassword) {}

lab::LabAddress LabSession::address() const {
    lab::LabAddress address;
    address.connection = connection_;
    address.password = password_;
    address.application = "Varnello";
    return address;
}

bool LabSession::run(const QString& label, const Task& task,
                     const std::optional<std::string>& connection) {
    for (;;) {
        lab::LabAddress address = this->address();
        // A given connection string replaces the configured one for this call only; the kept
        // password still goes with it.
        if (connection) address.connection = *connection;
        lab::LabCancel cancel;
        std::exception_ptr error;
        bool connected = false;

        // A range of 0 to 0 makes the dialog a busy indicator with no progress value.
        QProgressDialog progress(label, QStringLiteral("Cancel"), 0, 0, window_);
        progress.setObjectName(QStringLiteral("LabProgress"));
        progress.setWindowTitle(QString::fromLatin1(kApplicationTitle));
        progress.setWindowModality(Qt::WindowModal);
        // Shown at once: while it is up, the window takes no commands.
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        QObject::connect(&progress, &QProgressDialog::canceled, [&] {
            progress.setLabelText(QStringLiteral("Cancelling…"));
            cancel.request();
        });
        progress.show();
        // Points at this attempt's LabCancel only while the loop runs, so cancelRunning reaches
        // this operation and nothing after it.
        running_ = &cancel;
        QEventLoop loop;
        std::thread worker([&] {
            try {
                lab::LabConnection lab(address, &cancel);
                connected = true;
                task(lab);
            } catch (...) {
                error = std::current_exception();
            }
            // Queued, so the loop's quit runs on the window's thread once the loop is executing.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        // Joining after the loop makes the worker's writes to error and connected visible here.
        worker.join();
        running_ = nullptr;
        progress.close();
        if (!error) return true;

        try {
            std::rethrow_exception(error);
        } catch (const lab::LabPasswordNeeded& needed) {
            const std::optional<QString> answer = prompt_(window_, fromCoreText(needed.server()));
            if (!answer) return false;
            password_ = answer->toStdString();
        } catch (const lab::LabCancelled& cancelled) {
            messages_.show(MessageKind::Notice, QString::fromLatin1(kApplicationTitle),
                           fromCoreText(cancelled.what()));
            return false;
        } catch (...) {
            // A password that did not let the connection through is asked for again next time.
            if (!connected) password_.clear();
            throw;
        }
    }
}

void LabSession::cancelRunning() {
    if (running_ != nullptr) running_->request();
}

}  // namespace varnello
