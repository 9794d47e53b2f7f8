/*
 * Connects to the lab's PostgreSQL database through libpq and runs statements, COPY transfers and
 * transactions on it, turning every failure into a LabError that names the server. LabCancel is
 * shared with another thread: the connection attaches a libpq cancel object to it once connected,
 * and every step checks its flag, so a request ends a wait or a running statement. LabTransaction
 * opens with a statement and rolls back in its destructor unless commit ran. withRetries wraps a
 * whole transaction and runs it again after a serialization failure or a deadlock.
 */
#include "lab/LabConnection.h"

#include <poll.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "common/IsoDateText.h"

namespace varnello::lab {

namespace {

// Drops libpq's trailing line feeds and spaces; a null or blank message becomes "no reason given".
std::string trimmed(const char* text) {
    std::string s = text != nullptr ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s.empty() ? "no reason given" : s;
}

struct ConninfoDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// The value of one keyword of a connection string, when it sets it.
std::optional<std::string> conninfoValue(const std::string& connection, std::string_view key) {
    // PQconninfoParse reads both keyword strings and URIs; an unreadable string gives no options
    // and so no value.
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, ConninfoDeleter> options(
        PQconninfoParse(connection.c_str(), &error));
    if (error != nullptr) PQfreemem(error);
    if (!options) return std::nullopt;
    for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
        if (key == o->keyword && o->val != nullptr && *o->val != '\0') return std::string(o->val);
    }
    return std::nullopt;
}

// A connect_timeout of the string overrides the address's timeout and is raised to at least 2 s;
// "1" gives 2 s, "30" gives 30 s, while "0", "-5" or "10s" fall back to address.timeout.
std::chrono::seconds connectTimeout(const LabAddress& address) {
    const std::optional<std::string> given = conninfoValue(address.connection, "connect_timeout");
    int seconds = 0;
    if (given) {
        const auto [end, error] =
            std::from_chars(given->data(), given->data() + given->size(), seconds);
        if (error == std::errc{} && end == given->data() + given->size() && seconds > 0)
            return std::chrono::seconds(std::max(seconds, 2));
    }
    return address.timeout;
}

// Used in every message, for example "gains on db:5432"; a missing part is named as the default.
std::string serverName(PGconn* connection) {
    const char* db = PQdb(connection);
    const char* host = PQhost(connection);
    const char* port = PQport(connection);
    std::string name = db != nullptr && *db != '\0' ? db : "(default database)";
    name += " on ";
    name += host != nullptr && *host != '\0' ? host : "(default host)";
    if (port != nullptr && *port != '\0') name += std::string(":") + port;
    return name;
}

// The server's notices (a role already granted, a table already there) say nothing the
// operator needs; its warnings go to standard error.
void passOnWarnings(void*, const PGresult* result) {
    const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity != nullptr && std::string_view(severity) == "WARNING")
        std::fputs(PQresultErrorMessage(result), stderr);
}

}  // namespace

// The mutex keeps detach from freeing cancel_ while PQcancel uses it; after close a request sets
// nothing, so checkCancel no longer throws.
void LabCancel::request() {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    requested_.store(true);
    if (cancel_ != nullptr) {
        char reason[256];
        PQcancel(cancel_, reason, sizeof reason);
    }
}

void LabCancel::close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    // Clearing the flag also drops a request that came just before close, so the committed
    // operation is not reported as cancelled.
    requested_.store(false);
}

void LabCancel::attach(PGconn* connection) {
    const std::lock_guard lock(mutex_);
    cancel_ = PQgetCancel(connection);
}

void LabCancel::detach() {
    const std::lock_guard lock(mutex_);
    if (cancel_ != nullptr) PQfreeCancel(cancel_);
    cancel_ = nullptr;
}

std::optional<std::string> unstorableConnection(const std::string& connection) {
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, ConninfoDeleter> options(
        PQconninfoParse(connection.c_str(), &error));
    if (!options) {
        const std::string reason = trimmed(error);
        if (error != nullptr) PQfreemem(error);
        return "The connection string does not read: " + reason;
    }
    if (conninfoValue(connection, "password")) {
        return "The connection string holds a password, and passwords are never stored: give "
               "it through the password file (~/.pgpass), or let Varnello ask for it once per "
               "run.";
    }
    return std::nullopt;
}

// --lab wins over VARNELLO_LAB; an empty result lets libpq use its defaults.
std::string commandLineConnection(const std::optional<std::string>& labOption) {
    if (labOption) return *labOption;
    if (const char* environment = std::getenv("VARNELLO_LAB")) return environment;
    return {};
}

