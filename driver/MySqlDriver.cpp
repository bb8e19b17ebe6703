// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The MySQL driver module: the program's driver interfaces over the MariaDB client
// library, which this module loads itself by the name the program hands it.

#include "session/DriverApi.h"
#include "driver/LoginMethods.h"
#include "driver/ClientLibrary.h"
#include "driver/Sentences.h"

#include <mysql/plugin_auth.h>
#include <openssl/evp.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <time.h>
#include <type_traits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using dbx::Status;

// No exception may leave the module: the program only understands status codes.
template <typename Call> Status guarded(Call &&call) noexcept
{
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return dbx::ErrNoMemory;
    } catch (...) {
        return dbx::ErrInvalidParam;
    }
}

/// The message and the server's error number of the last failed call.
class ErrorState
{
  protected:
    Status fail(Status status, Said said, unsigned number = 0)
    {
        m_said = std::move(said);
        m_argTexts.clear();
        for (const std::string &arg : m_said.args)
            m_argTexts.push_back(arg.c_str());
        m_number = static_cast<std::int32_t>(number);
        return status;
    }
    void clearError()
    {
        m_said = Said();
        m_argTexts.clear();
        m_number = 0;
    }
    Status readMessage(const char **text) const
    {
        if (!text)
            return dbx::ErrInvalidParam;
        *text =
            m_said.kind == ErrorKind::Text && !m_said.args.empty() ? m_said.args[0].c_str() : "";
        return dbx::Ok;
    }
    Status readKind(dbx::ErrorDetail *detail) const
    {
        if (!detail)
            return dbx::ErrInvalidParam;
        detail->kind = m_said.kind;
        const bool own = m_said.kind != ErrorKind::Text;
        detail->args = own ? m_argTexts.data() : nullptr;
        detail->argCount = own ? static_cast<std::uint32_t>(m_argTexts.size()) : 0;
        return dbx::Ok;
    }
    Status readNumber(std::int32_t *number) const
    {
        if (!number)
            return dbx::ErrInvalidParam;
        *number = m_number;
        return dbx::Ok;
    }

  private:
    Said m_said;
    std::vector<const char *> m_argTexts;
    std::int32_t m_number = 0;
};

/// An object that holds a client handle tied to the session (a result or a statement):
/// it must let go of it before the session ends.
class Attached
{
  public:
    virtual void detach() noexcept = 0;

  protected:
    ~Attached() = default;
};

/// One session with the server, shared by the connection and everything made from it, so
/// that a command or cursor released after its connection finds a closed session rather
/// than freed memory.
struct Session {
    std::shared_ptr<const ClientLibrary> api;
    SessionHandle mysql;
    unsigned maxBytesPerChar = 1;
    std::vector<Attached *> attached;
    /// The cursor whose rows are still on the wire; nothing else may run until it is done.
    const void *streaming = nullptr;

    void add(Attached *a) { attached.push_back(a); }
    void remove(Attached *a) noexcept { std::erase(attached, a); }

    void close() noexcept
    {
        while (!attached.empty()) {
            Attached *a = attached.back();
            attached.pop_back();
            a->detach();
        }
        mysql.reset();
        streaming = nullptr;
    }
};

constexpr ErrorKind NotConnected = ErrorKind::NotConnected;
constexpr ErrorKind OutOfSync = ErrorKind::OutOfSync;

dbx::ColumnInfo describe(const MYSQL_FIELD &field, unsigned maxBytesPerChar)
{
    constexpr unsigned BinaryCharset = 63;
    const bool isUnsigned = field.flags & UNSIGNED_FLAG;
    const bool isBinary = field.charsetnr == BinaryCharset;
    dbx::ColumnInfo info{field.name, field.name_length, dbx::ColumnType::Other, 0};
    switch (field.type) {
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
        info.type = dbx::ColumnType::String;
        // The server gives the width in bytes of the result's character set.
        info.size = static_cast<std::uint32_t>(
            isBinary ? field.length : field.length / std::max(1u, maxBytesPerChar));
        break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        info.type = isBinary ? dbx::ColumnType::Blob : dbx::ColumnType::Memo;
        break;
    case MYSQL_TYPE_JSON:
        info.type = dbx::ColumnType::Memo;
        break;
    case MYSQL_TYPE_GEOMETRY:
        info.type = dbx::ColumnType::Blob;
        break;
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_YEAR:
        info.type = dbx::ColumnType::SmallInt;
        break;
    case MYSQL_TYPE_SHORT:
        // 0..65535 does not fit a signed 16-bit value.
        info.type = isUnsigned ? dbx::ColumnType::Integer : dbx::ColumnType::SmallInt;
        break;
    case MYSQL_TYPE_INT24:
        info.type = dbx::ColumnType::Integer;
        break;
    case MYSQL_TYPE_LONG:
        info.type = isUnsigned ? dbx::ColumnType::LargeInt : dbx::ColumnType::Integer;
        break;
    case MYSQL_TYPE_LONGLONG:
        info.type = dbx::ColumnType::LargeInt;
        break;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        info.type = dbx::ColumnType::Float;
        break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        info.type = dbx::ColumnType::BCD;
        break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        info.type = dbx::ColumnType::Date;
        break;
    case MYSQL_TYPE_TIME:
        info.type = dbx::ColumnType::Time;
        break;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        info.type = dbx::ColumnType::DateTime;
        break;
    default:
        break;
    }
    return info;
}

/// Column descriptions that outlive the client's result (names are copied).
class Columns
{
  public:
    void add(const MYSQL_FIELD &field, unsigned maxBytesPerChar)
    {
        m_names.emplace_back(field.name ? std::string(field.name, field.name_length)
                                        : std::string());
        m_infos.push_back(describe(field, maxBytesPerChar));
    }
    // Names point into m_names only once every column is in (the strings stop moving).
    void seal()
    {
        for (std::size_t i = 0; i < m_infos.size(); ++i) {
            m_infos[i].name = m_names[i].c_str();
            m_infos[i].nameLength = static_cast<std::uint32_t>(m_names[i].size());
        }
    }
    Status count(std::uint32_t *count) const
    {
        if (!count)
            return dbx::ErrInvalidParam;
        *count = static_cast<std::uint32_t>(m_infos.size());
        return dbx::Ok;
    }
    Status info(std::uint32_t index, dbx::ColumnInfo *info) const
    {
        if (!info || index >= m_infos.size())
            return dbx::ErrInvalidParam;
        *info = m_infos[index];
        return dbx::Ok;
    }

  private:
    std::vector<std::string> m_names;
    std::vector<dbx::ColumnInfo> m_infos;
};

/// What both kinds of cursor share: the columns, the error of the last call, and the claim
/// on the connection while rows are still on the wire.
class StreamingCursor : public dbx::ISQLCursor, public Attached, protected ErrorState
{
  public:
    Status columnCount(std::uint32_t *count) final { return m_columns.count(count); }
    Status columnInfo(std::uint32_t index, dbx::ColumnInfo *info) final
    {
        return m_columns.info(index, info);
    }

    Status next(const char *const **values, const unsigned long **lengths) final
    {
        return guarded([&] {
            clearError();
            if (!values || !lengths)
                return dbx::ErrInvalidParam;
            if (!isOpen())
                return fail(dbx::ErrInvalidHandle, NotConnected);
            if (m_done)
                return dbx::ErrEof;
            return fetch(values, lengths);
        });
    }

    Status errorMessage(const char **text) final { return readMessage(text); }
    Status errorKind(dbx::ErrorDetail *detail) final { return readKind(detail); }
    Status errorNumber(std::int32_t *number) final { return readNumber(number); }

