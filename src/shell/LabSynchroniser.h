#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lab/LabConnection.h"
#include "lab/LabServiceLog.h"
#include "lab/LabSync.h"

class QLabel;
class QWidget;

namespace varnello {

class LabSession;
class MessageBoxes;
class Table;

// Keeps the gain table and the service log in step with the lab: synchronisations in the
// background (at start-up, after Save to file, Add Data and the service log's save) and at the
// operator's command, each sending the tables' changes and applying the lab's, the service
// log's after the gain table's on the same connection. The lab's work runs off the window's
// thread; what the lab sent is applied once no record is being edited. The status line says
// how things stand: "Lab: synchronised 14:02", "Lab: offline, 3 changes to send", "Lab: 2
// conflicts" (of both tables).
class LabSynchroniser : public QObject {
    Q_OBJECT
  public:
    LabSynchroniser(QWidget* window, LabSession& session, MessageBoxes& messages, QLabel* status);
    // A synchronisation running in the background is cancelled and waited for.
    ~LabSynchroniser() override;

    // The gain table (null: none) and whether it holds its built-in contents (no file was
    // read), which are never sent; the service log (null: none), as read from its file.
    void bind(Table* gain, bool builtinContents, Table* serviceLog = nullptr);
    void setDecimalSeparator(char separator) { decimalSeparator_ = separator; }
    // Shows the status line while a lab is configured.
    void updateConfigured();
    // The gain table was replaced (Import Data): its next synchronisation is a full one.
    void tableReplaced();
    // Entries [first, end) of the gain table's change log came from lab `labId` (Get Lab
    // History, Add Data): they are not sent back.
    void noteFromLab(const std::string& labId, uint32_t first, uint32_t end);

    // A synchronisation in the background; one already running is followed by another.
    void startInBackground();
    // File, Synchronise: one now, under the progress dialog, its result shown.
    void synchroniseNow();
    // Ends the work in the background: an exchange running is cancelled and waited for, what
    // waits to be applied is dropped (the next synchronisation fetches it again).
    void stop();
    // Nothing runs and nothing waits to be applied.
    bool idle() const { return !worker_.joinable() && !pending_; }
    QString statusText() const;

  private:
    struct Exchange {
        lab::SyncSnapshot snapshot;
        lab::SyncOutcome outcome;
        std::exception_ptr error;
        bool connected = false;
        // The service log's part, when a service log is bound; its own failure leaves the
        // gain table's part standing.
        std::optional<lab::EventSnapshot> events;
        lab::EventsOutcome eventsOutcome;
        std::exception_ptr eventsError;
    };
    struct EventsApplied {
        lab::EventsReceived received;
        std::vector<lab::EventConflict> conflicts;
        std::string summary;
    };

    const std::vector<lab::SyncStand>& stands();
    std::optional<lab::SyncStand> standOf(const std::string& labId);
    // The stand of the lab last synchronised with, or of the latest lab the file knows.
    std::optional<lab::SyncStand> currentStand();
    lab::SyncSnapshot takeSnapshot();
    // The service log's snapshot, when one is bound.
    std::optional<lab::EventSnapshot> takeEventSnapshot();
    // The service log's part of an exchange, on the worker's connection.
    static void exchangeEvents(lab::LabConnection& connection, Exchange& exchange);
    // Applies the service log's part of an exchange and saves the log with its new base.
    EventsApplied applyEvents(const Exchange& exchange);
    bool browsing() const;
    void onExchanged(const std::shared_ptr<Exchange>& exchange);
    void applyWhenBrowsing();
    // Applies what the lab sent and keeps the new stand; false when the table was replaced
    // meanwhile.
    bool apply(const Exchange& exchange, bool manual);
    void showOffline(const QString& reason);
    void setStatus(const QString& text, const QString& tip = {});

    QWidget* window_;
    LabSession& session_;
    MessageBoxes& messages_;
    QLabel* status_;
    Table* gain_ = nullptr;
    bool builtin_ = false;
    char decimalSeparator_ = '.';
    std::optional<std::vector<lab::SyncStand>> stands_;  // read from beside the table file
    std::string preferredLab_;                           // the lab last synchronised with
    Table* serviceLog_ = nullptr;
    std::optional<lab::EventBase> eventBase_;  // the service log's base, kept beside its file
    std::thread worker_;
    std::unique_ptr<lab::LabCancel> cancel_;
    std::shared_ptr<Exchange> running_;
    std::shared_ptr<Exchange> pending_;  // exchanged, waiting for the edit to end
    bool again_ = false;
};

}  // namespace varnello
