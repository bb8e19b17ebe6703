#pragma once

#include "data/DriverApi.h"
#include "data/Params.h"

#include <cstdint>
#include <functional>
#include <memory>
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

/// The stored connection settings; the defaults are those of the window's definition.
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
    void open();
    /// Disconnects; nothing when already closed. Never throws.
    void close() noexcept;
    bool isOpen() const;

    /// Quote character for names that the driver reported ("" for none).
    const std::string &quoteChar() const { return m_quote; }
    bool supportsTransactions() const { return m_transactions; }
    /// The LocaleCode parameter, read as hexadecimal.
    unsigned localeCode() const;

    bool inTransaction() const { return m_transactionCount > 0; }
    /// Begin, commit and roll back do nothing when the driver has no transactions;
    /// begin opens the connection first when it is closed.
    void beginTransaction();
    void commit();
    void rollback();
    /// Rolls back without throwing (for destructors and error paths).
    void rollbackNoThrow() noexcept;

    /// Prepares sql unchanged, binds params by position, runs it; returns the rows the
    /// server matched. Opens the connection when it is closed.
    std::int64_t execute(const std::string &sql, const std::vector<SqlParam> &params = {});
    /// Runs a query and streams every row to sink in one pass.
    void query(const std::string &sql, RowSink &sink);

    void setStatementObserver(StatementObserver observer) { m_observer = std::move(observer); }

  private:
    struct Driver;
    void checkSettings() const;
    /// Hands SslMode, SslCa, SslCert and SslKey to a new session's connection object.
    void setTlsOptions(dbx::ISQLConnection *connection);
    [[noreturn]] void raiseDriverError(dbx::Status status, const char *ownMessage,
                                       int serverCode = 0);
    [[noreturn]] void raiseConnectionError(dbx::Status status, dbx::ISQLConnection *connection);
    [[noreturn]] void raiseConnectionError(dbx::Status status);
    dbx::ISQLCommand *newCommand();
    std::int32_t isolationLevel() const;

    std::string m_name;
    ConnectionSettings m_settings;
    std::unique_ptr<Driver> m_driver;
    std::string m_quote;
    bool m_transactions = false;
    int m_transactionCount = 0;
    std::string m_lastMessage;
    StatementObserver m_observer;
};