  protected:
    explicit StreamingCursor(std::shared_ptr<Session> session) : m_session(std::move(session)) {}
    ~StreamingCursor() = default;

    /// Returns the number of columns.
    unsigned addColumns(MYSQL_RES *result)
    {
        const ClientLibrary &api = *m_session->api;
        const unsigned n = result ? api.mysql_num_fields(result) : 0;
        for (unsigned i = 0; i < n; ++i)
            m_columns.add(*api.mysql_fetch_field_direct(result, i), m_session->maxBytesPerChar);
        m_columns.seal();
        return n;
    }
    // Last in the constructor: the session may detach us from then on.
    void startStreaming()
    {
        m_session->add(this);
        m_session->streaming = this;
    }
    // After the last row, a failed read or detach: the connection is free again.
    void finishStreaming()
    {
        m_done = true;
        if (m_session->streaming == this)
            m_session->streaming = nullptr;
    }

    virtual bool isOpen() const = 0;
    /// Reads one row; called only while open and not done.
    virtual Status fetch(const char *const **values, const unsigned long **lengths) = 0;

    std::shared_ptr<Session> m_session;

  private:
    Columns m_columns;
    bool m_done = false;
};

/// Rows of a statement without parameters, read one by one from the wire.
class TextCursor final : public StreamingCursor
{
  public:
    TextCursor(std::shared_ptr<Session> session, MYSQL_RES *result)
        : StreamingCursor(std::move(session)), m_result(m_session->api, result)
    {
        addColumns(m_result.get());
        startStreaming();
    }

    void release() override
    {
        detach();
        m_session->remove(this);
        delete this;
    }

    void detach() noexcept override
    {
        if (!m_result)
            return;
        // Freeing a streamed result reads the rows still on the wire.
        m_result.reset();
        finishStreaming();
    }

  private:
    bool isOpen() const override { return static_cast<bool>(m_result); }

    Status fetch(const char *const **values, const unsigned long **lengths) override
    {
        const ClientLibrary &api = *m_session->api;
        MYSQL_ROW row = api.mysql_fetch_row(m_result.get());
        if (!row) {
            finishStreaming();
            if (unsigned number = api.mysql_errno(m_session->mysql.get()))
                return fail(dbx::ErrSql, api.mysql_error(m_session->mysql.get()), number);
            return dbx::ErrEof;
        }
        *values = row;
        *lengths = api.mysql_fetch_lengths(m_result.get());
        return dbx::Ok;
    }

    ResultHandle m_result;
};

class Command;

/// Rows of a prepared statement, fetched one by one as text.
class StatementCursor final : public StreamingCursor
{
  public:
    StatementCursor(std::shared_ptr<Session> session, MYSQL_STMT *statement, Command *owner)
        : StreamingCursor(std::move(session)), m_statement(statement), m_owner(owner)
    {
        m_metadata =
            ResultHandle(m_session->api, m_session->api->mysql_stmt_result_metadata(m_statement));
        const unsigned n = addColumns(m_metadata.get());
        m_buffers.resize(n, std::vector<char>(64));
        m_binds.resize(n);
        m_lengths.resize(n);
        m_nulls.resize(n);
        m_truncated.resize(n);
        m_values.resize(n);
        bindBuffers();
        startStreaming();
    }

    void release() override;
    void detach() noexcept override
    {
        if (!m_statement)
            return;
        const ClientLibrary &api = *m_session->api;
        api.mysql_stmt_free_result(m_statement);
        m_metadata.reset();
        m_statement = nullptr;
        finishStreaming();
    }
    void forgetOwner() { m_owner = nullptr; }

  private:
    bool isOpen() const override { return m_statement != nullptr; }

    Status fetch(const char *const **values, const unsigned long **lengths) override
    {
        const ClientLibrary &api = *m_session->api;
        if (m_rebind) {
            bindBuffers();
            m_rebind = false;
        }
        const int rc = api.mysql_stmt_fetch(m_statement);
        if (rc == MYSQL_NO_DATA || rc == 1) {
            finishStreaming();
            if (rc == 1) {
                // An error the server sends amid the rows (a lock wait that ran out) is
                // kept by the connection, not the statement.
                if (api.mysql_stmt_errno(m_statement) == 0) {
                    MYSQL *mysql = m_session->mysql.get();
                    return fail(dbx::ErrSql, api.mysql_error(mysql), api.mysql_errno(mysql));
                }
                return fail(dbx::ErrSql, api.mysql_stmt_error(m_statement),
                            api.mysql_stmt_errno(m_statement));
            }
            return dbx::ErrEof;
        }
        for (std::size_t i = 0; i < m_binds.size(); ++i) {
            if (rc == MYSQL_DATA_TRUNCATED && m_truncated[i]) {
                // Grow the buffer to the value's length and fetch the column again.
                m_buffers[i].resize(m_lengths[i] + 1);
                m_binds[i].buffer = m_buffers[i].data();
                m_binds[i].buffer_length = m_buffers[i].size();
                if (api.mysql_stmt_fetch_column(m_statement, &m_binds[i], static_cast<unsigned>(i),
                                                0))
                    return fail(dbx::ErrSql, api.mysql_stmt_error(m_statement),
                                api.mysql_stmt_errno(m_statement));
                m_rebind = true;
            }
            m_values[i] = m_nulls[i] ? nullptr : m_buffers[i].data();
        }
        *values = m_values.data();
        *lengths = m_lengths.data();
        return dbx::Ok;
    }

    void bindBuffers()
    {
        for (std::size_t i = 0; i < m_binds.size(); ++i) {
            MYSQL_BIND &b = m_binds[i];
            std::memset(&b, 0, sizeof b);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = m_buffers[i].data();
            b.buffer_length = m_buffers[i].size();
            b.length = &m_lengths[i];
            b.is_null = &m_nulls[i];
            b.error = &m_truncated[i];
        }
        if (!m_binds.empty())
            m_session->api->mysql_stmt_bind_result(m_statement, m_binds.data());
    }

    MYSQL_STMT *m_statement; // the owning command's
    Command *m_owner;
    ResultHandle m_metadata;
    std::vector<std::vector<char>> m_buffers;
    std::vector<MYSQL_BIND> m_binds;
    std::vector<unsigned long> m_lengths;
    std::vector<my_bool> m_nulls;
    std::vector<my_bool> m_truncated;
    std::vector<const char *> m_values;
    bool m_rebind = false;
};

class Command final : public dbx::ISQLCommand, public Attached, private ErrorState
{
  public:
    explicit Command(std::shared_ptr<Session> session) : m_session(std::move(session))
    {
        m_session->add(this);
    }

    Status prepare(const char *sql, std::size_t length, std::uint32_t paramCount) override
    {
        return guarded([&] {
            clearError();
            if (!sql)
                return dbx::ErrInvalidParam;
            if (!m_session->mysql)
                return fail(dbx::ErrInvalidHandle, NotConnected);
            closeStatement();
            m_sql.assign(sql, length);
            m_params.assign(paramCount, Param{});
            m_prepared = false;
            m_rows = 0;
            if (paramCount > 0) {
                if (m_session->streaming)
                    return fail(dbx::ErrSql, OutOfSync);
                const ClientLibrary &api = *m_session->api;
                MYSQL *mysql = m_session->mysql.get();
                m_statement = StatementHandle(m_session->api, api.mysql_stmt_init(mysql));
                if (!m_statement)
                    return fail(dbx::ErrNoMemory, api.mysql_error(mysql));
                if (api.mysql_stmt_prepare(m_statement.get(), m_sql.data(), m_sql.size()))
                    return failStatement();
                const unsigned long marks = api.mysql_stmt_param_count(m_statement.get());
                if (marks != paramCount)
                    return fail(dbx::ErrInvalidParam,
                                {ErrorKind::ParameterCountMismatch,
                                 {std::to_string(marks), std::to_string(paramCount)}});
            }
            m_prepared = true;
            return dbx::Ok;
        });
    }

