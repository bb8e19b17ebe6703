// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

// The interfaces between the program and its driver module (libdbexpmysql.so). The module
// is loaded at run time; every call returns a status, 0 for success. After a failed call,
// errorKind() of the same object says what failed: one of the driver's own sentences (a
// kind of ErrorKind.h and what is filled into it), or kind Text, when errorMessage() gives
// the server's or the client library's own message ("" when none). The module never words
// a sentence of its own. Objects are freed with release(), never with delete.

#include "session/ErrorKind.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dbx
{

using Status = std::int32_t;

// Status codes. Only some have a short text (see DriverError.h).
constexpr Status Ok = 0;
constexpr Status ErrNoMemory = 1;
constexpr Status ErrInvalidHandle = 3;
constexpr Status ErrNotSupported = 5;
constexpr Status ErrInvalidParam = 7;
constexpr Status ErrEof = 10; // a cursor has no more rows: not an error
constexpr Status ErrInvalidLogin = 11;
constexpr Status ErrConnectionFailed = 21;
constexpr Status ErrClientLibrary = 23; // the client library could not be loaded
constexpr Status ErrSql = 0x101;        // the server rejected a statement: no short text

/// What a failed call said, beside its status: a kind and the texts filled into it, in
/// order (kind Text: errorMessage() is the whole message). Valid until the object's next
/// call.
struct ErrorDetail {
    ErrorKind kind = ErrorKind::Text;
    const char *const *args = nullptr;
    std::uint32_t argCount = 0;
};

// Error numbers of the server and of the client library (MariaDB's) that the program and
// the driver react to, each named once, here.
namespace ServerError
{
constexpr int DbAccessDenied = 1044;         // no privilege on the database
constexpr int AccessDenied = 1045;           // a refused login
constexpr int UnknownComError = 1047;        // a cluster node outside the majority
constexpr int ServerShutdown = 1053;         // server shutdown in progress
constexpr int NoSuchThread = 1094;           // KILL of a session that is already gone
constexpr int BadTable = 1109;               // unknown table: no information_schema.global_status
constexpr int TableAccessDenied = 1142;      // no privilege on the table for the command
constexpr int ErrorDuringCommit = 1180;      // a cluster node lost the majority at COMMIT
constexpr int UnknownSystemVariable = 1193;  // a server built without the variable asked for
constexpr int LockWaitTimeout = 1205;        // a row or table lock held by another session
constexpr int AccessDeniedNoPassword = 1698; // a refused login, no password given
constexpr int ConnectionKilled = 1927;
// The client library's own errors (2000-2999): the server's reply, if any, was not understood.
constexpr int ClientErrorFirst = 2000;
constexpr int ClientErrorLast = 2999;
constexpr int ServerGone = 2006;           // CR_SERVER_GONE_ERROR
constexpr int ServerLost = 2013;           // CR_SERVER_LOST; also a read or write limit reached
constexpr int TlsFailed = 2026;            // CR_SSL_CONNECTION_ERROR
constexpr int ServerLostExtended = 2055;   // CR_SERVER_LOST_EXTENDED
constexpr int AuthenticationFailed = 2061; // CR_AUTH_PLUGIN_ERR: a login method failed
constexpr int MethodNotAllowed = 5010;     // CR_PLUGIN_NOT_ALLOWED: a refused login method
} // namespace ServerError

/// The errors that mean the session is gone: the server went away, the connection was
/// lost or timed out, the session was killed, the server shut down, an encrypted peer went
/// away, or a cluster node is outside the majority (it refuses every statement, COMMIT
/// included).
constexpr bool isSessionLost(int number)
{
    using namespace ServerError;
    switch (number) {
    case ServerShutdown:
    case ConnectionKilled:
    case ServerGone:
    case ServerLost:
    case TlsFailed:
    case ServerLostExtended:
    case UnknownComError:
    case ErrorDuringCommit:
        return true;
    default:
        return false;
    }
}

/// A statement the server refused for a privilege the account lacks.
constexpr bool isPrivilegeMissing(int number)
{
    return number == ServerError::DbAccessDenied || number == ServerError::TableAccessDenied;
}

/// A login the server refused for its user name or password.
constexpr bool isLoginRefused(int number)
{
    return number == ServerError::AccessDenied || number == ServerError::AccessDeniedNoPassword;
}

enum class ColumnType : std::int32_t {
    String,   // char, varchar
    Memo,     // text columns
    Blob,     // binary large objects
    SmallInt, // tinyint, smallint
    Integer,  // mediumint, int
    LargeInt, // bigint, int unsigned
    Float,
    BCD, // decimal
    Date,
    Time,
    DateTime,
    Other,
};

struct ColumnInfo {
    const char *name; // valid until the cursor is released
    std::uint32_t nameLength;
    ColumnType type;
    std::uint32_t size; // characters for String columns, else 0
};

enum class ParamType : std::int32_t { Null, Text, Int32 };

struct ISQLCursor {
    virtual Status columnCount(std::uint32_t *count) = 0;
    virtual Status columnInfo(std::uint32_t index, ColumnInfo *info) = 0;
    /// Moves to the next row: values[i] points at the bytes of column i (nullptr for
    /// NULL) and lengths[i] gives their length. Both stay valid until the next call.
    /// Returns ErrEof after the last row.
    virtual Status next(const char *const **values, const unsigned long **lengths) = 0;
    virtual Status errorMessage(const char **text) = 0;
    virtual Status errorKind(ErrorDetail *detail) = 0;
    /// The server's error number for the last failed call (0 when none).
    virtual Status errorNumber(std::int32_t *number) = 0;
    virtual void release() = 0;

  protected:
    ~ISQLCursor() = default;
};

struct ISQLCommand {
    /// paramCount "?" marks; with none the text runs as it is (no server-side prepare).
    virtual Status prepare(const char *sql, std::size_t length, std::uint32_t paramCount) = 0;
    /// position counts from 1. Text: data/length are the bytes; Int32: data points at an
    /// int32_t; Null: data is ignored. The bytes must stay valid until execute returns.
    virtual Status setParameter(std::uint32_t position, ParamType type, const void *data,
                                std::size_t length) = 0;
    /// cursor receives a cursor when the statement returns rows, else nullptr. A cursor
    /// streams its rows; nothing else may run on the connection until it is released.
    virtual Status execute(ISQLCursor **cursor) = 0;
    /// Rows the server matched for the last insert, update or delete.
    virtual Status rowsAffected(std::int64_t *rows) = 0;
    virtual Status errorMessage(const char **text) = 0;
    virtual Status errorKind(ErrorDetail *detail) = 0;
    /// The server's error number for the last failed call (0 when none).
    virtual Status errorNumber(std::int32_t *number) = 0;
    virtual void release() = 0;

  protected:
    ~ISQLCommand() = default;
};

struct ISQLMetaData {
    virtual Status setSchemaName(const char *schema) = 0;
    /// The identifier quote character as text ("" when there is none).
    virtual Status quoteChar(const char **quote) = 0;
    virtual Status supportsTransactions(bool *supported) = 0;
    virtual Status setBlobSize(std::int32_t size) = 0;
    virtual Status errorMessage(const char **text) = 0;
    virtual Status errorKind(ErrorDetail *detail) = 0;
    virtual void release() = 0;

  protected:
    ~ISQLMetaData() = default;
};

/// Options set before connect. SslMode is one of disabled, preferred (the default),
/// required, verify_ca, verify_identity; SslCa, SslCert and SslKey are PEM file paths.
/// Encryption applies over TCP only: the local socket (no host, or "localhost" without a
/// port) needs none; "localhost" with a port is reached over TCP at that port.
/// ConnectTimeout bounds reaching the server and its greeting, ReadTimeout and
/// WriteTimeout each wait for it afterwards: whole seconds, 1 or more. A limit reached
/// fails the call as a lost connection. ServerPublicKey is a PEM file with the server's
/// RSA public key, which a caching_sha2_password login may encrypt the password to when
/// the session is not proved by name (the key is never asked of the server).
enum class ConnectionOption : std::int32_t {
    HostName,
    Port,
    SslMode,
    SslCa,
    SslCert,
    SslKey,
    ConnectTimeout,
    ReadTimeout,
    WriteTimeout,
    ServerPublicKey,
};

/// What protects a connected session.
struct SessionProtection {
    bool encrypted = false;    // TLS is up
    bool verifiedName = false; // and the server's certificate was checked for host
    bool localSocket = false;  // the local socket: the session crosses no network
    bool fellBackToPlain = false; // SslMode=preferred, no TLS, a server on another machine
    const char *host = nullptr; // the name verified; valid until the next connect or disconnect
};

/// The port a server listens on when the settings name none.
constexpr unsigned DefaultPort = 3306;

/// Whether a session goes over TCP rather than the local socket: no host, or "localhost"
/// without a port, is the local socket (as the client library reads them); "localhost"
/// with a port is reached over TCP at that port.
constexpr bool usesTcp(std::string_view host, bool portGiven)
{
    return !host.empty() && (host != "localhost" || portGiven);
}

/// The longest time limit an option takes, in seconds: a day (longer is a typing slip).
constexpr unsigned MaxTimeLimitSeconds = 86400;

/// Isolation levels for beginTransaction.
constexpr std::int32_t ReadCommitted = 0;
constexpr std::int32_t RepeatableRead = 1;
constexpr std::int32_t DirtyRead = 2;

struct ISQLConnection {
    virtual Status setOption(ConnectionOption option, const char *value) = 0;
    virtual Status connect(const char *database, const char *user, const char *password) = 0;
    virtual Status disconnect() = 0;
    virtual Status getMetaData(ISQLMetaData **metaData) = 0;
    virtual Status getCommand(ISQLCommand **command) = 0;
    virtual Status beginTransaction(std::int32_t isolationLevel) = 0;
    virtual Status commit() = 0;
    virtual Status rollback() = 0;
    virtual Status errorMessage(const char **text) = 0;
    virtual Status errorKind(ErrorDetail *detail) = 0;
    /// The server's error number for the last failed call (0 when none).
    virtual Status errorNumber(std::int32_t *number) = 0;
    /// The server's id of the session (its connection id; 0 while not connected).
    virtual Status sessionId(std::uint64_t *id) = 0;
    /// What protects the connected session (all false while not connected).
    virtual Status protection(SessionProtection *out) = 0;
    /// The only call allowed from another thread while one is running, connect()
    /// included. While connect() runs it wakes its wait at once: connect() then fails as a
    /// lost connection (ErrConnectionFailed, error number 2013). Name lookups inside
    /// connect() are the one wait it cannot cut: a cancel takes effect when the lookup
    /// returns (bounded by the resolver's own limits). Once connected, it shuts the
    /// session's socket down, so that a call blocked on the network returns with a
    /// lost-connection error. The object stays interrupted: every later connect() on it
    /// fails the same way, so a new attempt takes a new connection object. It never
    /// touches a descriptor that is not this session's, even when the client library has
    /// closed its own inside a failed call. Safe to call at any time, also before
    /// connect() or after disconnect().
    virtual Status interrupt() = 0;
    virtual void release() = 0;

  protected:
    ~ISQLConnection() = default;
};

struct ISQLDriver {
    virtual Status getConnection(ISQLConnection **connection) = 0;
    virtual Status errorMessage(const char **text) = 0;
    virtual Status errorKind(ErrorDetail *detail) = 0;
    virtual void release() = 0;

  protected:
    ~ISQLDriver() = default;
};

/// The module's entry, found by name (GetDriverFunc): loads the client library vendorLib.
/// When that fails it may still hand out a driver whose errorMessage() says why (the
/// loader's reason); the caller releases it.
using GetDriverFunc = Status (*)(const char *vendorLib, const char *errorResourceFile,
                                 ISQLDriver **driver);

} // namespace dbx
