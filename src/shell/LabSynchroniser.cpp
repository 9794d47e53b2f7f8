/*
 * Keeps the gain table and the service log in step with the lab database, in the background or on
 * the operator's request. A background run snapshots both tables on the window's thread and
 * exchanges them on a worker thread. It posts the Exchange back to onExchanged, which applies it
 * once no record is being edited. synchroniseNow does the same through LabSession::run under a
 * progress dialog. Where the table stands with each lab is a list of stands, read lazily by the
 * table file's path and written after that file; again_ records a request made while busy so one
 * more run follows.
 */
#include "shell/LabSynchroniser.h"

#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include "datastore/Table.h"
#include "lab/LabSchema.h"
#include "platform/MessageBoxes.h"
#include "shell/Application.h"
#include "shell/ErrorText.h"
#include "shell/LabConflictsDialog.h"
#include "shell/LabSession.h"

namespace varnello {

namespace {

// The singular word is used only for exactly one: 1 conflict, 0 changes, 3 changes.
QString counted(size_t count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? one : many));
}

}  // namespace

LabSynchroniser::LabSynchroniser(QWidget* window, LabSession& session, MessageBoxes& messages,
                                 QLabel* status)
    : QObject(window), window_(window), session_(session), messages_(messages), status_(status) {}

LabSynchroniser::~LabSynchroniser() {
    stop();
}

void LabSynchroniser::bind(Table* gain, bool builtinContents, Table* serviceLog) {
    // Any run in flight is cancelled and joined before the tables it works on are swapped.
    stop();
    gain_ = gain;
    builtin_ = builtinContents;
    // Set to none so the new table's stands are read on first use.
    stands_.reset();
    serviceLog_ = serviceLog;
    eventBase_.reset();
    if (serviceLog_ == nullptr || !serviceLog_->active()) return;
    // Read while the log holds what its file holds, which the base may be marked for. A
    // damaged base concerns only a PC with a lab: its next synchronisation is a full one.
    try {
        eventBase_ = lab::loadEventBase(serviceLog_->filePath(), *serviceLog_);
    } catch (const std::exception& error) {
        // The error is shown only when a lab is configured; either way eventBase_ stays empty.
        if (session_.configured()) showDefaultError(messages_, error);
    }
}

void LabSynchroniser::updateConfigured() {
    status_->setVisible(session_.configured());
    if (session_.configured() && status_->text().isEmpty())
        setStatus(QStringLiteral("Lab: not synchronised yet"));
}

void LabSynchroniser::tableReplaced() {
    builtin_ = false;
    // An empty list rather than none, so stands() does not read back what forgetStands is
    // removing.
    stands_ = std::vector<lab::SyncStand>();
    if (gain_ == nullptr) return;
    try {
        lab::forgetStands(gain_->filePath());
    } catch (const std::exception& error) {
        showDefaultError(messages_, error);
    }
}

void LabSynchroniser::noteFromLab(const std::string& labId, uint32_t first, uint32_t end) {
    if (gain_ == nullptr) return;
    // Makes sure stands_ holds a list before keepStand dereferences it.
    stands();
    std::optional<lab::SyncStand> stand = standOf(labId);
    if (!stand) return;
    stand->addFromLab(first, end, gain_->store());
    lab::keepStand(*stands_, *stand);
}

const std::vector<lab::SyncStand>& LabSynchroniser::stands() {
    if (!stands_) {
        stands_ = std::vector<lab::SyncStand>();
        if (gain_ != nullptr) {
            try {
                stands_ = lab::readStands(gain_->filePath());
            } catch (const std::exception& error) {
                showDefaultError(messages_, error);
            }
        }
    }
    return *stands_;
}

std::optional<lab::SyncStand> LabSynchroniser::standOf(const std::string& labId) {
    // Every caller has checked gain_ for null before reaching here.
    return lab::fittingStand(stands(), labId, gain_->store());
}

std::optional<lab::SyncStand> LabSynchroniser::currentStand() {
    // The lab of the last exchange takes precedence; otherwise the first stored stand's lab is
    // used, and with no stands there is none.
    if (!preferredLab_.empty()) return standOf(preferredLab_);
    if (stands().empty()) return std::nullopt;
    return standOf(stands().front().labId);
}

lab::SyncSnapshot LabSynchroniser::takeSnapshot() {
    lab::SyncSnapshot snapshot = lab::snapshotForSync(*gain_, currentStand());
    // While the table still holds its built-in contents, a full snapshot is passed through
    // lab::sendNothing before it goes out.
    if (builtin_ && snapshot.full) lab::sendNothing(snapshot);
    return snapshot;
}

std::optional<lab::EventSnapshot> LabSynchroniser::takeEventSnapshot() {
    if (serviceLog_ == nullptr || !serviceLog_->active()) return std::nullopt;
    return lab::snapshotEvents(*serviceLog_, eventBase_);
}

void LabSynchroniser::exchangeEvents(lab::LabConnection& connection, Exchange& exchange) {
    if (!exchange.events) return;
    try {
        exchange.eventsOutcome = lab::exchangeEvents(connection, *exchange.events);
    } catch (const lab::LabCancelled&) {
        throw;
    } catch (...) {
        exchange.eventsError = std::current_exception();
    }
}