    Status setParameter(std::uint32_t position, dbx::ParamType type, const void *data,
                        std::size_t length) override
    {
        return guarded([&] {
            clearError();
            if (!m_prepared)
                return fail(dbx::ErrInvalidHandle, ErrorKind::NotPrepared);
            if (position < 1 || position > m_params.size())
                return fail(dbx::ErrInvalidParam,
                            {ErrorKind::NoSuchParameter, {std::to_string(position)}});
            Param &p = m_params[position - 1];
            switch (type) {
            case dbx::ParamType::Null:
                break;
            case dbx::ParamType::Text:
                if (!data && length > 0)
                    return dbx::ErrInvalidParam;
                p.text.assign(static_cast<const char *>(data), length);
                break;
            case dbx::ParamType::Int32:
                if (!data)
                    return dbx::ErrInvalidParam;
                std::memcpy(&p.number, data, sizeof p.number);
                break;
            default:
                return dbx::ErrInvalidParam;
            }
            p.type = type;
            p.set = true;
            return dbx::Ok;
        });
    }

    Status execute(dbx::ISQLCursor **cursor) override
    {
        return guarded([&] {
            clearError();
            if (!cursor)
                return dbx::ErrInvalidParam;
            *cursor = nullptr;
            if (!m_session->mysql)
                return fail(dbx::ErrInvalidHandle, NotConnected);
            if (!m_prepared)
                return fail(dbx::ErrInvalidHandle, ErrorKind::NotPrepared);
            if (m_session->streaming)
                return fail(dbx::ErrSql, OutOfSync);
            dropCursor();
            m_rows = 0;
            return m_statement ? executePrepared(cursor) : executeText(cursor);
        });
    }

    Status rowsAffected(std::int64_t *rows) override
    {
        if (!rows)
            return dbx::ErrInvalidParam;
        *rows = m_rows;
        return dbx::Ok;
    }

    Status errorMessage(const char **text) override { return readMessage(text); }
    Status errorKind(dbx::ErrorDetail *detail) override { return readKind(detail); }
    Status errorNumber(std::int32_t *number) override { return readNumber(number); }

    void release() override
    {
        detach();
        m_session->remove(this);
        delete this;
    }

    void detach() noexcept override
    {
        closeStatement();
        m_prepared = false;
    }

    void cursorReleased() { m_cursor = nullptr; }

  private:
    struct Param {
        dbx::ParamType type = dbx::ParamType::Null;
        std::string text;
        std::int32_t number = 0;
        bool set = false;
    };

    Status executeText(dbx::ISQLCursor **cursor)
    {
        const ClientLibrary &api = *m_session->api;
        MYSQL *mysql = m_session->mysql.get();
        if (api.mysql_real_query(mysql, m_sql.data(), m_sql.size()))
            return fail(dbx::ErrSql, api.mysql_error(mysql), api.mysql_errno(mysql));
        if (api.mysql_field_count(mysql) == 0) {
            m_rows = static_cast<std::int64_t>(api.mysql_affected_rows(mysql));
            return dbx::Ok;
        }
        MYSQL_RES *result = api.mysql_use_result(mysql);
        if (!result)
            return fail(dbx::ErrSql, api.mysql_error(mysql), api.mysql_errno(mysql));
        *cursor = new TextCursor(m_session, result);
        return dbx::Ok;
    }

    Status executePrepared(dbx::ISQLCursor **cursor)
    {
        const ClientLibrary &api = *m_session->api;
        std::vector<MYSQL_BIND> binds(m_params.size());
        std::vector<unsigned long> lengths(m_params.size());
        for (std::size_t i = 0; i < m_params.size(); ++i) {
            Param &p = m_params[i];
            if (!p.set)
                return fail(dbx::ErrInvalidParam,
                            {ErrorKind::ParameterWithoutValue, {std::to_string(i + 1)}});
            MYSQL_BIND &b = binds[i];
            std::memset(&b, 0, sizeof b);
            switch (p.type) {
            case dbx::ParamType::Null:
                b.buffer_type = MYSQL_TYPE_NULL;
                break;
            case dbx::ParamType::Text:
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = p.text.data();
                b.buffer_length = lengths[i] = p.text.size();
                b.length = &lengths[i];
                break;
            case dbx::ParamType::Int32:
                b.buffer_type = MYSQL_TYPE_LONG;
                b.buffer = &p.number;
                b.is_unsigned = 0;
                break;
            }
        }
        MYSQL_STMT *statement = m_statement.get();
        if (!binds.empty() && api.mysql_stmt_bind_param(statement, binds.data()))
            return failStatement();
        if (api.mysql_stmt_execute(statement))
            return failStatement();
        if (api.mysql_stmt_field_count(statement) == 0) {
            m_rows = static_cast<std::int64_t>(api.mysql_stmt_affected_rows(statement));
            return dbx::Ok;
        }
        auto *rows = new StatementCursor(m_session, statement, this);
        m_cursor = rows;
        *cursor = rows;
        return dbx::Ok;
    }

    Status failStatement()
    {
        const ClientLibrary &api = *m_session->api;
        return fail(dbx::ErrSql, api.mysql_stmt_error(m_statement.get()),
                    api.mysql_stmt_errno(m_statement.get()));
    }

    // The cursor reads through this statement: it goes first.
    void dropCursor() noexcept
    {
        if (m_cursor) {
            m_cursor->detach();
            m_cursor->forgetOwner();
            m_cursor = nullptr;
        }
    }

    void closeStatement() noexcept
    {
        dropCursor();
        m_statement.reset();
    }

    std::shared_ptr<Session> m_session;
    std::string m_sql;
    std::vector<Param> m_params;
    StatementHandle m_statement;
    StatementCursor *m_cursor = nullptr;
    bool m_prepared = false;
    std::int64_t m_rows = 0;
};

void StatementCursor::release()
{
    detach();
    if (m_owner)
        m_owner->cursorReleased();
    m_session->remove(this);
    delete this;
}

class MetaData final : public dbx::ISQLMetaData, private ErrorState
{
  public:
    // No catalogue read asks for a schema, so it is only checked.
    Status setSchemaName(const char *schema) override
    {
        return schema ? dbx::Ok : dbx::ErrInvalidParam;
    }
    Status quoteChar(const char **quote) override
    {
        if (!quote)
            return dbx::ErrInvalidParam;
        *quote = "`";
        return dbx::Ok;
    }
    Status supportsTransactions(bool *supported) override
    {
        if (!supported)
            return dbx::ErrInvalidParam;
        *supported = true;
        return dbx::Ok;
    }
    // Rows are read whole, so the large-object size changes nothing.
    Status setBlobSize(std::int32_t) override { return dbx::Ok; }
    Status errorMessage(const char **text) override { return readMessage(text); }
    Status errorKind(dbx::ErrorDetail *detail) override { return readKind(detail); }
    void release() override { delete this; }
};

enum class TlsMode { Disabled, Preferred, Required, VerifyCa, VerifyIdentity };

constexpr std::pair<const char *, TlsMode> TlsModes[] = {
    {"disabled", TlsMode::Disabled},
    {"preferred", TlsMode::Preferred},
    {"required", TlsMode::Required},
    {"verify_ca", TlsMode::VerifyCa},
    {"verify_identity", TlsMode::VerifyIdentity},
};

