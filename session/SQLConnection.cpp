#include "session/SQLConnection.h"

#include "session/BusyIndicator.h"
#include "session/DriverError.h"
#include "session/Exceptions.h"
#include "session/HostList.h"
#include "session/Text.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace
{

struct Releaser {
    template <typename T> void operator()(T *object) const noexcept
    {
        if (object)
            object->release();
    }
};
template <typename T> using DriverPtr = std::unique_ptr<T, Releaser>;

std::string trimmedText(std::string_view s)
{
    return std::string(trimmed(s));
}

// The module is never unloaded: driver objects and the client library it loaded live in
// it, and the program may open the connection again. On failure, why holds the loader's
// reason.
void *loadLibrary(const std::string &name, std::string &why)
{
    auto failed = [&why] {
        const char *error = dlerror();
        why = error ? error : "";
    };
    if (name.find('/') == std::string::npos) {
        // The module installed with the program wins over one elsewhere on the search path.
        std::string dir = executablePath();
        dir = dir.substr(0, dir.rfind('/'));
        if (!dir.empty()) {
            const std::string beside = dir + "/" + name;
            if (access(beside.c_str(), F_OK) == 0) {
                if (void *handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
                    return handle;
                // The installed module's own fault says more than "not found" elsewhere.
                failed();
                if (void *handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL))
                    return handle;
                return nullptr;
            }
        }
    }
    if (void *handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL))
        return handle;
    failed();
    return nullptr;
}

/// What a driver object says about its last failed call.
struct DriverMessage {
    std::string text;
    std::int32_t number = 0;
};

template <typename Object> DriverMessage messageOf(Object *object)
{
    DriverMessage m;
    if (!object)
        return m;
    const char *text = nullptr;
    if (object->errorMessage(&text) == dbx::Ok && text)
        m.text = text;
    if constexpr (requires { object->errorNumber(&m.number); }) {
        if (object->errorNumber(&m.number) != dbx::Ok)
            m.number = 0;
    }
    return m;
}

/// 0 when path names a regular file this process can read, else the error number.
int unreadableFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat st {
    };
    const int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    return error;
}

std::string paramOrEmpty(const Params &params, std::string_view name)
{
    return params.value(name).value_or(std::string());
}

// A wait the user cancelled ends as a lost connection does ("lost connection during
// query"): the session is gone, and what was not sent stays pending.
constexpr int CancelledCode = 2013;

constexpr const char *NodeNotReadyMessage = "WSREP has not yet prepared node for application use";
constexpr int NodeNotReadyCode = 1047;

// False only for a cluster node that is not part of the majority; a server without a
// cluster and a probe that fails for another reason do not count as refusals here.
bool nodeReady(dbx::ISQLConnection *connection)
{
    static const std::string probe =
        "select @@wsrep_on, (select variable_value from information_schema.global_status "
        "where variable_name = 'wsrep_ready')";
    dbx::ISQLCommand *raw = nullptr;
    if (connection->getCommand(&raw) != dbx::Ok || !raw)
        return false;
    DriverPtr<dbx::ISQLCommand> command(raw);
    dbx::ISQLCursor *rows = nullptr;
    if (command->prepare(probe.data(), probe.size(), 0) != dbx::Ok ||
        command->execute(&rows) != dbx::Ok || !rows)
        return false;
    DriverPtr<dbx::ISQLCursor> cursor(rows);
    const char *const *values = nullptr;
    const unsigned long *lengths = nullptr;
    if (cursor->next(&values, &lengths) != dbx::Ok)
        return false;
    const std::string on = values[0] ? std::string(values[0], lengths[0]) : "";
    const std::string ready = values[1] ? std::string(values[1], lengths[1]) : "";
    return on != "1" || ready == "ON";
}

} // namespace

struct TSQLConnection::Driver {
    // Released in reverse order: metadata, connection, driver.
    DriverPtr<dbx::ISQLDriver> driver;
    DriverPtr<dbx::ISQLConnection> connection;
    DriverPtr<dbx::ISQLMetaData> metaData;
    bool connected = false;

    ~Driver()
    {
        metaData.reset();
        if (connected && connection)
            connection->disconnect();
    }
};

TSQLConnection::TSQLConnection(std::string name) : m_name(std::move(name)) {}