LabConnection::LabConnection(const LabAddress& address, LabCancel* cancel) : cancel_(cancel) {
    // The connection string is passed as dbname with expand_dbname set, so libpq expands it;
    // client_encoding forces UTF-8, which the text conversions of the lab code rely on, and
    // fallback_application_name applies only when the string names no application.
    std::vector<const char*> keys{"dbname", "client_encoding", "fallback_application_name"};
    std::vector<const char*> values{
        address.connection.c_str(), "UTF8",
        address.application.empty() ? "varnello" : address.application.c_str()};
    if (!address.password.empty()) {
        keys.push_back("password");
        values.push_back(address.password.c_str());
    }
    // libpq reads both arrays up to their first null entry.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    connection_ = PQconnectStartParams(keys.data(), values.data(), 1);
    // PQconnectStartParams returns null only when libpq could not allocate the connection.
    if (connection_ == nullptr) throw std::bad_alloc();
    server_ = serverName(connection_);
    if (PQstatus(connection_) == CONNECTION_BAD) failConnection();

    // Polls the connection's progress, so that a cancel ends the wait at once and the
    // timeout covers every step, the server's authentication included.
    const auto timeout = connectTimeout(address);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // libpq's polling loop starts by waiting until the socket is writable, as if PQconnectPoll had
    // asked for writing.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED) failConnection();
        if (cancel_ != nullptr && cancel_->requested()) {
            PQfinish(connection_);
            connection_ = nullptr;
            throw LabCancelled("Cancelled: no connection was made to the lab database " + server_ +
                               ".");
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            PQfinish(connection_);
            connection_ = nullptr;
            throw LabError("Could not connect to the lab database " + server_ +
                           ": no answer within " + std::to_string(timeout.count()) + " s");
        }
        pollfd descriptor{PQsocket(connection_),
                          static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                          0};
        // Each wait lasts at most 100 ms, so a cancel is seen within that time; with 30.4 ms left
        // it waits 31 ms, the extra millisecond keeping a sub-millisecond rest from giving a zero
        // wait.
        const auto slice = std::min<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                std::chrono::milliseconds(1),
            std::chrono::milliseconds(100));
        if (::poll(&descriptor, 1, static_cast<int>(slice.count())) > 0) {
            status = PQconnectPoll(connection_);
            // The host and port can change while libpq tries its hosts, so the name is read again
            // after each step.
            server_ = serverName(connection_);
        }
    }
    // Attached only once connected: before that a cancel is seen through the flag alone.
    if (cancel_ != nullptr) cancel_->attach(connection_);
    PQsetNoticeReceiver(connection_, passOnWarnings, nullptr);
}

LabConnection::~LabConnection() {
    // detach runs before PQfinish, under the cancel's mutex, so another thread's request never
    // uses a freed cancel object.
    if (cancel_ != nullptr && connection_ != nullptr) cancel_->detach();
    if (connection_ != nullptr) PQfinish(connection_);
}

// The reason and the password flag are read before PQfinish, which frees the connection they come
// from.
void LabConnection::failConnection() {
    const std::string reason = trimmed(PQerrorMessage(connection_));
    const bool needsPassword = PQconnectionNeedsPassword(connection_) != 0;
    PQfinish(connection_);
    connection_ = nullptr;
    if (needsPassword) {
        throw LabPasswordNeeded("The lab database " + server_ + " asks for a password: " + reason,
                                server_);
    }
    throw LabError("Could not connect to the lab database " + server_ + ": " + reason);
}

void LabConnection::checkCancel() const {
    if (cancel_ != nullptr && cancel_->requested()) {
        throw LabCancelled("Cancelled: the lab database " + server_ +
                           " is as it was before this operation.");
    }
}

void LabConnection::fail(const PGresult* result) const {
    // A statement cancelled by the operator fails on the server as well; checking first reports it
    // as LabCancelled rather than as a refused request.
    checkCancel();
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string sqlState = state != nullptr ? state : "";
    const std::string reason =
        trimmed(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(connection_));
    // An error the server did not send (it always gives a SQLSTATE), a connection exception or
    // the server's shutdown: the session is gone, though libpq may not have marked it yet.
    const bool lost = PQstatus(connection_) == CONNECTION_BAD || sqlState.empty() ||
                      sqlState.starts_with("08") || sqlState.starts_with("57P0");
    if (lost) {
        throw LabError("Lost the connection to the lab database " + server_ + ": " + reason +
                           " Nothing of the unfinished operation was kept.",
                       sqlState);
    }
    // 42501 is PostgreSQL's insufficient_privilege.
    if (sqlState == "42501") {
        throw LabError("The lab database " + server_ + " refused the change: " + reason +
                           " Changing the lab takes the role varnello_write.",
                       sqlState);
    }
    throw LabError("The lab database " + server_ + " refused the request: " + reason, sqlState);
}

