// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/SQLConnection.h"

#include "session/BusyIndicator.h"
#include "session/DriverError.h"
#include "session/Exceptions.h"
#include "session/HostList.h"
#include "session/LibraryPath.h"
#include "session/Text.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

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

// The module is never unloaded: driver objects and the client library it loaded live in
// it, and the program may open the connection again. On failure, why holds the loader's
// reason.
void *loadLibrary(const std::string &name, Problem &why)
{
    // From an absolute path only: a bare name through LD_LIBRARY_PATH or the current
    // folder could load anyone's code.
    const LibraryPath library = findLibrary(name);
    if (library.path.empty()) {
        why = library.why;
        return nullptr;
    }
    if (void *handle = dlopen(library.path.c_str(), RTLD_NOW | RTLD_LOCAL))
        return handle;
    const char *error = dlerror();
    why = Problem(error ? error : "");
    return nullptr;
}

/// What a driver object says about its last failed call.
struct DriverMessage {
    std::string text;
    std::int32_t number = 0;
    Problem said; // the driver's own sentence, or the text as written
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
    dbx::ErrorDetail detail;
    if (object->errorKind(&detail) == dbx::Ok && detail.kind != ErrorKind::Text &&
        detail.kind < ErrorKind::Count) {
        m.said = Problem(detail.kind, {}, m.number);
        for (std::uint32_t i = 0; i < detail.argCount; ++i)
            m.said.args.emplace_back(detail.args[i] ? detail.args[i] : "");
    } else {
        m.said = Problem(m.text, m.number);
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

using namespace dbx::ServerError;

// Seconds the client waits for the server's reply when ReadTimeout is not given.
constexpr unsigned DefaultReadTimeout = 30;
// A wait the user cancelled ends as a lost connection does: the session is gone, and
// what was not sent stays pending.
constexpr int CancelledCode = ServerLost;

constexpr const char *NodeNotReadyMessage = "WSREP has not yet prepared node for application use";

/// Why a server that took the login is not to be used: a cluster node cut off from the
/// majority answers but refuses every statement. Empty when it is usable, a server that
/// is no cluster node at all included.
std::optional<DriverMessage> nodeRefusal(dbx::ISQLConnection *connection)
{
    static const std::string probe =
        "select @@wsrep_on, (select variable_value from information_schema.global_status "
        "where variable_name = 'wsrep_ready')";
    dbx::ISQLCommand *raw = nullptr;
    if (connection->getCommand(&raw) != dbx::Ok || !raw)
        return messageOf(connection);
    DriverPtr<dbx::ISQLCommand> command(raw);
    dbx::ISQLCursor *rows = nullptr;
    if (command->prepare(probe.data(), probe.size(), 0) != dbx::Ok ||
        command->execute(&rows) != dbx::Ok || !rows) {
        DriverMessage m = messageOf(command.get());
        // A server built without cluster support does not know the setting.
        if (m.number == UnknownSystemVariable)
            return std::nullopt;
        return m;
    }
    DriverPtr<dbx::ISQLCursor> cursor(rows);
    const char *const *values = nullptr;
    const unsigned long *lengths = nullptr;
    if (cursor->next(&values, &lengths) != dbx::Ok)
        return messageOf(cursor.get());
    const std::string on = values[0] ? std::string(values[0], lengths[0]) : "";
    const std::string ready = values[1] ? std::string(values[1], lengths[1]) : "";
    if (on != "1" || ready == "ON")
        return std::nullopt;
    return DriverMessage{NodeNotReadyMessage, UnknownComError,
                         Problem(NodeNotReadyMessage, UnknownComError)};
}

/// "host:port" as the user would write it; the local socket is "localhost".
std::string addressText(const HostAddress &host, const std::string &port)
{
    std::string name = host.host.empty() ? "localhost" : host.host;
    if (name.find(':') != std::string::npos)
        name = "[" + name + "]";
    return port.empty() ? name : name + ":" + port;
}

} // namespace

struct TSQLConnection::Driver {
    explicit Driver(TSQLConnection &owner) : cutBy(owner) {}
    // Released in reverse order: metadata, connection, driver.
    DriverPtr<dbx::ISQLDriver> driver;
    DriverPtr<dbx::ISQLConnection> connection;
    DriverPtr<dbx::ISQLMetaData> metaData;
    bool connected = false;
    TSQLConnection &cutBy; // whose interrupt() reaches the connection object

