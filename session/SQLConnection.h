// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/SessionSecurity.h"
#include "session/DriverApi.h"
#include "session/Exceptions.h"
#include "session/HostList.h"
#include "session/InDoubtCommit.h"
#include "session/Params.h"
#include "session/SessionIdentity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One positional statement parameter. Text points at bytes owned by the caller, valid
/// until the statement has run.
struct SqlParam {
    enum class Kind { Null, Text, Int32 };
    Kind kind = Kind::Null;
    std::string_view text;
    std::int32_t value = 0;

    static SqlParam null() { return {}; }
    static SqlParam ofText(std::string_view t) { return {Kind::Text, t, 0}; }
    static SqlParam ofInt(std::int32_t v) { return {Kind::Int32, {}, v}; }
};

/// Sees every statement that is sent, with its parameters (never the login).
using StatementObserver =
    std::function<void(const std::string &sql, const std::vector<SqlParam> &params)>;

/// Receives the rows of a query one by one; the views are valid only during the call.
class RowSink
{
  public:
    virtual ~RowSink() = default;
    /// Called once with the query's columns before the first row; may throw to refuse them.
    virtual void columns(const std::vector<dbx::ColumnInfo> &columns) = 0;
    virtual void row(const char *const *values, const unsigned long *lengths) = 0;
};

/// The stored connection settings; the defaults are the program's built-in ones.
struct ConnectionSettings {
    std::string connectionName = "MySQL_TEST";
    std::string driverName = "MySQL";
    std::string libraryName = "libdbexpmysql.so";
    std::string getDriverFunc = "getSQLDriverMYSQL";
    std::string vendorLib = "libmariadb.so.3";
    Params params{{"DriverName", "MySQL"},   {"HostName", "localhost"}, {"Database", "test"},
                  {"User_Name", "root"},     {"Password", ""},          {"BlobSize", "-1"},
                  {"ErrorResourceFile", ""}, {"LocaleCode", "0000"}};
};

/// The connection to the server through the driver module (InternalConnection). Every
/// failure is thrown as EDatabaseError with the message the user is to read.
class TSQLConnection
{
  public:
    explicit TSQLConnection(std::string name = "InternalConnection");
    ~TSQLConnection();
    TSQLConnection(const TSQLConnection &) = delete;
    TSQLConnection &operator=(const TSQLConnection &) = delete;

    const std::string &name() const { return m_name; }
    ConnectionSettings &settings() { return m_settings; }
    const ConnectionSettings &settings() const { return m_settings; }

    /// Connects with the settings; nothing when already open. Throws EDatabaseError.
    /// Every session, the first and each one that replaces a lost one, is opened here.
    void open();
    /// Disconnects; nothing when already closed. Never throws.
    void close() noexcept;
    bool isOpen() const;
    /// Position in the HostName list of the server of the session (or of the one tried
    /// first by the next open).
    std::size_t serverIndex() const { return m_nextHost; }

    /// Quote character for names that the driver reported ("" for none).
    const std::string &quoteChar() const { return m_quote; }
    bool supportsTransactions() const { return m_transactions; }
    /// The LocaleCode parameter, read as hexadecimal.
    unsigned localeCode() const;

    /// The server's id of the session (0 while closed).
    std::uint64_t sessionId() const { return m_sessionId; }
    /// "host:port" of the server of the session now open ("" while closed).
    const std::string &serverName() const { return m_serverName; }
    /// What names the open session beyond its id, read when it was opened (empty while
    /// closed, and its server unknown where the server would not say).
    const SessionIdentity &identity() const { return m_identity; }
    /// What protects the session now open.
    const SessionSecurity &security() const { return m_security; }

    /// Makes sure nothing of the in-doubt COMMIT can still arrive and commit: over a short
    /// session of its own on the server that ran it, ends that session (KILL) and waits,
    /// bounded, until the server has let it go. It acts only on a session whose server,
    /// run, id, user, client address and database all match; that server restarted since,
    /// the session is gone. On success the connection's own session is open on a server
    /// that holds the same rows (that server, or a node of its cluster), for the settle
    /// to read. False, with why, when that server cannot be reached or identified, another
    /// server answers in its place, or the session does not end in time: the outcome
    /// cannot be told yet.
    bool endInDoubtSession(const InDoubtCommit &doubt, Problem &why);

    /// True for the errors that mean the session is gone (dbx::isSessionLost). A call that
    /// fails so drops the session; the next call that needs one opens a new one. A
    /// transaction that was open stays counted until it is rolled back, so that nothing
    /// of it runs on the new session by mistake.
    static bool isSessionLost(int serverCode);
    /// isSessionLost, for an error of a call made on an open session. A failure to open
    /// a session is never a lost one: there was none, and trying at once again would only
    /// double the wait.
    static bool isSessionLost(const EDatabaseError &error, bool hadSession)
    {
        return hadSession && isSessionLost(error.serverCode());
    }
    /// True for the errors that, once COMMIT went out, leave its outcome unknown: a lost
    /// session, and any error of the client library's own (2000-2999), which says
    /// nothing of what the server did with it.
    static bool leavesCommitInDoubt(int serverCode);

    bool inTransaction() const { return m_transactionCount > 0; }
    /// Begin, commit and roll back do nothing when the driver has no transactions;
    /// begin opens the connection first when it is closed.
    void beginTransaction();
    /// Commits. When COMMIT went out and the reply says nothing of its outcome
    /// (leavesCommitInDoubt), the session is given up and ECommitInDoubt thrown, which
    /// names the commit's server and session.
    void commit();
    void rollback();
    /// Rolls back without throwing (for destructors and error paths).
    void rollbackNoThrow() noexcept;