const char *tlsModeName(TlsMode mode)
{
    for (const auto &[name, m] : TlsModes)
        if (m == mode)
            return name;
    return "?";
}

// The system's trusted authorities, for verification without SslCa. Debian's bundle first.
std::string systemAuthorities()
{
    for (const char *path :
         {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
          "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"})
        if (::access(path, R_OK) == 0)
            return path;
    return {};
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Login methods, by what they hand the server. These never reveal the password.
constexpr std::string_view SafeMethods[] = {"mysql_native_password", "client_ed25519",
                                            "auth_gssapi_client"};
// These send the password itself (in the clear, or encrypted to a key the server names):
// only a server whose name was checked, or the local socket, may have it. A certificate
// checked against its authority alone proves nothing about the name: any holder of a
// certificate from that authority could be the peer. Our own versions of these (where the
// client library lets us register them) decide for themselves on the session they run in.
constexpr std::string_view RevealingMethods[] = {"mysql_clear_password", "dialog",
                                                 "sha256_password", "caching_sha2_password"};
// The pre-4.1 scramble is weak enough to give the password away; never answered.
constexpr std::string_view OldMethod = "mysql_old_password";

constexpr const char *GateName = "quenmarrow_login_gate";

/// The first login method of every session over TCP whose greeting offers login methods. It
/// runs once the greeting is read and before anything is sent: a session that must be
/// encrypted ends here when the server offers no TLS (the look at the greeting on the socket
/// has already refused it; this stays as a second net). Otherwise its first write sets up TLS and sends an empty answer under
/// its own name, which the server meets with a request for the account's real method; the
/// client library then checks that method against the allowed list and runs it.
int gateLogin(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    LoginWatch *watch = t_login;
    if (watch)
        watch->offeredTls = mysql->server_capabilities & CLIENT_SSL;
    if (watch && watch->needsTls && !watch->offeredTls) {
        watch->refusedPlain = true;
        mysql->net.last_errno = dbx::ServerError::TlsFailed;
        std::snprintf(mysql->net.last_error, sizeof mysql->net.last_error, "%s",
                      "The server does not offer TLS");
        return CR_ERROR;
    }
    unsigned char *packet = nullptr;
    if (vio->read_packet(vio, &packet) >= 0)
        return CR_OK_HANDSHAKE_COMPLETE; // accepted as it was: the library reads the reply
    // A switch request carries the method's name; a bare one asks for the pre-4.1 method.
    constexpr unsigned char SwitchRequest = 254;
    if (watch && mysql->net.read_pos && mysql->net.read_pos[0] == SwitchRequest) {
        const char *name = reinterpret_cast<const char *>(mysql->net.read_pos + 1);
        try { // nothing may throw into the client library
            watch->asked = *name ? std::string(name, strnlen(name, 64)) : std::string(OldMethod);
        } catch (...) {
        }
    }
    return CR_ERROR;
}

struct GatePlugin {
    MYSQL_CLIENT_PLUGIN_HEADER
    int (*authenticateUser)(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql);
};
constexpr int AuthenticationPlugin = 2;              // MYSQL_CLIENT_AUTHENTICATION_PLUGIN
constexpr unsigned AuthenticationInterface = 0x0100; // its interface version
GatePlugin gatePlugin = {AuthenticationPlugin,
                         AuthenticationInterface,
                         GateName,
                         "quenmarrow",
                         "Refuses a login the connection settings do not allow",
                         {1, 0, 0},
                         "GPL",
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         gateLogin};

bool isOneOf(std::string_view name, const auto &list)
{
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

/// Makes the gate known to the client library (once per process; a second registration
/// is refused and changes nothing); false when the library does not have it afterwards.
bool registerGateOnce(const ClientLibrary &api)
{
    // A handle of its own: a refused registration leaves its error there.
    MYSQL *mysql = api.mysql_init(nullptr);
    if (!mysql)
        return false;
    auto *plugin = reinterpret_cast<st_mysql_client_plugin *>(&gatePlugin);
    api.mysql_client_register_plugin(mysql, plugin);
    const bool known =
        api.mysql_client_find_plugin(mysql, GateName, AuthenticationPlugin) == plugin;
    api.mysql_close(mysql);
    return known;
}

/// The login methods of our own that the client library took, learnt once per process.
struct OwnMethods {
    bool gate = false;
    std::vector<std::string> deciding; // methods that decide for themselves whether to run
};
const OwnMethods &ownMethods(const ClientLibrary &api)
{
    static const OwnMethods own{registerGateOnce(api), registerOwnMethods(api)};
    return own;
}

/// A name the server sent, fit to be shown: at most 64 characters of [A-Za-z0-9_.-].
std::string shownName(std::string_view name)
{
    std::string out;
    for (char c : name.substr(0, 64))
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'
                   ? c
                   : '?';
    return out;
}

/// Why a login method the server asked for was refused.
Said methodRefusal(const std::string &asked)
{
    if (asked == OldMethod)
        return sentences::OldMethod;
    if (asked == "sha256_password")
        return sentences::Sha256Method;
    if (isOneOf(asked, RevealingMethods))
        return sentences::fill(sentences::RevealingMethod, {asked});
    if (!asked.empty())
        return sentences::fill(sentences::UnknownMethod, {shownName(asked)});
    return sentences::UnnamedMethod;
}

/// The methods a login may use, as the client library's list takes them.
std::string allowedMethods(bool mayReveal, const OwnMethods &own)
{
    std::string list = GateName;
    for (std::string_view m : SafeMethods)
        list.append(",").append(m);
    // Ours never hand the password to an unproved peer, and name themselves when they refuse;
    // the library's own run only where the peer was proved.
    const auto ours = [&](std::string_view m) {
        return std::find(own.deciding.begin(), own.deciding.end(), m) != own.deciding.end();
    };
    for (std::string_view m : RevealingMethods)
        if (mayReveal || ours(m))
            list.append(",").append(m);
    if (ours(OldMethod)) // ours refuses it, by name
        list.append(",").append(OldMethod);
    return list;
}

struct TlsSettings {
    TlsMode mode = TlsMode::Preferred;
    std::string ca, cert, key;
    std::string authorities; // what verification trusts: SslCa or the system's bundle

    bool needsTls() const { return mode >= TlsMode::Required; }
    bool verifies() const { return mode >= TlsMode::VerifyCa; }
    bool verifiesName() const { return mode == TlsMode::VerifyIdentity; }

    /// Sets the client options for a session over TCP; false with why when it cannot.
    bool apply(const ClientLibrary &api, MYSQL *mysql, Said &why)
    {
        if (mode == TlsMode::Disabled)
            return true;
        // With no verification asked for, TLS is used whenever the server offers it.
        my_bool yes = 1;
        api.mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &yes);
        if (!cert.empty())
            api.mysql_options(mysql, MYSQL_OPT_SSL_CERT, cert.c_str());
        if (!key.empty())
            api.mysql_options(mysql, MYSQL_OPT_SSL_KEY, key.c_str());
        // The client library still reads the system's whole bundle here (most of a TLS
        // open's time), but an authority file or folder, even an empty one, is its switch
        // for verification: there is no option that only spares the read.
        if (!verifies())
            return true;
        // An authority file makes the client check the chain; the host name is checked
        // only when asked for.
        authorities = ca.empty() ? systemAuthorities() : ca;
        if (authorities.empty()) {
            why = {ErrorKind::NoSystemAuthorities, {tlsModeName(mode)}};
            return false;
        }
        api.mysql_options(mysql, MYSQL_OPT_SSL_CA, authorities.c_str());
        if (mode == TlsMode::VerifyIdentity)
            api.mysql_options(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &yes);
        return true;
    }

    Said noTlsMessage() const { return sentences::fill(sentences::NoTls, {tlsModeName(mode)}); }

    /// A refusal for a TLS reason, said as such: the client's own text alone reads like a
    /// broken network or a wrong password.
    Said explain(const std::string &host, unsigned number, const std::string &message) const
    {
        if (number != dbx::ServerError::TlsFailed)
            return message;
        const std::string setting = tlsModeName(mode);
        if (contains(message, "server does not support") || contains(message, "doesn't support"))
            return {ErrorKind::NoTlsOfferedBecause, {setting, message}};
        if (mode == TlsMode::VerifyIdentity &&
            contains(message, "Validation of SSL server certificate failed"))
            return {ErrorKind::CertificateNameMismatch, {host, setting, message}};
        if (verifies())
            return {ErrorKind::CertificateNotTrusted, {authorities, setting, message}};
        return {ErrorKind::TlsSetupFailed, {setting, message}};
    }
};

/// How long a session waits on the server. Without limits the client waits for ever on a
/// server that keeps the connection open but stops answering.
struct TimeLimits {
    unsigned connect = 10;
    unsigned read = 30;
    unsigned write = 30;

    void apply(const ClientLibrary &api, MYSQL *mysql) const
    {
        api.mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connect);
        api.mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &read);
        api.mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &write);
    }
};

