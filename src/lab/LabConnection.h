#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Error.h"

namespace varnello::lab {

// An error of the lab database. The message names the server and carries libpq's reason;
// sqlState is the server's SQLSTATE when it gave one.
class LabError : public Error {
  public:
    explicit LabError(const std::string& message, std::string sqlState = {})
        : Error(message), sqlState_(std::move(sqlState)) {}
    const std::string& sqlState() const { return sqlState_; }
    // A serialization failure or a deadlock: the transaction may succeed when run again.
    bool isTransient() const { return sqlState_ == "40001" || sqlState_ == "40P01"; }

  private:
    std::string sqlState_;
};

// The server asked for a password that the connection string and libpq's own means did not
// give.
class LabPasswordNeeded : public LabError {
  public:
    LabPasswordNeeded(const std::string& message, std::string server)
        : LabError(message), server_(std::move(server)) {}
    // "gains on db.lab.example:5432"
    const std::string& server() const { return server_; }

  private:
    std::string server_;
};

// The operation was cancelled; an open transaction was rolled back.
class LabCancelled : public LabError {
  public:
    using LabError::LabError;
};

// Cancels the lab operation of another thread: the connection being made gives up, the
// statement running on the server is cancelled. Shared by the thread that waits on the
// server and the one that may cancel.
class LabCancel {
  public:
    void request();
    bool requested() const { return requested_.load(); }
    // From now on a request has no effect: the operation has passed the point where it could
    // still leave the lab as it was (a merge has committed).
    void close();

  private:
    friend class LabConnection;
    void attach(PGconn* connection);
    void detach();

    std::atomic<bool> requested_{false};
    bool closed_ = false;
    std::mutex mutex_;
    PGcancel* cancel_ = nullptr;
};

struct PgResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// How to reach the lab database.
struct LabAddress {
    std::string connection;   // a libpq connection string; empty: libpq's defaults
    std::string password;     // given by the operator for this run; empty: libpq's own means
    std::string application;  // the application name the server records when none is given
    std::chrono::seconds timeout{10};  // connect_timeout of the connection string wins
};

// Why a connection string may not be stored in the settings file: it sets a password
// (keywords or URI), or it does not read (libpq's reason); nullopt when it may.
std::optional<std::string> unstorableConnection(const std::string& connection);

// The connection string of the command line: --lab, else VARNELLO_LAB, else empty.
std::string commandLineConnection(const std::optional<std::string>& labOption);

// One connection to the lab database; closes itself. Every value travels as a parameter or
// as COPY data, never inside SQL text.
class LabConnection {
  public:
    // Connects, giving up after the timeout or when `cancel` is requested.
    explicit LabConnection(const LabAddress& address, LabCancel* cancel = nullptr);
    ~LabConnection();
    LabConnection(const LabConnection&) = delete;
    LabConnection& operator=(const LabConnection&) = delete;
    LabConnection(LabConnection&& other) noexcept
        : connection_(std::exchange(other.connection_, nullptr)),
          cancel_(std::exchange(other.cancel_, nullptr)),
          server_(std::move(other.server_)) {}
    LabConnection& operator=(LabConnection&&) = delete;

    // "gains on db.lab.example:5432"
    const std::string& server() const { return server_; }
    int serverVersion() const { return PQserverVersion(connection_); }
    PGconn* raw() { return connection_; }

    // Runs a statement; fails with a LabError unless it succeeded.
    PgResult exec(const char* sql);
    // Runs a statement with text parameters ($1, $2, ...); a nullopt is NULL.
    PgResult exec(const char* sql, std::span<const std::optional<std::string>> parameters);
    // COPY ... FROM STDIN: sends `data` in chunks, calling `sent` with the bytes sent so far.
    void copyIn(const char* sql, std::string_view data,
                const std::function<void(size_t)>& sent = {});
    // COPY ... TO STDOUT: hands each message of data to `receive`.
    void copyOut(const char* sql, const std::function<void(std::string_view)>& receive);

    // Throws LabCancelled when a cancel was requested.
    void checkCancel() const;
    // The rest of the operation runs to its end whatever the operator asks: see LabCancel::close.
    void shieldFromCancel() {
        if (cancel_ != nullptr) cancel_->close();
    }

  private:
    [[noreturn]] void fail(const PGresult* result) const;
    [[noreturn]] void failConnection();
    PgResult finish(PgResult result, ExecStatusType expected);

    PGconn* connection_ = nullptr;
    LabCancel* cancel_ = nullptr;
    std::string server_;
};

// A transaction that rolls back unless committed.
class LabTransaction {
  public:
    explicit LabTransaction(LabConnection& connection, const char* begin = "BEGIN");
    ~LabTransaction();
    LabTransaction(const LabTransaction&) = delete;
    LabTransaction& operator=(const LabTransaction&) = delete;
    void commit();

  private:
    LabConnection& connection_;
    bool open_ = true;
};

// Runs `work` and runs it again, a bounded number of times, while it fails with a
// serialization failure or a deadlock.
void withRetries(const std::function<void()>& work);

constexpr int kMostTries = 6;

// A field of a result as text: a whole number; a date-time (DateTime field milliseconds), which
// fails naming the server when it does not read.
int64_t integerAt(const PGresult* result, int row, int column);
int64_t millisecondsAt(const LabConnection& connection, const PGresult* result, int row,
                       int column);

}  // namespace varnello::lab