TSQLConnection::~TSQLConnection()
{
    close();
}

bool TSQLConnection::isOpen() const
{
    return m_driver != nullptr;
}

void TSQLConnection::checkSettings() const
{
    if (trimmed(m_settings.driverName).empty())
        throw EDatabaseError("Missing DriverName property");
    if (trimmed(m_settings.libraryName).empty() || trimmed(m_settings.vendorLib).empty())
        throw EDatabaseError(componentMessage(m_name, "DLL/Shared Library Name not Set"));
    if (trimmed(paramOrEmpty(m_settings.params, "Database")).empty())
        throw EDatabaseError(trimmed(m_settings.connectionName).empty()
                                 ? "Connection name missing"
                                 : "Missing Database property");
}

void TSQLConnection::open()
{
    if (isOpen())
        return;
    checkSettings();
    if (interrupted())
        throw EDatabaseError(CancelledMessage, CancelledCode);
    BusyScope busy;
    std::unique_ptr<Driver> d = openSession();
    m_transactionCount = 0;
    m_driver = std::move(d);
    exposeSession();
}

void TSQLConnection::exposeSession() noexcept
{
    std::lock_guard lock(m_cutLock);
    m_exposed = m_driver ? m_driver->connection.get() : nullptr;
    // A cut asked for while this session was being opened reaches it too.
    if (m_exposed && m_interrupted)
        m_exposed->interrupt();
}

void TSQLConnection::hideSession() noexcept
{
    std::lock_guard lock(m_cutLock);
    m_exposed = nullptr;
}

void TSQLConnection::interrupt() noexcept
{
    std::lock_guard lock(m_cutLock);
    m_interrupted = true;
    if (m_exposed)
        m_exposed->interrupt();
}

void TSQLConnection::clearInterrupt() noexcept
{
    std::lock_guard lock(m_cutLock);
    m_interrupted = false;
}

bool TSQLConnection::interrupted() const
{
    std::lock_guard lock(m_cutLock);
    return m_interrupted;
}