/// TCP keepalive, so that a peer that vanished while the session was idle (a host that
/// was switched off, a network that dropped the connection) is found before the next
/// call rather than by it. Best effort: a socket that refuses keeps working without.
void keepAlive(my_socket socket)
{
    if (socket < 0)
        return;
    const int on = 1, idle = 60, interval = 10, count = 3;
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

/// Whether the peer at the other end of a connected TCP socket is this machine.
bool peerIsThisMachine(int socket)
{
    sockaddr_storage peer{}, self{};
    socklen_t peerLength = sizeof peer, selfLength = sizeof self;
    if (::getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&self), &selfLength) != 0)
        return false;
    if (peer.ss_family == AF_INET) {
        const auto &p = reinterpret_cast<const sockaddr_in &>(peer);
        const auto &s = reinterpret_cast<const sockaddr_in &>(self);
        return (ntohl(p.sin_addr.s_addr) >> 24) == 127 || p.sin_addr.s_addr == s.sin_addr.s_addr;
    }
    if (peer.ss_family == AF_INET6) {
        const auto &p = reinterpret_cast<const sockaddr_in6 &>(peer);
        const auto &s = reinterpret_cast<const sockaddr_in6 &>(self);
        return IN6_IS_ADDR_LOOPBACK(&p.sin6_addr) ||
               std::memcmp(&p.sin6_addr, &s.sin6_addr, sizeof p.sin6_addr) == 0 ||
               (IN6_IS_ADDR_V4MAPPED(&p.sin6_addr) && p.sin6_addr.s6_addr[12] == 127);
    }
    return true; // not an internet socket: nothing crossed a network
}

/// What the first packet of a session says, read on the socket without taking it from
/// the client library.
struct Greeting {
    enum class State { Incomplete, Whole, Closed } state = State::Incomplete;
    bool refusal = false;   // the server's error packet instead of a greeting
    bool malformed = false; // nothing a server sends
    std::uint32_t capabilities = 0;
};

Greeting peekGreeting(int socket)
{
    Greeting g;
    unsigned char buffer[1024];
    const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        g.state = Greeting::State::Closed;
        return g;
    }
    if (n < 5)
        return g;
    const std::size_t have = static_cast<std::size_t>(n) - 4;
    const std::size_t length = buffer[0] | buffer[1] << 8 | buffer[2] << 16;
    const unsigned char *body = buffer + 4;
    const bool whole = have >= length || have == sizeof buffer - 4;
    if (length < 2 && whole) {
        g.state = Greeting::State::Whole;
        g.malformed = true;
        return g;
    }
    if (buffer[3] != 0) { // the first packet of a session has number 0
        g.state = Greeting::State::Whole;
        g.malformed = true;
        return g;
    }
    if (body[0] == 0xff) {
        g.state = Greeting::State::Whole;
        g.refusal = true;
        return g;
    }
    // Protocol 10: version, its end byte, thread id (4), scramble (8), filler (1), the
    // low capability bytes (2), character set (1), status (2), the high capability bytes.
    const std::size_t known = std::min(have, length);
    const void *end = known > 1 ? std::memchr(body + 1, 0, known - 1) : nullptr;
    const std::size_t at = end ? static_cast<const unsigned char *>(end) - body + 1 + 4 + 8 + 1 : 0;
    if (!end || have < at + 2 || length < at + 2) {
        if (whole) {
            g.state = Greeting::State::Whole;
            g.malformed = true;
        }
        return g;
    }
    g.state = Greeting::State::Whole;
    g.malformed = body[0] != 10;
    g.capabilities = body[at] | body[at + 1] << 8;
    if (have >= at + 7 && length >= at + 7)
        g.capabilities |= static_cast<std::uint32_t>(body[at + 5] | body[at + 6] << 8) << 16;
    return g;
}

/// The method a plain-text switch request waiting on the socket asks for ("" when the next
/// packet is not a whole switch request).
std::string peekSwitch(int socket)
{
    unsigned char buffer[4 + 256];
    const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
    if (n < 5 || buffer[4] != 254)
        return {};
    const std::size_t length = buffer[0] | buffer[1] << 8 | buffer[2] << 16;
    const std::size_t have = std::min(static_cast<std::size_t>(n) - 4, length);
    if (length == 1)
        return std::string(OldMethod); // the bare request asks for the pre-4.1 method
    const auto *name = reinterpret_cast<const char *>(buffer + 5);
    const void *end = have > 1 ? std::memchr(name, 0, have - 1) : nullptr;
    if (!end)
        return {};
    const std::string asked(name, static_cast<const char *>(end) - name);
    return asked.empty() ? std::string(OldMethod) : asked;
}

std::int64_t nowMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A cancel ends a session as a lost one; a session that must be encrypted, refused, as a
// failed TLS set-up.
constexpr unsigned LostCode = dbx::ServerError::ServerLost;
constexpr unsigned CrSslConnectionError = dbx::ServerError::TlsFailed;