bool LabSynchroniser::browsing() const {
    return gain_->state() == TableState::Browse &&
           (serviceLog_ == nullptr || !serviceLog_->active() ||
            serviceLog_->state() == TableState::Browse);
}

void LabSynchroniser::startInBackground() {
    if (!session_.configured() || gain_ == nullptr || !gain_->active()) return;
    // When not idle, again_ makes onExchanged or applyWhenBrowsing start one more run afterwards.
    if (!idle()) {
        again_ = true;
        return;
    }
    again_ = false;
    auto exchange = std::make_shared<Exchange>();
    try {
        exchange->snapshot = takeSnapshot();
        exchange->events = takeEventSnapshot();
    } catch (const std::exception& error) {
        showDefaultError(messages_, error);
        return;
    }
    // The token stays in cancel_ until the worker is joined, so the raw pointer the thread uses
    // stays valid.
    cancel_ = std::make_unique<lab::LabCancel>();
    running_ = exchange;
    setStatus(QStringLiteral("Lab: synchronising…"));
    // The address is copied here on the window's thread, so the worker never touches the session.
    worker_ = std::thread([this, exchange, address = session_.address(), cancel = cancel_.get()] {
        try {
            lab::LabConnection connection(address, cancel);
            exchange->connected = true;
            lab::requireCurrentSchema(connection);
            exchange->outcome = lab::exchangeWithLab(connection, exchange->snapshot);
            exchangeEvents(connection, *exchange);
        } catch (...) {
            exchange->error = std::current_exception();
        }
        // Posted with this as context, so the call runs on the window's thread and is dropped if
        // the synchroniser is gone.
        QMetaObject::invokeMethod(
            this, [this, exchange] { onExchanged(exchange); }, Qt::QueuedConnection);
    });
}

void LabSynchroniser::stop() {
    if (worker_.joinable()) {
        // The request comes before the join so the worker can end early rather than finish its
        // exchange.
        cancel_->request();
        worker_.join();
    }
    running_.reset();
    cancel_.reset();
    // A result still waiting to be applied is dropped too, so nothing from before the stop is
    // applied.
    pending_.reset();
}

void LabSynchroniser::onExchanged(const std::shared_ptr<Exchange>& exchange) {
    if (exchange != running_) return;  // stopped meanwhile
    // The worker posts this call as its last step, so the join only waits for the thread to
    // return.
    worker_.join();
    running_.reset();
    cancel_.reset();
    if (exchange->error) {
        try {
            std::rethrow_exception(exchange->error);
        } catch (const lab::LabCancelled&) {
            setStatus(QStringLiteral("Lab: not synchronised"));
        } catch (const std::exception& error) {
            // A failure before the connection opened reads as offline and shows no error box; one
            // after it is reported.
            if (!exchange->connected) {
                showOffline(QString::fromStdString(error.what()));
            } else {
                setStatus(QStringLiteral("Lab: not synchronised"),
                          QString::fromStdString(error.what()));
                showDefaultError(messages_, error);
            }
        }
    } else if (exchange->outcome.otherLab) {
        // The lab answered as another lab: its id becomes the preferred one, and the next run
        // matches that lab's stand.
        preferredLab_ = exchange->outcome.labId;
        again_ = true;
    } else {
        pending_ = exchange;
        applyWhenBrowsing();
    }
    if (again_ && idle()) startInBackground();
}

void LabSynchroniser::applyWhenBrowsing() {
    if (!pending_) return;
    if (gain_ == nullptr || !gain_->active()) {
        pending_.reset();
        return;
    }
    // A record being edited keeps its operator's edit: what the lab sent waits for its end.
    if (!browsing()) {
        // Checks again every 250 ms until both tables are browsing.
        QTimer::singleShot(250, this, &LabSynchroniser::applyWhenBrowsing);
        return;
    }
    const std::shared_ptr<Exchange> exchange = std::move(pending_);
    pending_.reset();
    apply(*exchange, false);
    if (again_) startInBackground();
}