std::unique_ptr<TSQLConnection::Driver> TSQLConnection::openSession(std::optional<std::size_t> only)
{
    const Params &params = m_settings.params;

    const std::string libraryName = trimmedText(m_settings.libraryName);
    std::string why;
    void *library = loadLibrary(libraryName, why);
    if (!library) {
        EDatabaseError error("Unable to Load " + libraryName);
        error.setDetail(why);
        throw error;
    }
    const std::string entryName = trimmedText(m_settings.getDriverFunc);
    dlerror();
    auto entry = reinterpret_cast<dbx::GetDriverFunc>(dlsym(library, entryName.c_str()));
    if (!entry) {
        EDatabaseError error("Unable to Find Procedure " + entryName);
        const char *reason = dlerror();
        error.setDetail(reason ? reason : "");
        throw error;
    }

    // Everything handed out so far is released when a later step throws.
    auto d = std::make_unique<Driver>();
    const std::string errorFile = trimmedText(paramOrEmpty(params, "ErrorResourceFile"));
    dbx::ISQLDriver *driver = nullptr;
    const dbx::Status loaded = entry(m_settings.vendorLib.c_str(), errorFile.c_str(), &driver);
    d->driver.reset(driver);
    if (loaded != dbx::Ok || !driver) {
        EDatabaseError error("Unable to Load " + m_settings.vendorLib);
        error.setDetail(messageOf(driver).text);
        throw error;
    }

    const std::string database = trimmedText(paramOrEmpty(params, "Database"));
    const std::string user = paramOrEmpty(params, "User_Name");
    const std::string password = paramOrEmpty(params, "Password");
    std::vector<HostAddress> hosts;
    try {
        hosts = parseHostList(paramOrEmpty(params, "HostName"));
    } catch (const HostListError &e) {
        throw EDatabaseError(std::string("HostName: ") + e.what());
    }
    const std::optional<std::string> defaultPort = params.value("Port");
    if (!only)
        m_hostCount = hosts.size();

    // Each server once, from the current one (the next after a lost session), wrapping
    // around; the last one's error is shown when none answers.
    dbx::ISQLConnection *connection = nullptr;
    dbx::Status s = dbx::Ok;
    const std::size_t first = (only ? *only : m_nextHost) % hosts.size();
    const std::size_t tries = only ? 1 : hosts.size();
    for (std::size_t k = 0; k < tries; ++k) {
        const std::size_t i = (first + k) % hosts.size();
        const bool last = k + 1 == tries;
        // A fresh connection object per server, so no option of the previous one stays.
        d->connection.reset();
        connection = nullptr;
        s = d->driver->getConnection(&connection);
        d->connection.reset(connection);
        if (s != dbx::Ok || !connection)
            check(s != dbx::Ok ? s : dbx::ErrInvalidHandle, d->driver.get());
        connection->setOption(dbx::ConnectionOption::HostName, hosts[i].host.c_str());
        std::string port;
        if (hosts[i].port)
            port = std::to_string(*hosts[i].port);
        else if (defaultPort)
            port = trimmedText(*defaultPort);
        if (!port.empty())
            check(connection->setOption(dbx::ConnectionOption::Port, port.c_str()), connection);
        setTlsOptions(connection);
        if ((s = connection->connect(database.c_str(), user.c_str(), password.c_str())) !=
            dbx::Ok) {
            if (last)
                check(s, connection);
            continue;
        }
        d->connected = true;
        if (only)
            return d;
        // Of several servers, a cluster node cut off from the majority answers but
        // refuses every statement: the next one is tried instead.
        if (hosts.size() > 1 && !nodeReady(connection)) {
            connection->disconnect();
            d->connected = false;
            if (last)
                throw EDatabaseError(NodeNotReadyMessage, NodeNotReadyCode);
            continue;
        }
        m_nextHost = i;
        break;
    }

    dbx::ISQLMetaData *metaData = nullptr;
    s = connection->getMetaData(&metaData);
    d->metaData.reset(metaData);
    if (s != dbx::Ok || !metaData)
        check(s != dbx::Ok ? s : dbx::ErrInvalidHandle, connection);
    if (const std::string schema = trimmedText(user); !schema.empty())
        check(metaData->setSchemaName(schema.c_str()), metaData);
    const char *quote = nullptr;
    check(metaData->quoteChar(&quote), metaData);
    std::int32_t blobSize = -1;
    if (auto text = params.value("BlobSize"))
        blobSize = static_cast<std::int32_t>(std::strtol(text->c_str(), nullptr, 10));
    metaData->setBlobSize(blobSize);
    bool transactions = false;
    check(metaData->supportsTransactions(&transactions), metaData);
    std::uint64_t id = 0;
    if (connection->sessionId(&id) != dbx::Ok)
        id = 0;

    m_quote = quote ? quote : "";
    m_transactions = transactions;
    m_sessionId = id;
    return d;
}

void TSQLConnection::setTlsOptions(dbx::ISQLConnection *connection)
{
    struct Line {
        const char *name;
        dbx::ConnectionOption option;
        bool isFile;
    };
    static constexpr Line lines[] = {{"SslMode", dbx::ConnectionOption::SslMode, false},
                                     {"SslCa", dbx::ConnectionOption::SslCa, true},
                                     {"SslCert", dbx::ConnectionOption::SslCert, true},
                                     {"SslKey", dbx::ConnectionOption::SslKey, true}};
    for (const Line &line : lines) {
        const auto given = m_settings.params.value(line.name);
        if (!given)
            continue;
        const std::string value = trimmedText(*given);
        // Said here, naming the setting: the client library would only report a failed
        // handshake.
        if (line.isFile)
            if (const int error = unreadableFile(value))
                throw EDatabaseError(std::string("Cannot read the ") + line.name + " file " +
                                     value + ": " + std::strerror(error));
        check(connection->setOption(line.option, value.c_str()), connection);
    }
}

void TSQLConnection::close() noexcept
{
    hideSession();
    if (m_driver) {
        m_driver->metaData.reset();
        if (m_driver->connected && m_driver->connection)
            m_driver->connection->disconnect();
        m_driver->connected = false;
        m_driver.reset();
    }
    m_transactionCount = 0;
    m_sessionId = 0;
    m_quote.clear();
    m_transactions = false;
}