class Connection final : public dbx::ISQLConnection, private ErrorState
{
  public:
    explicit Connection(std::shared_ptr<const ClientLibrary> api)
        : m_api(std::move(api)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~Connection()
    {
        if (m_wake >= 0)
            ::close(m_wake);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    Status setOption(dbx::ConnectionOption option, const char *value) override
    {
        return guarded([&] {
            clearError();
            if (!value)
                return dbx::ErrInvalidParam;
            switch (option) {
            case dbx::ConnectionOption::HostName:
                m_host = value;
                return dbx::Ok;
            case dbx::ConnectionOption::Port: {
                unsigned port = 0;
                const char *end = value + std::strlen(value);
                auto [at, ec] = std::from_chars(value, end, port);
                if (ec != std::errc() || at != end || port == 0 || port > 65535)
                    return fail(dbx::ErrInvalidParam, {ErrorKind::InvalidPort, {value}});
                m_port = port;
                return dbx::Ok;
            }
            case dbx::ConnectionOption::SslMode:
                for (const auto &[name, mode] : TlsModes)
                    if (::strcasecmp(value, name) == 0) {
                        m_tls.mode = mode;
                        return dbx::Ok;
                    }
                return fail(dbx::ErrInvalidParam,
                            {ErrorKind::InvalidSslMode, {std::string(value).substr(0, 40)}});
            case dbx::ConnectionOption::SslCa:
                m_tls.ca = value;
                return dbx::Ok;
            case dbx::ConnectionOption::SslCert:
                m_tls.cert = value;
                return dbx::Ok;
            case dbx::ConnectionOption::SslKey:
                m_tls.key = value;
                return dbx::Ok;
            case dbx::ConnectionOption::ConnectTimeout:
                return setSeconds(m_limits.connect, value);
            case dbx::ConnectionOption::ReadTimeout:
                return setSeconds(m_limits.read, value);
            case dbx::ConnectionOption::WriteTimeout:
                return setSeconds(m_limits.write, value);
            case dbx::ConnectionOption::ServerPublicKey:
                m_serverKeyPath = value;
                return dbx::Ok;
            }
            return dbx::ErrInvalidParam;
        });
    }

    Status connect(const char *database, const char *user, const char *password) override
    {
        return guarded([&] {
            clearError();
            if (!database || !user || !password)
                return dbx::ErrInvalidParam;
            disconnect();
            m_protection = {};
            if (m_cancelled.load())
                return fail(dbx::ErrConnectionFailed, sentences::ConnectCancelled, LostCode);
            auto session = std::make_shared<Session>();
            session->api = m_api;
            SessionHandle handle(m_api, m_api->mysql_init(nullptr));
            MYSQL *mysql = handle.get();
            if (!mysql)
                return fail(dbx::ErrNoMemory, ErrorKind::NoClientHandle);
            m_api->mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
            // Statements never read files of this machine on the server's request.
            unsigned int noLocalFiles = 0;
            m_api->mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
            // A lost session is never silently reopened inside the library: the program
            // must know, or a transaction could be cut in two or a commit sent twice.
            my_bool noReconnect = 0;
            m_api->mysql_options(mysql, MYSQL_OPT_RECONNECT, &noReconnect);
            // Connected step by step, so that the greeting is seen before the library
            // answers it and a cancel ends the wait at once.
            if (m_api->mysql_options(mysql, MYSQL_OPT_NONBLOCK, nullptr) != 0)
                return fail(dbx::ErrNoMemory, ErrorKind::NoClientHandle);
            m_limits.apply(*m_api, mysql);
            // The local socket is not encrypted and needs no TLS. "localhost" means the
            // socket to the client library; with a port given the user means that port.
            const bool tcp = dbx::usesTcp(m_host, m_port != 0);
            if (tcp) {
                unsigned int protocol = MYSQL_PROTOCOL_TCP;
                m_api->mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
            }
            Said why;
            if (tcp && !m_tls.apply(*m_api, mysql, why))
                return fail(dbx::ErrConnectionFailed, std::move(why));
            if (!restrictLogin(mysql, tcp))
                return fail(dbx::ErrConnectionFailed, ErrorKind::LoginMethodsUnrestricted);
            LoginWatch watch;
            watch.api = m_api.get();
            watch.needsTls = tcp && m_tls.needsTls();
            watch.localSocket = !tcp;
            watch.verifiesName = tcp && m_tls.verifiesName();
            std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(nullptr, EVP_PKEY_free);
            if (!m_serverKeyPath.empty()) {
                key.reset(readPublicKey(m_serverKeyPath));
                if (!key)
                    return fail(dbx::ErrConnectionFailed,
                                sentences::fill(sentences::NotAPublicKey, {m_serverKeyPath}));
                watch.serverKey = key.get();
                watch.serverKeyPath = m_serverKeyPath;
            }
            const Outcome outcome = realConnect(mysql, database, user, password, watch, tcp);
            if (outcome == Outcome::Cancelled)
                return fail(dbx::ErrConnectionFailed, sentences::ConnectCancelled, LostCode);
            if (outcome == Outcome::GreetingRefused)
                return fail(dbx::ErrConnectionFailed,
                            watch.refusedPlain
                                ? m_tls.noTlsMessage()
                                : sentences::fill(sentences::GreetingUnchecked,
                                                  {tlsModeName(m_tls.mode)}),
                            CrSslConnectionError);
            if (outcome == Outcome::Failed) {
                Said message = m_api->mysql_error(mysql);
                const unsigned number = m_api->mysql_errno(mysql);
                if (watch.refusedPlain)
                    message = m_tls.noTlsMessage();
                else if (watch.full == LoginWatch::FullAuthentication::Refused)
                    message = sentences::FullAuthentication;
                else if (watch.full == LoginWatch::FullAuthentication::EncryptionFailed)
                    message = sentences::fill(sentences::EncryptionFailed, {m_serverKeyPath});
                else if (!watch.refused.empty())
                    message = methodRefusal(watch.refused);
                else if (number == dbx::ServerError::MethodNotAllowed)
                    message = methodRefusal(watch.asked.empty() ? watch.switchedTo : watch.asked);
                else if (tcp)
                    message = explainRefusal(number, message.args[0], watch);
                return fail(dbx::ErrConnectionFailed, std::move(message), number);
            }
            // The gate refused a plain session before the login; this stays as a last net.
            const bool encrypted = m_api->mysql_get_ssl_cipher(mysql) != nullptr;
            if (tcp && m_tls.needsTls() && !encrypted)
                return fail(dbx::ErrConnectionFailed, m_tls.noTlsMessage());
            const my_socket socket = m_api->mysql_get_socket(mysql);
            if (tcp)
                keepAlive(socket);
            MY_CHARSET_INFO charset{};
            m_api->mysql_get_character_set_info(mysql, &charset);
            if (!holdSocket(static_cast<int>(socket)))
                return fail(dbx::ErrConnectionFailed, sentences::ConnectCancelled, LostCode);
            m_protection.encrypted = tcp && encrypted;
            m_protection.verifiedName = tcp && encrypted && m_tls.verifiesName();
            m_protection.localSocket = !tcp;
            m_protection.fellBackToPlain = tcp && !encrypted && m_tls.mode == TlsMode::Preferred &&
                                           !peerIsThisMachine(static_cast<int>(socket));
            m_verifiedHost = m_protection.verifiedName ? m_host : std::string();
            m_protection.host = m_verifiedHost.c_str();
            session->mysql = std::move(handle);
            session->maxBytesPerChar = charset.mbmaxlen ? charset.mbmaxlen : 1;
            m_session = std::move(session);
            return dbx::Ok;
        });
    }

    Status disconnect() override
    {
        releaseSocket();
        if (m_session)
            m_session->close();
        m_session.reset();
        m_protection = {};
        return dbx::Ok;
    }

    Status protection(dbx::SessionProtection *out) override
    {
        if (!out)
            return dbx::ErrInvalidParam;
        *out = m_session ? m_protection : dbx::SessionProtection{};
        if (!out->host)
            out->host = "";
        return dbx::Ok;
    }

    Status getMetaData(dbx::ISQLMetaData **metaData) override
    {
        return guarded([&] {
            if (!metaData)
                return dbx::ErrInvalidParam;
            *metaData = new MetaData;
            return dbx::Ok;
        });
    }

    Status getCommand(dbx::ISQLCommand **command) override
    {
        return guarded([&] {
            clearError();
            if (!command)
                return dbx::ErrInvalidParam;
            *command = nullptr;
            if (!m_session)
                return fail(dbx::ErrInvalidHandle, NotConnected);
            *command = new Command(m_session);
            return dbx::Ok;
        });
    }

    Status beginTransaction(std::int32_t isolationLevel) override
    {
        return guarded([&] {
            clearError();
            const char *level = nullptr;
            switch (isolationLevel) {
            case dbx::ReadCommitted:
                level = "READ COMMITTED";
                break;
            case dbx::RepeatableRead:
                level = "REPEATABLE READ";
                break;
            case dbx::DirtyRead:
                level = "READ UNCOMMITTED";
                break;
            default:
                return fail(dbx::ErrInvalidParam,
                            {ErrorKind::UnknownIsolationLevel, {std::to_string(isolationLevel)}});
            }
            // Without SESSION the level holds for the next transaction only.
            if (Status s = run(std::string("SET TRANSACTION ISOLATION LEVEL ") + level))
                return s;
            return run("START TRANSACTION");
        });
    }

    Status commit() override
    {
        return guarded([&] {
            clearError();
            return run("COMMIT");
        });
    }

    Status rollback() override
    {
        return guarded([&] {
            clearError();
            return run("ROLLBACK");
        });
    }

    Status errorMessage(const char **text) override { return readMessage(text); }
    Status errorKind(dbx::ErrorDetail *detail) override { return readKind(detail); }
    Status errorNumber(std::int32_t *number) override { return readNumber(number); }

    Status sessionId(std::uint64_t *id) override
    {
        if (!id)
            return dbx::ErrInvalidParam;
        *id = m_session && m_session->mysql ? m_api->mysql_thread_id(m_session->mysql.get()) : 0;
        return dbx::Ok;
    }

    Status interrupt() override
    {
        // Never the client handle, which the blocked call is using. The connect's wait
        // wakes on the wake-up descriptor; a connected session's socket is shut down
        // through our own duplicate of it, which the client library cannot close (it
        // closes its own inside a failed call), so the number can never be another file's.
        std::lock_guard lock(m_cutMutex);
        m_cancelled = true;
        if (m_wake >= 0) {
            const std::uint64_t one = 1;
            if (::write(m_wake, &one, sizeof one) < 0) {
                // Already woken: the count only grows.
            }
        }
        if (m_cut >= 0)
            ::shutdown(m_cut, SHUT_RDWR);
        return dbx::Ok;
    }

    void release() override
    {
        disconnect();
        delete this;
    }

  private:
    /// Allows only the login methods these settings justify, and puts the gate first on
    /// TCP; false when the client library cannot do either.
    bool restrictLogin(MYSQL *mysql, bool tcp)
    {
        const OwnMethods &own = ownMethods(*m_api);
        const std::string methods = allowedMethods(!tcp || m_tls.verifiesName(), own);
        if (m_api->mysql_options(mysql, MARIADB_OPT_RESTRICTED_AUTH, methods.c_str()) != 0)
            return false;
        if (!tcp)
            return true;
        return own.gate && m_api->mysql_options(mysql, MYSQL_DEFAULT_AUTH, GateName) == 0;
    }

    enum class Outcome { Connected, Failed, Cancelled, GreetingRefused };

    /// Runs the client library's connect step by step. Between steps it waits here, on the
    /// socket the library names and on the wake-up descriptor. Before the library may read
    /// the greeting, the greeting is looked at on the socket (not taken from it): under
    /// SslMode=required and stronger a greeting without TLS ends the attempt before the
    /// library could answer it, whatever the greeting says of login methods. Name lookups
    /// inside the library stay blocking; a cancel takes effect once they return.
    Outcome realConnect(MYSQL *mysql, const char *database, const char *user,
                        const char *password, LoginWatch &watch, bool tcp)
    {
        struct Watching {
            explicit Watching(LoginWatch &w) { t_login = &w; }
            ~Watching() { t_login = nullptr; }
        } watching(watch);
        MYSQL *connected = nullptr;
        // Found rows, not changed rows: an update writing the values a row already holds
        // still finds its row.
        int waitFor = m_api->mysql_real_connect_start(
            &connected, mysql, m_host.empty() ? nullptr : m_host.c_str(), user, password,
            *database ? database : nullptr, m_port, nullptr, CLIENT_FOUND_ROWS);
        bool greetingChecked = !tcp;
        bool cancelled = false, refused = false;
        while (waitFor != 0) {
            const int socket = static_cast<int>(m_api->mysql_get_socket(mysql));
            const int limit = (waitFor & MYSQL_WAIT_TIMEOUT)
                                  ? static_cast<int>(m_api->mysql_get_timeout_value_ms(mysql))
                                  : -1;
            int ready = 0;
            if (!cancelled && !refused && !greetingChecked) {
                greetingChecked = true;
                const GreetingCheck check = checkGreeting(mysql, socket, limit, watch);
                cancelled = check == GreetingCheck::Cancelled;
                refused = check == GreetingCheck::Refused;
                // What the library waited for has happened (or the wait ran out).
                ready = check == GreetingCheck::TimedOut ? MYSQL_WAIT_TIMEOUT
                                                         : waitFor & ~MYSQL_WAIT_TIMEOUT;
                // Connected, but no greeting within the limit: the socket is shut both ways,
                // so that the library reports a lost session and never answers a greeting
                // that arrives at the last moment.
                if (check == GreetingCheck::Silent)
                    ::shutdown(socket, SHUT_RDWR);
            } else if (!cancelled && !refused) {
                ready = waitOn(socket, waitFor, limit, cancelled);
                // A switch request the library may refuse on its own: its message would
                // name the method that was running, and it frees the packet on failing.
                if ((ready & MYSQL_WAIT_READ) && !m_api->mysql_get_ssl_cipher(mysql))
                    if (std::string asked = peekSwitch(socket); !asked.empty())
                        watch.switchedTo = std::move(asked);
            }
            if (cancelled || refused) {
                // The library is suspended and cannot close its socket now: end the
                // attempt, and let every step it still takes fail at once.
                if (socket >= 0)
                    ::shutdown(socket, SHUT_RDWR);
                ready = MYSQL_WAIT_TIMEOUT;
            }
            waitFor = m_api->mysql_real_connect_cont(&connected, mysql, ready);
        }
        if (cancelled || (connected && m_cancelled.load()))
            return Outcome::Cancelled;
        if (refused)
            return Outcome::GreetingRefused;
        return connected ? Outcome::Connected : Outcome::Failed;
    }

    enum class GreetingCheck { Passed, Refused, Cancelled, TimedOut, Silent };

    /// Waits until the greeting is whole on the socket and decides on it.
    GreetingCheck checkGreeting(MYSQL *mysql, int socket, int limit, LoginWatch &watch)
    {
        if (socket < 0) // nothing connected yet that could carry a byte
            return watch.needsTls ? GreetingCheck::Refused : GreetingCheck::Passed;
        // The library got there first (it read a greeting that was already waiting): the
        // login may be on its way, so under TLS nothing is trusted to have held.
        if (mysql->server_version || mysql->protocol_version) {
            watch.offeredTls = mysql->server_capabilities & CLIENT_SSL;
            const bool covered = watch.offeredTls || (mysql->server_capabilities & CLIENT_PLUGIN_AUTH);
            return watch.needsTls && !covered ? GreetingCheck::Refused : GreetingCheck::Passed;
        }
        // First the connect, then the greeting, each within the limit, as the library
        // itself would wait for them.
        std::int64_t deadline = limit >= 0 ? nowMs() + limit : -1;
        bool connected = false;
        for (;;) {
            const int left = deadline < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - nowMs()));
            pollfd p[2] = {{socket, static_cast<short>(connected ? POLLIN : POLLOUT), 0},
                           {m_wake, POLLIN, 0}};
            const int n = ::poll(p, m_wake >= 0 ? 2 : 1, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (m_wake >= 0 && (p[1].revents & POLLIN))
                return GreetingCheck::Cancelled;
            if (n == 0)
                return connected ? GreetingCheck::Silent : GreetingCheck::TimedOut;
            // A failed connect, or a peer gone both ways: nothing can reach anyone, and the
            // library must find the socket's error itself (a read here would take it).
            if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                return GreetingCheck::Passed;
            if (!connected) {
                connected = true;
                deadline = limit >= 0 ? nowMs() + limit : -1;
                continue;
            }
            const Greeting g = peekGreeting(socket);
            if (g.state == Greeting::State::Closed)
                return GreetingCheck::Passed; // nothing to answer: the library fails
            if (g.state == Greeting::State::Whole) {
                watch.offeredTls = g.capabilities & CLIENT_SSL;
                if (g.refusal)
                    return GreetingCheck::Passed; // the server's own refusal, read as such
                if (watch.needsTls && (g.malformed || !watch.offeredTls)) {
                    watch.refusedPlain = !g.malformed;
                    return GreetingCheck::Refused;
                }
                return GreetingCheck::Passed;
            }
            // Part of it: wait a moment for the rest, still waking on a cancel.
            pollfd wake{m_wake, POLLIN, 0};
            if (m_wake >= 0 ? ::poll(&wake, 1, 5) > 0 : (::poll(nullptr, 0, 5), false))
                return GreetingCheck::Cancelled;
            if (deadline >= 0 && nowMs() >= deadline)
                return GreetingCheck::Silent;
        }
    }

    /// Waits for what the library asked for; returns what happened (MYSQL_WAIT_*).
    int waitOn(int socket, int waitFor, int limit, bool &cancelled)
    {
        if (socket < 0)
            return waitFor & ~MYSQL_WAIT_TIMEOUT; // nothing to wait on: let the library see
        short events = 0;
        if (waitFor & MYSQL_WAIT_READ)
            events |= POLLIN;
        if (waitFor & MYSQL_WAIT_WRITE)
            events |= POLLOUT;
        if (waitFor & MYSQL_WAIT_EXCEPT)
            events |= POLLPRI;
        const std::int64_t deadline = limit >= 0 ? nowMs() + limit : -1;
        for (;;) {
            const int left = deadline < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - nowMs()));
            pollfd p[2] = {{socket, events, 0}, {m_wake, POLLIN, 0}};
            const int n = ::poll(p, m_wake >= 0 ? 2 : 1, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (m_wake >= 0 && (p[1].revents & POLLIN)) {
                cancelled = true;
                return MYSQL_WAIT_TIMEOUT;
            }
            if (n == 0)
                return MYSQL_WAIT_TIMEOUT;
            int ready = 0;
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR))
                ready |= MYSQL_WAIT_READ;
            if (p[0].revents & (POLLOUT | POLLHUP | POLLERR))
                ready |= MYSQL_WAIT_WRITE;
            if (p[0].revents & POLLPRI)
                ready |= MYSQL_WAIT_EXCEPT;
            return ready ? ready : (waitFor & ~MYSQL_WAIT_TIMEOUT);
        }
    }

    /// Keeps a duplicate of the session's socket for interrupt(); false when a cancel
    /// came meanwhile (the attempt then counts as cancelled).
    bool holdSocket(int socket)
    {
        std::lock_guard lock(m_cutMutex);
        if (m_cancelled)
            return false;
        if (socket >= 0)
            m_cut = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        return true;
    }

    void releaseSocket() noexcept
    {
        std::lock_guard lock(m_cutMutex);
        if (m_cut >= 0)
            ::close(m_cut);
        m_cut = -1;
    }

    // One login per attempt: a server that accepts only encrypted sessions refuses a plain
    // one as a wrong login, and a second login to tell the two apart would count as a
    // second failed password. Both causes are named instead.
    Said explainRefusal(unsigned number, const std::string &message, const LoginWatch &watch) const
    {
        if (number != dbx::ServerError::AccessDenied || m_tls.mode != TlsMode::Disabled ||
            !watch.offeredTls)
            return m_tls.explain(m_host, number, message);
        return {ErrorKind::OrServerNeedsTls, {message}};
    }

    Status run(const std::string &sql)
    {
        if (!m_session)
            return fail(dbx::ErrInvalidHandle, NotConnected);
        if (m_session->streaming)
            return fail(dbx::ErrSql, OutOfSync);
        MYSQL *mysql = m_session->mysql.get();
        if (m_api->mysql_real_query(mysql, sql.data(), sql.size()))
            return fail(dbx::ErrSql, m_api->mysql_error(mysql), m_api->mysql_errno(mysql));
        return dbx::Ok;
    }

    Status setSeconds(unsigned &limit, const char *value)
    {
        unsigned seconds = 0;
        const char *end = value + std::strlen(value);
        auto [at, ec] = std::from_chars(value, end, seconds);
        if (ec != std::errc() || at != end || seconds == 0 || seconds > dbx::MaxTimeLimitSeconds)
            return fail(dbx::ErrInvalidParam, {ErrorKind::InvalidTimeLimit,
                                               {std::string(value).substr(0, 40),
                                                std::to_string(dbx::MaxTimeLimitSeconds)}});
        limit = seconds;
        return dbx::Ok;
    }

    std::shared_ptr<const ClientLibrary> m_api;
    std::shared_ptr<Session> m_session;
    std::string m_host;
    unsigned m_port = 0;
    TlsSettings m_tls;
    TimeLimits m_limits;
    std::string m_serverKeyPath;
    dbx::SessionProtection m_protection{};
    std::string m_verifiedHost; // what m_protection.host points at
    const int m_wake;           // eventfd: interrupt() wakes the connect's wait
    std::mutex m_cutMutex;      // interrupt() against the socket's hand-over and release
    int m_cut = -1;             // our duplicate of the session's socket
    std::atomic<bool> m_cancelled{false}; // once interrupted, this object connects no more
};