    /// A new connection object, reached by a cut from now until it is released.
    void takeConnection(dbx::ISQLConnection *made) noexcept
    {
        dropConnection();
        connection.reset(made);
        if (made)
            cutBy.expose(made);
    }
    /// Out of a cut's reach first: a cut never touches what disconnect lets go of.
    void dropConnection() noexcept
    {
        metaData.reset();
        if (!connection)
            return;
        cutBy.hide(connection.get());
        if (connected)
            connection->disconnect();
        connected = false;
        connection.reset();
    }
    ~Driver() { dropConnection(); }
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;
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
        throw EDatabaseError(Problem(ErrorKind::MissingDriverName));
    if (trimmed(m_settings.libraryName).empty() || trimmed(m_settings.vendorLib).empty())
        throw EDatabaseError(Problem(ErrorKind::LibraryNameNotSet, {m_name}));
    if (trimmed(paramOrEmpty(m_settings.params, "Database")).empty())
        throw EDatabaseError(Problem(trimmed(m_settings.connectionName).empty()
                                         ? ErrorKind::ConnectionNameMissing
                                         : ErrorKind::MissingDatabase));
}

void TSQLConnection::open()
{
    if (isOpen())
        return;
    checkSettings();
    if (interrupted())
        throw EDatabaseError(Problem(CancelledMessage, {}, CancelledCode));
    BusyScope busy;
    std::unique_ptr<Driver> d = openSession();
    m_transactionCount = 0;
    m_driver = std::move(d);
}

void TSQLConnection::expose(dbx::ISQLConnection *connection) noexcept
{
    std::lock_guard lock(m_cutLock);
    m_exposed.push_back(connection);
    // A cut asked for before this object existed reaches it too.
    if (m_interrupted)
        connection->interrupt();
}

void TSQLConnection::hide(dbx::ISQLConnection *connection) noexcept
{
    std::lock_guard lock(m_cutLock);
    std::erase(m_exposed, connection);
}

void TSQLConnection::interrupt() noexcept
{
    std::lock_guard lock(m_cutLock);
    m_interrupted = true;
    for (dbx::ISQLConnection *connection : m_exposed)
        connection->interrupt();
}

void TSQLConnection::throwIfInterrupted() const
{
    if (interrupted())
        throw EDatabaseError(Problem(CancelledMessage, {}, CancelledCode));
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
    std::unique_ptr<Driver> d = loadDriver();
    const std::vector<HostAddress> hosts = hostList();
    if (only) {
        const HostAddress &host = hosts[*only % hosts.size()];
        const dbx::Status s = connectTo(*d, host); // before naming the object it made
        check(s, d->connection.get());
        d->connected = true;
        return d;
    }
    m_hostCount = hosts.size();
    const std::size_t at = connectToFirstUsable(*d, hosts, m_nextHost % hosts.size());
    readSessionFacts(*d);
    m_identity = readIdentity(*d);
    m_identity.threadId = m_sessionId;
    limitLockWaits(*d);
    m_nextHost = at;
    const std::string port = portFor(hosts[at]);
    // The local socket has no port to name.
    const bool tcp = dbx::usesTcp(hosts[at].host, !port.empty());
    m_serverName = addressText(hosts[at], !tcp           ? std::string()
                                          : port.empty() ? std::to_string(dbx::DefaultPort)
                                                         : port);
    return d;
}

std::unique_ptr<TSQLConnection::Driver> TSQLConnection::loadDriver()
{
    const std::string libraryName = std::string(trimmed(m_settings.libraryName));
    Problem why;
    void *library = loadLibrary(libraryName, why);
    if (!library) {
        EDatabaseError error(Problem(ErrorKind::UnableToLoad, {libraryName}));
        error.setDetail(why);
        throw error;
    }
    const std::string entryName = std::string(trimmed(m_settings.getDriverFunc));
    dlerror();
    auto entry = reinterpret_cast<dbx::GetDriverFunc>(dlsym(library, entryName.c_str()));
    if (!entry) {
        EDatabaseError error(Problem(ErrorKind::UnableToFindProcedure, {entryName}));
        const char *reason = dlerror();
        error.setDetail(reason ? reason : "");
        throw error;
    }

    // Everything handed out so far is released when a later step throws.
    auto d = std::make_unique<Driver>(*this);
    const std::string errorFile =
        std::string(trimmed(paramOrEmpty(m_settings.params, "ErrorResourceFile")));
    dbx::ISQLDriver *driver = nullptr;
    // The driver loads the client library from the path found here, never by a bare name.
    const LibraryPath vendorLib = findLibrary(std::string(trimmed(m_settings.vendorLib)));
    if (vendorLib.path.empty()) {
        EDatabaseError error(Problem(ErrorKind::UnableToLoad, {m_settings.vendorLib}));
        error.setDetail(vendorLib.why);
        throw error;
    }
    const dbx::Status loaded = entry(vendorLib.path.c_str(), errorFile.c_str(), &driver);
    d->driver.reset(driver);
    if (loaded != dbx::Ok || !driver) {
        EDatabaseError error(Problem(ErrorKind::UnableToLoad, {m_settings.vendorLib}));
        error.setDetail(messageOf(driver).said);
        throw error;
    }
    return d;
}

std::vector<HostAddress> TSQLConnection::hostList() const
{
    try {
        return parseHostList(paramOrEmpty(m_settings.params, "HostName"));
    } catch (const HostListError &e) {
        throw EDatabaseError(Problem(ErrorKind::HostNameFault, {e.problem()}));
    }
}

std::string TSQLConnection::portFor(const HostAddress &host) const
{
    return host.port ? std::to_string(*host.port)
                     : std::string(trimmed(paramOrEmpty(m_settings.params, "Port")));
}

dbx::Status TSQLConnection::connectTo(Driver &d, const HostAddress &host)
{
    // A fresh connection object per server, so no option of the previous one stays.
    d.dropConnection();
    throwIfInterrupted();
    dbx::ISQLConnection *connection = nullptr;
    const dbx::Status made = d.driver->getConnection(&connection);
    d.takeConnection(connection);
    if (made != dbx::Ok || !connection)
        check(made != dbx::Ok ? made : dbx::ErrInvalidHandle, d.driver.get());
    connection->setOption(dbx::ConnectionOption::HostName, host.host.c_str());
    if (const std::string port = portFor(host); !port.empty())
        check(connection->setOption(dbx::ConnectionOption::Port, port.c_str()), connection);
    setTlsOptions(connection);
    setTimeLimits(connection);
    // A cut from here on reaches the object, which the driver's connect watches.
    throwIfInterrupted();
    const std::string database = std::string(trimmed(paramOrEmpty(m_settings.params, "Database")));
    const std::string user = paramOrEmpty(m_settings.params, "User_Name");
    const std::string password = paramOrEmpty(m_settings.params, "Password");
    return connection->connect(database.c_str(), user.c_str(), password.c_str());
}

std::size_t TSQLConnection::connectToFirstUsable(Driver &d, const std::vector<HostAddress> &hosts,
                                                 std::size_t first)
{
    // Each server once, from the current one (the next after a lost session), wrapping
    // around; the last one's error is shown when none answers. A server that does not
    // answer within ConnectTimeout counts as not answering.
    for (std::size_t k = 0; k < hosts.size(); ++k) {
        const std::size_t i = (first + k) % hosts.size();
        const bool last = k + 1 == hosts.size();
        const dbx::Status s = connectTo(d, hosts[i]);
        if (s != dbx::Ok) {
            // Cancelled: no further server is tried.
            if (last || interrupted())
                check(s, d.connection.get());
            continue;
        }
        d.connected = true;
        if (hosts.size() == 1)
            return i;
        // Of several servers, a cluster node cut off from the majority answers but
        // refuses every statement: the next one is tried instead.
        if (const auto refusal = nodeRefusal(d.connection.get())) {
            d.connection->disconnect();
            d.connected = false;
            throwIfInterrupted();
            if (last && refusal->text == NodeNotReadyMessage)
                throw EDatabaseError(NodeNotReadyMessage, UnknownComError);
            if (last)
                raiseDriverError(dbx::ErrSql, refusal->said);
            continue;
        }
        return i;
    }
    return first; // not reached: the last server either answers or throws
}

void TSQLConnection::readSessionFacts(Driver &d)
{
    dbx::ISQLConnection *connection = d.connection.get();
    dbx::ISQLMetaData *metaData = nullptr;
    const dbx::Status s = connection->getMetaData(&metaData);
    d.metaData.reset(metaData);
    if (s != dbx::Ok || !metaData)
        check(s != dbx::Ok ? s : dbx::ErrInvalidHandle, connection);
    if (const std::string schema =
            std::string(trimmed(paramOrEmpty(m_settings.params, "User_Name")));
        !schema.empty())
        check(metaData->setSchemaName(schema.c_str()), metaData);
    const char *quote = nullptr;
    check(metaData->quoteChar(&quote), metaData);
    std::int32_t blobSize = -1;
    if (auto text = m_settings.params.value("BlobSize"))
        blobSize = static_cast<std::int32_t>(std::strtol(text->c_str(), nullptr, 10));
    metaData->setBlobSize(blobSize);
    bool transactions = false;
    check(metaData->supportsTransactions(&transactions), metaData);
    std::uint64_t id = 0;
    if (connection->sessionId(&id) != dbx::Ok)
        id = 0;
    dbx::SessionProtection protection{};
    SessionSecurity security;
    if (connection->protection(&protection) == dbx::Ok) {
        security.kind = protection.verifiedName ? SessionSecurity::Kind::Verified
                        : protection.encrypted  ? SessionSecurity::Kind::Encrypted
                                                : SessionSecurity::Kind::None;
        security.verifiedHost = protection.verifiedName && protection.host ? protection.host : "";
        security.localSocket = protection.localSocket;
        security.fellBackToPlain = protection.fellBackToPlain;
    }
    security.open = true;

    m_quote = quote ? quote : "";
    m_transactions = transactions;
    m_sessionId = id;
    m_security = std::move(security);
}

void TSQLConnection::setTimeLimits(dbx::ISQLConnection *connection)
{
    struct Limit {
        const char *name;
        dbx::ConnectionOption option;
        unsigned seconds; // the default
    };
    static constexpr Limit limits[] = {
        {"ConnectTimeout", dbx::ConnectionOption::ConnectTimeout, 10},
        {"ReadTimeout", dbx::ConnectionOption::ReadTimeout, DefaultReadTimeout},
        {"WriteTimeout", dbx::ConnectionOption::WriteTimeout, 30}};
    for (const Limit &limit : limits) {
        const auto given = m_settings.params.value(limit.name);
        const std::string value =
            given ? std::string(trimmed(*given)) : std::to_string(limit.seconds);
        if (connection->setOption(limit.option, value.c_str()) != dbx::Ok) {
            const DriverMessage m = messageOf(connection);
            throw EDatabaseError(Problem(ErrorKind::Named, {limit.name, m.said}));
        }
    }
}

void TSQLConnection::setTlsOptions(dbx::ISQLConnection *connection)
{
    struct Line {
        const char *name;
        dbx::ConnectionOption option;
        bool isFile;
    };
    static constexpr Line lines[] = {
        {"SslMode", dbx::ConnectionOption::SslMode, false},
        {"SslCa", dbx::ConnectionOption::SslCa, true},
        {"SslCert", dbx::ConnectionOption::SslCert, true},
        {"SslKey", dbx::ConnectionOption::SslKey, true},
        {"ServerPublicKey", dbx::ConnectionOption::ServerPublicKey, true}};
    for (const Line &line : lines) {
        const auto given = m_settings.params.value(line.name);
        if (!given)
            continue;
        const std::string value = std::string(trimmed(*given));
        // Said here, naming the setting: the client library would only report a failed
        // handshake.
        if (line.isFile)
            if (const int error = unreadableFile(value))
                throw EDatabaseError(Problem(ErrorKind::UnreadableTlsFile,
                                             {line.name, value, std::strerror(error)}));
        check(connection->setOption(line.option, value.c_str()), connection);
    }
}

void TSQLConnection::close() noexcept
{
    m_driver.reset();
    m_transactionCount = 0;
    m_sessionId = 0;
    m_identity = {};
    m_serverName.clear();
    m_security = {};
    m_quote.clear();
    m_transactions = false;
}

bool TSQLConnection::leavesCommitInDoubt(int serverCode)
{
    return isSessionLost(serverCode) ||
           (serverCode >= ClientErrorFirst && serverCode <= ClientErrorLast);
}

bool TSQLConnection::isSessionLost(int serverCode)
{
    return dbx::isSessionLost(serverCode);
}

void TSQLConnection::dropLostSession() noexcept
{
    // The session cannot be used again; the settings learnt with it stay, so that what
    // was built from them (statements, quoting) still reads the same.
    if (!m_driver)
        return;
    m_sessionId = 0;
    m_identity = {};
    m_serverName.clear();
    m_security = {};
    m_driver.reset();
    // The next session is tried on the next server of the list first.
    if (m_hostCount > 1)
        m_nextHost = (m_nextHost + 1) % m_hostCount;
}

std::vector<std::optional<std::string>> TSQLConnection::sideRow(Driver &d, const std::string &sql)
{
    dbx::ISQLCommand *raw = nullptr;
    check(d.connection->getCommand(&raw), d.connection.get());
    DriverPtr<dbx::ISQLCommand> command(raw);
    check(command->prepare(sql.data(), sql.size(), 0), command.get());
    dbx::ISQLCursor *rows = nullptr;
    const dbx::Status s = command->execute(&rows);
    DriverPtr<dbx::ISQLCursor> cursor(rows);
    check(s, command.get());
    std::vector<std::optional<std::string>> row;
    if (!cursor)
        return row;
    std::uint32_t count = 0;
    check(cursor->columnCount(&count), cursor.get());
    const char *const *values = nullptr;
    const unsigned long *lengths = nullptr;
    const dbx::Status next = cursor->next(&values, &lengths);
    if (next == dbx::ErrEof)
        return row;
    check(next, cursor.get());
    for (std::uint32_t i = 0; i < count; ++i)
        row.push_back(values[i] ? std::optional<std::string>(std::string(values[i], lengths[i]))
                                : std::nullopt);
    // The rest is read, so that the session can take the next statement.
    while (cursor->next(&values, &lengths) == dbx::Ok) {
    }
    return row;
}

std::int64_t TSQLConnection::sideQuery(Driver &d, const std::string &sql)
{
    const auto row = sideRow(d, sql);
    return !row.empty() && row[0] ? std::strtoll(row[0]->c_str(), nullptr, 10) : 0;
}

SessionIdentity TSQLConnection::readIdentity(Driver &d)
{
    // MariaDB keeps the status in information_schema, MySQL 8 in performance_schema; one
    // read of each table, as both are built whole for every read. The process list shows
    // the session as any other client sees it: that is what the settle will find, or not.
    auto query = [](const char *uid, const char *status) {
        return std::string("select @@hostname, @@port, @@datadir, ") + uid +
               ", unix_timestamp() - max(if(s.variable_name = 'Uptime', s.variable_value, "
               "null)), max(if(s.variable_name = 'wsrep_cluster_state_uuid', "
               "s.variable_value, null)), max(p.host), max(p.user), max(p.db) from "
               "information_schema.processlist p, " +
               status +
               " s where p.id = connection_id() and s.variable_name in ('Uptime', "
               "'wsrep_cluster_state_uuid')";
    };
    const std::string queries[] = {
        query("@@server_uid", "information_schema.global_status"),
        query("@@server_uuid", "performance_schema.global_status"),
        query("''", "information_schema.global_status"), // a MariaDB before server_uid
    };
    SessionIdentity identity;
    for (const std::string &sql : queries) {
        std::vector<std::optional<std::string>> row;
        try {
            row = sideRow(d, sql);
        } catch (const EDatabaseError &e) {
            if (isSessionLost(e.serverCode()))
                throw;
            if (e.serverCode() == BadTable || e.serverCode() == UnknownSystemVariable)
                continue;
            break; // a server that will not say stays unknown: nothing acts on its sessions
        }
        // Without its own entry in the process list the session cannot be told apart.
        if (row.size() < 9 || !row[7])
            break;
        auto text = [&row](std::size_t i) { return row[i].value_or(std::string()); };
        identity.server.hostname = text(0);
        identity.server.port = text(1);
        identity.server.datadir = text(2);
        identity.server.uid = text(3);
        identity.server.started = std::strtoll(text(4).c_str(), nullptr, 10);
        identity.server.cluster = text(5);
        identity.clientHost = text(6);
        identity.user = text(7);
        identity.database = text(8);
        break;
    }
    return identity;
}

void TSQLConnection::limitLockWaits(Driver &d)
{
    // The session was set up with this limit, so it is a valid one when given.
    const auto given = m_settings.params.value("ReadTimeout");
    const unsigned readTimeout =
        given ? numberIn(trimmed(*given), 1, dbx::MaxTimeLimitSeconds).value_or(DefaultReadTimeout)
              : DefaultReadTimeout;
    // Lowered only: a server that already gives up sooner is left as it is.
    const std::string wait = std::to_string(lockWaitFor(readTimeout));
    try {
        sideRow(d, "set session innodb_lock_wait_timeout = least(@@innodb_lock_wait_timeout, " +
                       wait + "), lock_wait_timeout = least(@@lock_wait_timeout, " + wait + ")");
    } catch (const EDatabaseError &e) {
        // A server without InnoDB has no row locks to wait for.
        if (e.serverCode() != UnknownSystemVariable)
            throw;
    }
}

bool TSQLConnection::endOnItsServer(Driver &d, const InDoubtCommit &doubt, Problem &why)
{
    // How long a killed session may take to go: a COMMIT under way finishes first. Asked
    // often at first, since it is usually gone at once.
    constexpr int Polls = 60;
    const SessionIdentity &sent = doubt.session;
    const SessionIdentity here = readIdentity(d);
    if (!sent.server.known() || !here.server.known() || sent.threadId == 0) {
        why = Problem(ErrorKind::InDoubtServerUnidentified, {doubt.server});
        return false;
    }
    // Behind a proxy, a moved address or a round-robin name another server can answer:
    // its sessions and its rows say nothing of this COMMIT.
    if (!here.server.sameServer(sent.server)) {
        why = Problem(ErrorKind::InDoubtOtherServer, {doubt.server});
        return false;
    }
    // All of it, not the number alone: after a restart the number is someone else's.
    // Compared as bytes, written in hex: right whatever the session's SQL mode.
    auto quoted = [](const std::string &text) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string q = "x'";
        for (unsigned char c : text) {
            q += digits[c >> 4];
            q += digits[c & 15];
        }
        return q + "'";
    };
    const std::string id = std::to_string(sent.threadId);
    const std::string stillThere =
        "select count(*) from information_schema.processlist where id = " + id +
        " and user = " + quoted(sent.user) + " and host = " + quoted(sent.clientHost) +
        " and db <=> " + (sent.database.empty() ? std::string("null") : quoted(sent.database));
    const bool there = sideQuery(d, stillThere) != 0;
    if (!here.server.sameRun(sent.server)) {
        // Restarted since: the session went with the old run.
        if (!there)
            return true;
        why = Problem(ErrorKind::InDoubtServerUnidentified, {doubt.server});
        return false;
    }
    if (!there)
        return true;
    try {
        // Once the server has let the session go, nothing it was sent can still arrive
        // and commit; a session still running would change the rows after they were read.
        sideQuery(d, "kill connection " + id);
    } catch (const EDatabaseError &e) {
        if (e.serverCode() != NoSuchThread)
            throw;
    }
    for (int poll = 0; poll < Polls; ++poll) {
        if (sideQuery(d, stillThere) == 0)
            return true;
        throwIfInterrupted();
        std::this_thread::sleep_for(std::chrono::milliseconds(poll < 10 ? 20 : 100));
    }
    why = Problem(ErrorKind::InDoubtSessionNotEnded, {doubt.server});
    return false;
}