bool TSQLConnection::isSessionLost(int serverCode)
{
    switch (serverCode) {
    case 1053: // server shutdown in progress
    case 1927: // connection was killed
    case 2006: // server has gone away
    case 2013: // lost connection during query
    case 2026: // an encrypted session's peer went away (the library's TLS error)
    case 2055: // lost connection, with the system's reason
    case 4031: // disconnected by the server for inactivity
    case 1047: // a cluster node outside the majority refuses every statement
    case 1180: // a cluster node lost the majority at COMMIT
        return true;
    default:
        return false;
    }
}

void TSQLConnection::dropLostSession() noexcept
{
    // The session cannot be used again; the settings learnt with it stay, so that what
    // was built from them (statements, quoting) still reads the same.
    if (!m_driver)
        return;
    hideSession();
    m_lostSessionId = m_sessionId;
    m_lostSessionServer = m_nextHost;
    m_sessionId = 0;
    m_driver.reset();
    // The next session is tried on the next server of the list first.
    if (m_hostCount > 1)
        m_nextHost = (m_nextHost + 1) % m_hostCount;
}

bool TSQLConnection::lostSessionElsewhere() const
{
    return m_hostCount > 1 && isOpen() && m_lostSessionServer != m_nextHost;
}

std::int64_t TSQLConnection::lostSessionCountOnItsServer()
{
    struct Probing {
        bool &flag;
        ~Probing() { flag = false; }
    } probing{m_probing = true};
    std::unique_ptr<Driver> d;
    try {
        d = openSession(m_lostSessionServer);
    } catch (const EDatabaseError &e) {
        // No session can be opened there (nothing listens, or the connection is cut before
        // the greeting): the server is taken for gone, and its sessions with it.
        switch (e.serverCode()) {
        case 2002: // cannot connect (local socket or refused)
        case 2003: // cannot connect to the host
        case 2006: // gone away
        case 2013: // lost during the handshake
            return 0;
        default:
            throw;
        }
        throw;
    }
    dbx::ISQLCommand *raw = nullptr;
    check(d->connection->getCommand(&raw), d->connection.get());
    DriverPtr<dbx::ISQLCommand> command(raw);
    const std::string sql = "select count(*) from information_schema.processlist where id = " +
                            std::to_string(m_lostSessionId);
    check(command->prepare(sql.data(), sql.size(), 0), command.get());
    dbx::ISQLCursor *rows = nullptr;
    const dbx::Status s = command->execute(&rows);
    DriverPtr<dbx::ISQLCursor> cursor(rows);
    check(s, command.get());
    const char *const *values = nullptr;
    const unsigned long *lengths = nullptr;
    if (!cursor)
        check(dbx::ErrInvalidHandle, command.get());
    check(cursor->next(&values, &lengths), cursor.get());
    return values[0] ? std::strtoll(values[0], nullptr, 10) : 0;
}

void TSQLConnection::requireSession()
{
    // A transaction that lost its session must end before anything runs again: on a new
    // session its earlier statements would be missing.
    if (!isOpen() && inTransaction())
        throw EDatabaseError("The connection to the server was lost during the transaction");
    open();
}

unsigned TSQLConnection::localeCode() const
{
    const auto text = m_settings.params.value("LocaleCode");
    if (!text)
        return 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text->c_str(), &end, 16);
    return end && *end == '\0' ? static_cast<unsigned>(value) : 0;
}

std::int32_t TSQLConnection::isolationLevel() const
{
    const std::string level =
        trimmedText(paramOrEmpty(m_settings.params, m_settings.driverName + " TransIsolation"));
    if (sameName(level, "repeatableread"))
        return dbx::RepeatableRead;
    if (sameName(level, "dirtyread"))
        return dbx::DirtyRead;
    return dbx::ReadCommitted;
}

void TSQLConnection::beginTransaction()
{
    requireSession();
    if (!m_transactions)
        return;
    checkConnection(m_driver->connection->beginTransaction(isolationLevel()));
    ++m_transactionCount;
}

void TSQLConnection::commit()
{
    if (!isOpen()) {
        if (inTransaction())
            requireSession(); // throws: the transaction went with its session
        return;
    }
    if (!m_transactions)
        return;
    // Whatever the reply, the transaction is over: committed, refused, or (session lost)
    // unknown to this side.
    const dbx::Status s = m_driver->connection->commit();
    m_transactionCount = 0;
    checkConnection(s);
}