class Driver final : public dbx::ISQLDriver, private ErrorState
{
  public:
    explicit Driver(std::shared_ptr<const ClientLibrary> api, Said loadError = {})
        : m_api(std::move(api))
    {
        if (!m_api)
            fail(dbx::ErrClientLibrary, std::move(loadError));
    }

    Status getConnection(dbx::ISQLConnection **connection) override
    {
        return guarded([&] {
            if (!connection)
                return dbx::ErrInvalidParam;
            *connection = nullptr;
            if (!m_api)
                return dbx::ErrClientLibrary;
            *connection = new Connection(m_api);
            return dbx::Ok;
        });
    }
    Status errorMessage(const char **text) override { return readMessage(text); }
    Status errorKind(dbx::ErrorDetail *detail) override { return readKind(detail); }
    void release() override { delete this; }

  private:
    std::shared_ptr<const ClientLibrary> m_api;
};

} // namespace

extern "C" __attribute__((visibility("default"))) dbx::Status
getSQLDriverMYSQL(const char *vendorLib, const char * /*errorResourceFile*/,
                  dbx::ISQLDriver **driver)
{
    return guarded([&] {
        if (!driver)
            return dbx::ErrInvalidParam;
        *driver = nullptr;
        if (!vendorLib || !*vendorLib)
            return dbx::ErrInvalidParam;
        Said why;
        auto api = ClientLibrary::load(vendorLib, why);
        if (!api) {
            // The loader's reason travels on a driver that can do nothing else.
            *driver = new Driver(nullptr, std::move(why));
            return dbx::ErrClientLibrary;
        }
        *driver = new Driver(std::move(api));
        return dbx::Ok;
    });
}

// The entry must have exactly the type the program looks it up as.
static_assert(std::is_same_v<decltype(&getSQLDriverMYSQL), dbx::GetDriverFunc>);