bool LabSynchroniser::apply(const Exchange& exchange, bool manual) {
    const lab::SyncOutcome& outcome = exchange.outcome;
    try {
        // A lab with no fitting stand starts from an empty one.
        lab::SyncStand stand = standOf(outcome.labId).value_or(lab::SyncStand());
        // Comparing the change log's length before and after tells whether the lab's values
        // changed the table.
        const size_t logBefore = gain_->store().changeLog().size();
        const lab::SyncReceived received =
            lab::applyFromLab(*gain_, exchange.snapshot, outcome, stand);
        // The lab replaced the table, so the stands no longer fit: they are forgotten, nothing is
        // written, and a fresh run is queued.
        if (received.tableReplaced) {
            tableReplaced();
            again_ = true;
            setStatus(QStringLiteral("Lab: not synchronised"));
            return false;
        }
        builtin_ = false;
        preferredLab_ = outcome.labId;
        // stands_ is loaded here, since standOf above read it through stands().
        lab::keepStand(*stands_, stand);
        const lab::SyncSent& sent = outcome.sent;
        const bool sentAny =
            sent.added + sent.updated + sent.edited + sent.deleted > 0 || !sent.conflicts.empty();
        // The table file first, then where it stands: a stand never runs ahead of its file.
        if (gain_->store().changeLog().size() != logBefore || sentAny)
            gain_->writeToFile(gain_->filePath());
        lab::writeStands(gain_->filePath(), *stands_);
        // A service-log error from the worker is rethrown inside applyEvents, after the gain table
        // and its stands are written, and lands in the catch below.
        const EventsApplied events = applyEvents(exchange);
        const size_t conflicts = sent.conflicts.size() + events.conflicts.size();
        if (conflicts > 0) {
            setStatus(QStringLiteral("Lab: %1").arg(counted(conflicts, "conflict", "conflicts")));
            auto* dialog = new LabConflictsDialog(sent.conflicts, decimalSeparator_, window_,
                                                  events.conflicts);
            dialog->show();
        } else {
            setStatus(QStringLiteral("Lab: synchronised %1")
                          .arg(QTime::currentTime().toString(QStringLiteral("HH:mm"))));
            // A background run shows success only in the status label; the operator's own run also
            // gets a notice.
            if (manual) {
                messages_.show(
                    MessageKind::Notice, QString::fromLatin1(kApplicationTitle),
                    QString::fromStdString("Synchronised with the lab database.\n" +
                                           lab::syncSummary(sent, received) + events.summary));
            }
        }
        return true;
    } catch (const std::exception& error) {
        setStatus(QStringLiteral("Lab: not synchronised"), QString::fromStdString(error.what()));
        showDefaultError(messages_, error);
        return false;
    }
}

LabSynchroniser::EventsApplied LabSynchroniser::applyEvents(const Exchange& exchange) {
    EventsApplied done;
    // No events snapshot, or a service log that is gone or closed, leaves the result empty.
    if (!exchange.events || serviceLog_ == nullptr || !serviceLog_->active()) return done;
    if (exchange.eventsError) std::rethrow_exception(exchange.eventsError);
    lab::EventBase next;
    done.received =
        lab::applyEventsFromLab(*serviceLog_, *exchange.events, exchange.eventsOutcome, next);
    // The log's file and its new base, in the order that survives a stop between them.
    if (done.received.changed()) {
        lab::saveWithEventBase(*serviceLog_, serviceLog_->filePath(), next, eventBase_,
                               [this] { serviceLog_->writeToFile(serviceLog_->filePath()); });
        eventBase_ = std::move(next);
    }
    const lab::EventsSent& sent = exchange.eventsOutcome.sent;
    done.conflicts = sent.conflicts;
    // The service log is named in the summary only when it had something to do.
    if (sent.added + sent.updated + sent.edited + sent.deleted + sent.conflicts.size() +
            done.received.added + done.received.updated + done.received.deleted >
        0)
        done.summary = "\n" + lab::eventSyncSummary(sent, done.received);
    return done;
}

void LabSynchroniser::synchroniseNow() {
    if (!session_.configured() || gain_ == nullptr || !gain_->active()) return;
    stop();
    again_ = false;
    try {
        // At most two rounds: the second runs after the lab turned out to be another one, against
        // that lab's stand. Two such answers in a row end the loop with nothing applied.
        for (int round = 0; round < 2; ++round) {
            Exchange exchange;
            exchange.snapshot = takeSnapshot();
            exchange.events = takeEventSnapshot();
            setStatus(QStringLiteral("Lab: synchronising…"));
            const bool done = session_.run(QStringLiteral("Synchronising with the lab database…"),
                                           [&](lab::LabConnection& connection) {
                                               lab::requireCurrentSchema(connection);
                                               exchange.outcome = lab::exchangeWithLab(
                                                   connection, exchange.snapshot);
                                               exchangeEvents(connection, exchange);
                                           });
            // Cancelled at the progress dialog or at the password prompt.
            if (!done) {
                setStatus(QStringLiteral("Lab: not synchronised"));
                return;
            }
            if (exchange.outcome.otherLab) {
                preferredLab_ = exchange.outcome.labId;
                continue;
            }
            apply(exchange, true);
            return;
        }
    } catch (const std::exception& error) {
        // Unlike a background run, a failure here marks the status offline and also shows the
        // error, whether or not the connection opened.
        showOffline(QString::fromStdString(error.what()));
        showDefaultError(messages_, error);
    }
}

void LabSynchroniser::showOffline(const QString& reason) {
    size_t changes = 0;
    // Built-in contents count as nothing to send, as in takeSnapshot.
    if (!builtin_ && gain_ != nullptr && gain_->active())
        changes = lab::changesToSend(*gain_, currentStand());
    setStatus(QStringLiteral("Lab: offline, %1 to send").arg(counted(changes, "change", "changes")),
              reason);
}

void LabSynchroniser::setStatus(const QString& text, const QString& tip) {
    status_->setText(text);
    status_->setToolTip(tip);
}

QString LabSynchroniser::statusText() const {
    return status_->text();
}

}  // namespace varnello
