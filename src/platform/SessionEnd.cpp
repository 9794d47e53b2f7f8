/*
 * Routes SIGTERM, SIGHUP, SIGINT and the session manager's commit-data request into the watcher's
 * sessionEnding signal. The handler writes one byte into one end of a socket pair held at file
 * scope, and a socket notifier on the other end wakes the event loop, which drains the bytes and
 * emits. The constructor saves the earlier handlers. The destructor restores them and sets the
 * sockets back to -1, which lets a later watcher be made.
 */
#include "platform/SessionEnd.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace varnello {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler, read by the notifier. Only async-signal-safe calls touch it there.
int signalSockets[2] = {-1, -1};
struct sigaction previousActions[kSignals.size()];

extern "C" void onTerminationSignal(int) {
    // errno is saved and restored so the interrupted code sees it unchanged; a failed write on a
    // full socket is ignored, since a byte is already pending.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

}  // namespace

SessionEndWatcher::SessionEndWatcher(QObject* parent) : QObject(parent) {
    // A socket at -1 means no watcher exists; a second watcher would replace the sockets the
    // handler writes to.
    if (signalSockets[0] >= 0) throw std::logic_error("only one session-end watcher may exist");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        throw std::runtime_error("cannot create the socket pair for termination signals");
    }
    // A full socket must never block the handler; one pending byte is enough to wake us.
    ::fcntl(signalSockets[0], F_SETFL, ::fcntl(signalSockets[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(signalSockets[1], F_SETFL, ::fcntl(signalSockets[1], F_GETFL) | O_NONBLOCK);

    notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEndWatcher::drain);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &previousActions[i]);
    }

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, &SessionEndWatcher::sessionEnding);
    }
}

SessionEndWatcher::~SessionEndWatcher() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &previousActions[i], nullptr);
    }
    delete notifier_;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void SessionEndWatcher::drain() {
    char bytes[64];
    // Reads until the nonblocking socket is empty, so signals that arrive together before the
    // wake-up give a single sessionEnding.
    while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
    }
    emit sessionEnding();
}

}  // namespace varnello