bool TSQLConnection::endInDoubtSession(const InDoubtCommit &doubt, Problem &why)
{
    try {
        {
            struct Probing {
                bool &flag;
                ~Probing() { flag = false; }
            } probing{m_probing = true};
            // The server that ran it, and only that one: another node's ids mean nothing.
            std::unique_ptr<Driver> d = openSession(doubt.serverIndex);
            if (!endOnItsServer(*d, doubt, why))
                return false;
        }
        // The rows are read on the connection's own session: it must reach the same data.
        open();
        if (!m_identity.server.sameData(doubt.session.server)) {
            why = Problem(ErrorKind::InDoubtOtherServer, {doubt.server});
            close();
            return false;
        }
        return true;
    } catch (const EDatabaseError &e) {
        why = Problem(ErrorKind::InDoubtServerUnreachable, {doubt.server, e.problem()});
    }
    return false;
}

void TSQLConnection::requireSession()
{
    // A transaction that lost its session must end before anything runs again: on a new
    // session its earlier statements would be missing.
    if (!isOpen() && inTransaction())
        throw EDatabaseError(Problem(ErrorKind::LostDuringTransaction));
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
    const std::string level = std::string(
        trimmed(paramOrEmpty(m_settings.params, m_settings.driverName + " TransIsolation")));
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
    // Captured before it goes out: a lost session clears what it was.
    InDoubtCommit sent{m_serverName, m_nextHost, m_identity};
    // Whatever the reply, the transaction is over: committed, refused, or (reply lost or
    // not understood) unknown to this side.
    const dbx::Status s = m_driver->connection->commit();
    m_transactionCount = 0;
    try {
        checkConnection(s);
    } catch (const EDatabaseError &e) {
        if (leavesCommitInDoubt(e.serverCode())) {
            // Nothing more goes over a session whose state is not known; the settle ends
            // it on the server.
            dropLostSession();
            throw ECommitInDoubt(e, std::move(sent));
        }
        throw;
    }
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
    raiseDriverError(status, messageOf(source).said);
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

std::int64_t TSQLConnection::executeKept(const std::string &sql,
                                         const std::vector<SqlParam> &params)
{
    requireSession();
    // Captured before it goes out, as for COMMIT: a lost session clears what it was.
    InDoubtCommit sent{m_serverName, m_nextHost, m_identity};
    try {
        return execute(sql, params);
    } catch (const EDatabaseError &e) {
        if (leavesCommitInDoubt(e.serverCode())) {
            dropLostSession(); // its state is not known: the settle ends it on the server
            throw ECommitInDoubt(e, std::move(sent));
        }
        throw;
    }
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

void TSQLConnection::raiseDriverError(dbx::Status status, const Problem &own)
{
    // A lock wait that ran out is named for what it means here; the server's own words
    // follow.
    auto named = [&own](Problem error) {
        if (own.serverCode != LockWaitTimeout)
            return error;
        const int code = error.serverCode;
        return Problem(ErrorKind::Lines, {Problem(ErrorKind::RecordLocked), std::move(error)},
                       code);
    };
    if (m_probing) // a side session's failure leaves the session and its messages alone
        throw EDatabaseError(named(driverError(status, own, Problem())));
    Problem error = named(driverError(status, own, m_lastError));
    if (driverErrorComposes(status, own))
        m_lastError = error;
    if (isSessionLost(own.serverCode))
        dropLostSession();
    throw EDatabaseError(std::move(error));
}