void TSQLConnection::rollback()
{
    // The server ends the transaction whatever the outcome of a failed rollback reports,
    // and a lost session took its transaction with it.
    m_transactionCount = 0;
    if (!isOpen() || !m_transactions)
        return;
    checkConnection(m_driver->connection->rollback());
}

void TSQLConnection::rollbackNoThrow() noexcept
{
    try {
        rollback();
    } catch (...) {
    }
}

dbx::ISQLCommand *TSQLConnection::newCommand()
{
    requireSession();
    dbx::ISQLCommand *command = nullptr;
    const dbx::Status s = m_driver->connection->getCommand(&command);
    if (s != dbx::Ok || !command) {
        if (command)
            command->release();
        checkConnection(s != dbx::Ok ? s : dbx::ErrInvalidHandle);
    }
    return command;
}

template <typename Object> void TSQLConnection::check(dbx::Status status, Object *source)
{
    if (status == dbx::Ok)
        return;
    const DriverMessage m = messageOf(source);
    raiseDriverError(status, m.text.c_str(), m.number);
}

void TSQLConnection::checkConnection(dbx::Status status)
{
    check(status, m_driver ? m_driver->connection.get() : nullptr);
}

void TSQLConnection::prepare(dbx::ISQLCommand *command, const std::string &sql,
                             const std::vector<SqlParam> &params)
{
    check(command->prepare(sql.data(), sql.size(), static_cast<std::uint32_t>(params.size())),
          command);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const SqlParam &p = params[i];
        const auto position = static_cast<std::uint32_t>(i + 1);
        switch (p.kind) {
        case SqlParam::Kind::Null:
            check(command->setParameter(position, dbx::ParamType::Null, nullptr, 0), command);
            break;
        case SqlParam::Kind::Text:
            check(
                command->setParameter(position, dbx::ParamType::Text, p.text.data(), p.text.size()),
                command);
            break;
        case SqlParam::Kind::Int32:
            check(command->setParameter(position, dbx::ParamType::Int32, &p.value, sizeof p.value),
                  command);
            break;
        }
    }
}

std::int64_t TSQLConnection::execute(const std::string &sql, const std::vector<SqlParam> &params)
{
    if (m_observer)
        m_observer(sql, params);
    DriverPtr<dbx::ISQLCommand> command(newCommand());
    prepare(command.get(), sql, params);
    dbx::ISQLCursor *rows = nullptr;
    const dbx::Status s = command->execute(&rows);
    DriverPtr<dbx::ISQLCursor> cursor(rows);
    check(s, command.get());
    cursor.reset();
    std::int64_t affected = 0;
    check(command->rowsAffected(&affected), command.get());
    return affected;
}

void TSQLConnection::query(const std::string &sql, RowSink &sink,
                           const std::vector<SqlParam> &params)
{
    if (m_observer)
        m_observer(sql, params);
    DriverPtr<dbx::ISQLCommand> command(newCommand());
    prepare(command.get(), sql, params);
    dbx::ISQLCursor *rows = nullptr;
    const dbx::Status s = command->execute(&rows);
    // Declared after the command, so released before it on every way out.
    DriverPtr<dbx::ISQLCursor> cursor(rows);
    check(s, command.get());

    std::vector<dbx::ColumnInfo> columns;
    if (cursor) {
        std::uint32_t count = 0;
        check(cursor->columnCount(&count), cursor.get());
        columns.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            check(cursor->columnInfo(i, &columns[i]), cursor.get());
    }
    sink.columns(columns);
    if (!cursor)
        return;
    for (;;) {
        const char *const *values = nullptr;
        const unsigned long *lengths = nullptr;
        const dbx::Status next = cursor->next(&values, &lengths);
        if (next == dbx::ErrEof)
            break;
        check(next, cursor.get());
        sink.row(values, lengths);
    }
}

void TSQLConnection::raiseDriverError(dbx::Status status, const char *ownMessage, int serverCode)
{
    const std::string own = ownMessage ? ownMessage : "";
    if (m_probing) // a side session's failure leaves the session and its messages alone
        throw EDatabaseError(own, serverCode);
    std::string text = driverErrorText(status, own, m_lastMessage);
    if (driverErrorComposes(status, own))
        m_lastMessage = text;
    if (isSessionLost(serverCode))
        dropLostSession();
    throw EDatabaseError(std::move(text), serverCode);
}