// A statement run for its effect may also return rows (a SELECT, INSERT ... RETURNING).
PgResult LabConnection::finish(PgResult result, ExecStatusType expected) {
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != expected && !(expected == PGRES_COMMAND_OK && status == PGRES_TUPLES_OK))
        fail(result.get());
    return result;
}

PgResult LabConnection::exec(const char* sql) {
    checkCancel();
    return finish(PgResult(PQexec(connection_, sql)), PGRES_COMMAND_OK);
}

PgResult LabConnection::exec(const char* sql,
                             std::span<const std::optional<std::string>> parameters) {
    checkCancel();
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const auto& p : parameters)
        values.push_back(p ? p->c_str() : nullptr);
    return finish(PgResult(PQexecParams(connection_, sql, static_cast<int>(values.size()), nullptr,
                                        values.data(), nullptr, nullptr, 0)),
                  PGRES_COMMAND_OK);
}

void LabConnection::copyIn(const char* sql, std::string_view data,
                           const std::function<void(size_t)>& sent) {
    checkCancel();
    finish(PgResult(PQexec(connection_, sql)), PGRES_COPY_IN);
    // Data is sent in chunks of 262,144 bytes; 600,000 bytes go as 262,144, 262,144 and 75,712,
    // with sent called with 262,144, 524,288 and 600,000.
    constexpr size_t kChunk = size_t{1} << 18;
    size_t done = 0;
    bool cancelled = false;
    while (done < data.size()) {
        if (cancel_ != nullptr && cancel_->requested()) {
            cancelled = true;
            break;
        }
        const size_t n = std::min(kChunk, data.size() - done);
        if (PQputCopyData(connection_, data.data() + done, static_cast<int>(n)) != 1) break;
        done += n;
        if (sent) sent(done);
    }
    // An error message given to PQputCopyEnd makes the server abort the COPY, so nothing of the
    // cancelled data is kept.
    PQputCopyEnd(connection_, cancelled ? "cancelled by the operator" : nullptr);
    PgResult result(PQgetResult(connection_));
    // libpq takes no new command until every result of the COPY has been read, so the rest are
    // read and freed here.
    while (PgResult(PQgetResult(connection_))) {
    }
    // A cancelled COPY ends with a server error; this reports it as LabCancelled first.
    checkCancel();
    finish(std::move(result), PGRES_COMMAND_OK);
}

void LabConnection::copyOut(const char* sql, const std::function<void(std::string_view)>& receive) {
    checkCancel();
    finish(PgResult(PQexec(connection_, sql)), PGRES_COPY_OUT);
    for (;;) {
        char* buffer = nullptr;
        // With async 0 the call blocks until a row arrives; -1 ends the data, -2 is an error that
        // the final result reports.
        const int n = PQgetCopyData(connection_, &buffer, 0);
        if (n < 0) break;
        // Frees libpq's buffer even when receive throws.
        struct Freed {
            char* p;
            ~Freed() { PQfreemem(p); }
        } freed{buffer};
        receive(std::string_view(buffer, static_cast<size_t>(n)));
    }
    PgResult result(PQgetResult(connection_));
    while (PgResult(PQgetResult(connection_))) {
    }
    finish(std::move(result), PGRES_COMMAND_OK);
}

LabTransaction::LabTransaction(LabConnection& connection, const char* begin)
    : connection_(connection) {
    connection_.exec(begin);
}

LabTransaction::~LabTransaction() {
    // Rolling back after an error: the error already on its way is what the operator sees;
    // a broken connection rolls back on the server by itself.
    if (open_) PgResult(PQexec(connection_.raw(), "ROLLBACK"));
}

void LabTransaction::commit() {
    connection_.exec("COMMIT");
    open_ = false;
}

// With kMostTries at 6 there are at most five waits, of 5 << attempt ms plus 0 to 19 ms of jitter:
// 10 to 29 ms after the first failure, 160 to 179 ms after the fifth. The jitter keeps concurrent
// merges that failed together from retrying in step.
void withRetries(const std::function<void()>& work) {
    std::minstd_rand jitter(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
        try {
            work();
            return;
        } catch (const LabError& error) {
            if (!error.isTransient() || attempt == kMostTries) throw;
        }
        const int ms = (5 << attempt) + static_cast<int>(jitter() % 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

int64_t integerAt(const PGresult* result, int row, int column) {
    // libpq gives a NULL field as an empty text, which reads as 0.
    return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}

int64_t millisecondsAt(const LabConnection& connection, const PGresult* result, int row,
                       int column) {
    // The date-time text is parsed as ISO text; a field that does not parse fails, naming the
    // server.
    const std::optional<IsoDateTimeText> time = parseIsoDateTime(PQgetvalue(result, row, column));
    if (!time) {
        throw LabError("The lab database " + connection.server() +
                       " sent a date-time that could not be read");
    }
    return time->milliseconds;
}

}  // namespace varnello::lab
