#pragma once

#include <QObject>

class QSocketNotifier;

namespace varnello {

// Turns the end of the session into one signal on the user-interface thread: SIGTERM (system
// shutdown, kill), SIGHUP (the terminal or the session going away), SIGINT (Ctrl+C) and the
// desktop session manager's request to save before log-off. The Unix signal handler only
// writes a byte to a socket pair; a socket notifier reads it in the event loop. One watcher
// may exist at a time; it restores the earlier handlers when it goes.
class SessionEndWatcher : public QObject {
    Q_OBJECT
  public:
    explicit SessionEndWatcher(QObject* parent = nullptr);
    ~SessionEndWatcher() override;
    SessionEndWatcher(const SessionEndWatcher&) = delete;
    SessionEndWatcher& operator=(const SessionEndWatcher&) = delete;

  signals:
    void sessionEnding();

  private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace varnello