    /// Prepares sql unchanged, binds params by position, runs it; returns the rows the
    /// server matched. Opens the connection when it is closed.
    std::int64_t execute(const std::string &sql, const std::vector<SqlParam> &params = {});
    /// execute, for a statement that cannot be rolled back (a table without transactions):
    /// when its outcome is unknown (leavesCommitInDoubt), as a COMMIT's whose reply was
    /// lost: the session is given up and ECommitInDoubt thrown.
    std::int64_t executeKept(const std::string &sql, const std::vector<SqlParam> &params);
    /// Runs a query and streams every row to sink in one pass.
    void query(const std::string &sql, RowSink &sink, const std::vector<SqlParam> &params = {});

    void setStatementObserver(StatementObserver observer) { m_observer = std::move(observer); }

    /// Safe from any thread: cuts every session this connection holds or is opening (its
    /// own, a settle's side session, the server of a list being connected to), so that a
    /// call blocked on one (on another thread) returns as a lost session, and makes every
    /// open until clearInterrupt() fail at once with CancelledMessage, trying no further
    /// server of the list. The error code of that failure counts as a lost session, so
    /// nothing is sent again on its account.
    void interrupt() noexcept;
    void clearInterrupt() noexcept;
    bool interrupted() const;
    static constexpr ErrorKind CancelledMessage = ErrorKind::CancelledWhileWaiting;
    /// The longest a statement of ours waits for a row or table lock, for a ReadTimeout of
    /// readTimeout seconds: shorter, so that a lock is reported as one, not as a lost
    /// connection (and a COMMIT waiting on one does not go in doubt).
    static unsigned lockWaitFor(unsigned readTimeout) { return readTimeout * 2 / 3; }

  private:
    struct Driver;
    void checkSettings() const;
    /// A session on the first usable server of the list from the current one; with only,
    /// a bare session (no checks, nothing of this connection changed) on that server.
    std::unique_ptr<Driver> openSession(std::optional<std::size_t> only = std::nullopt);
    /// The driver module loaded and its driver object made (the first step of a session).
    std::unique_ptr<Driver> loadDriver();
    std::vector<HostAddress> hostList() const;
    /// The server's own port, else the Port line; "" for the client library's default.
    std::string portFor(const HostAddress &host) const;
    /// A fresh connection object for one server, every option set; then connect.
    dbx::Status connectTo(Driver &d, const HostAddress &host);
    /// Connects to the first server of the list, from `first`, that takes statements;
    /// returns its position. Throws the last server's error when none does.
    std::size_t connectToFirstUsable(Driver &d, const std::vector<HostAddress> &hosts,
                                     std::size_t first);
    /// Quote character, blob size, transactions and the session id, from a new session.
    void readSessionFacts(Driver &d);
    /// Throws the driver error of a failed call, with the message of the object that
    /// failed; nothing when status is Ok.
    template <typename Object> void check(dbx::Status status, Object *source);
    void checkConnection(dbx::Status status);
    void prepare(dbx::ISQLCommand *command, const std::string &sql,
                 const std::vector<SqlParam> &params);
    /// Hands SslMode, SslCa, SslCert and SslKey to a new session's connection object.
    void setTlsOptions(dbx::ISQLConnection *connection);
    /// Hands ConnectTimeout, ReadTimeout and WriteTimeout (or their defaults) to it.
    void setTimeLimits(dbx::ISQLConnection *connection);
    /// own: the failed object's own message, with the server's number.
    [[noreturn]] void raiseDriverError(dbx::Status status, const Problem &own);
    void dropLostSession() noexcept;
    void requireSession();
    dbx::ISQLCommand *newCommand();
    std::int32_t isolationLevel() const;
    /// Runs one statement on a session not (yet) the connection's and reads the first
    /// column of its one row.
    std::int64_t sideQuery(Driver &d, const std::string &sql);
    /// The same, every column of the first row as text (nullopt for null); none for a
    /// statement without rows or a query without any.
    std::vector<std::optional<std::string>> sideRow(Driver &d, const std::string &sql);
    /// What names a new session: its server, run and process list entry. Left unknown
    /// where the server will not say; throws when the session is lost meanwhile.
    SessionIdentity readIdentity(Driver &d);
    /// Keeps the session's lock waits below ReadTimeout (lockWaitFor).
    void limitLockWaits(Driver &d);
    /// Whether the in-doubt session could still commit, asked over d on its server:
    /// ends it when it is there. Throws EDatabaseError when the server cannot be asked.
    bool endOnItsServer(Driver &d, const InDoubtCommit &doubt, Problem &why);
    /// Throws CancelledMessage once interrupted.
    void throwIfInterrupted() const;

    std::string m_name;
    ConnectionSettings m_settings;
    std::unique_ptr<Driver> m_driver;
    std::string m_quote;
    bool m_transactions = false;
    int m_transactionCount = 0;
    std::uint64_t m_sessionId = 0;
    std::string m_serverName;
    SessionIdentity m_identity;
    SessionSecurity m_security;
    Problem m_lastError; // the last driver error composed, for a status that says nothing
    StatementObserver m_observer;
    std::size_t m_nextHost = 0;
    std::size_t m_hostCount = 1;
    bool m_probing = false;
    /// The connection objects a cut reaches, from the moment each is made until it is
    /// released (a session being opened, the connection's own, a side session), under
    /// m_cutLock: a cut never reaches an object after its release.
    void expose(dbx::ISQLConnection *connection) noexcept;
    void hide(dbx::ISQLConnection *connection) noexcept;
    mutable std::mutex m_cutLock;
    std::vector<dbx::ISQLConnection *> m_exposed;
    bool m_interrupted = false;
};
