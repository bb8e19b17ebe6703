/*
 * Loads the database driver module at run time and drives the server connection through the
 * objects it hands out. Opening goes from checked settings to the module, its entry function, a
 * driver, a connection that answers and finally metadata. The result is stored in m_driver only
 * when all of that succeeded, so a set m_driver is what "open" means. Statements then run as
 * command, cursor, rows, and starting a transaction or a statement opens the connection on demand.
 * Failed driver calls are turned into EDatabaseError with the message taken from the object that
 * failed.
 */
#include "data/SQLConnection.h"

#include "data/BusyIndicator.h"
#include "data/DriverError.h"
#include "data/Exceptions.h"
#include "data/HostList.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace
{

// Driver objects are given back through their own release(), never with delete, because the module
// created them.
struct Releaser {
    template <typename T> void operator()(T *object) const noexcept
    {
        if (object)
            object->release();
    }
};
template <typename T> using DriverPtr = std::unique_ptr<T, Releaser>;

std::string trimmed(std::string_view s)
{
    // The cast to unsigned keeps bytes from 0x80 up out of the blanks, so UTF-8 text at either end
    // survives; control characters such as tab and newline are cut.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

std::string executableDir()
{
    std::string path(4096, '\0');
    // readlink writes no terminating zero and cuts a long path silently. A result that fills the
    // whole buffer may therefore be incomplete and counts as a failure, for which the caller gets
    // an empty string.
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    // Cuts before the last slash: "/opt/app/bin/prog" gives "/opt/app/bin".
    return path.substr(0, path.rfind('/'));
}

// The module is never unloaded: driver objects and the client library it loaded live in
// it, and the program may open the connection again.
void *loadLibrary(const std::string &name)
{
    // Only a bare file name is looked for beside the program; a name with a slash is already a
    // path and goes straight to dlopen.
    if (name.find('/') == std::string::npos) {
        // The module installed with the program wins over one elsewhere on the search path.
        const std::string dir = executableDir();
        if (!dir.empty()) {
            const std::string beside = dir + "/" + name;
            if (access(beside.c_str(), F_OK) == 0)
                if (void *handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
                    return handle;
        }
    }
    // Also reached when the copy beside the program exists but cannot be loaded, so the system
    // search path is still tried. The result is null when that fails too.
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

/// What a driver object says about its last failed call.
struct DriverMessage {
    std::string text;
    std::int32_t number = 0;
};

// Must be called before the object is released or used again, since it asks about the last failed
// call. A null object gives an empty text and number 0.
template <typename Object> DriverMessage messageOf(Object *object)
{
    DriverMessage m;
    if (!object)
        return m;
    const char *text = nullptr;
    if (object->errorMessage(&text) == dbx::Ok && text)
        m.text = text;
    // Not every driver interface has errorNumber; for one without it this branch is not compiled
    // and the number stays 0.
    if constexpr (requires { object->errorNumber(&m.number); }) {
        if (object->errorNumber(&m.number) != dbx::Ok)
            m.number = 0;
    }
    return m;
}

std::string paramOrEmpty(const Params &params, std::string_view name)
{
    return params.value(name).value_or(std::string());
}

constexpr const char *NodeNotReadyMessage = "WSREP has not yet prepared node for application use";
// The same number that clusterRefused tests for, so a refusal found while connecting looks to the
// caller like one reported by the server for a statement.
constexpr int NodeNotReadyCode = 1047;

// False only for a cluster node that is not part of the majority; a server without a
// cluster and a probe that fails for another reason do not count as refusals here.
bool nodeReady(dbx::ISQLConnection *connection)
{
    static const std::string probe =
        "select @@wsrep_on, (select variable_value from information_schema.global_status "
        "where variable_name = 'wsrep_ready')";
    dbx::ISQLCommand *raw = nullptr;
    // Asks the connection directly instead of using newCommand(), which would call open() again:
    // m_driver is not set yet while servers are being tried.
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
    // With on "1" and ready "OFF" the node is refused; with on "0" the second value does not
    // matter. A null value was read as an empty string above.
    return on != "1" || ready == "ON";
}

} // namespace

struct TSQLConnection::Driver {
    // Released in reverse order: metadata, connection, driver.
    DriverPtr<dbx::ISQLDriver> driver;
    DriverPtr<dbx::ISQLConnection> connection;
    DriverPtr<dbx::ISQLMetaData> metaData;
    bool connected = false;

    // Runs when open() throws halfway as well as after close(). The body executes before the
    // members are destroyed, so the connection object is still alive for the disconnect, and
    // connected keeps a session that was never made from being ended.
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

// Runs before anything is loaded. The order of the tests decides which message the user reads when
// several settings are missing.
void TSQLConnection::checkSettings() const
{
    if (trimmed(m_settings.driverName).empty())
        throw EDatabaseError("Missing DriverName property");
    if (trimmed(m_settings.libraryName).empty() || trimmed(m_settings.vendorLib).empty())
        throw EDatabaseError(componentMessage(m_name, "DLL/Shared Library Name not Set"));
    // Without a database name the message depends on whether a connection name is set: if that is
    // blank too, it is the connection name that is reported.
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
    BusyScope busy;
    const Params &params = m_settings.params;

    const std::string libraryName = trimmed(m_settings.libraryName);
    void *library = loadLibrary(libraryName);
    if (!library)
        throw EDatabaseError("Unable to Load " + libraryName);
    const std::string entryName = trimmed(m_settings.getDriverFunc);
    auto entry = reinterpret_cast<dbx::GetDriverFunc>(dlsym(library, entryName.c_str()));
    if (!entry)
        throw EDatabaseError("Unable to Find Procedure " + entryName);

    // Everything handed out so far is released when a later step throws.
    auto d = std::make_unique<Driver>();
    const std::string errorFile = trimmed(paramOrEmpty(params, "ErrorResourceFile"));
    dbx::ISQLDriver *driver = nullptr;
    const dbx::Status loaded = entry(m_settings.vendorLib.c_str(), errorFile.c_str(), &driver);
    // Ownership is taken before the status is looked at, so an object handed out along with an
    // error is released as well. The connection and metadata below follow the same pattern.
    d->driver.reset(driver);
    if (loaded != dbx::Ok || !driver)
        throw EDatabaseError("Unable to Load " + m_settings.vendorLib);

    // The database name is trimmed, but user and password go to the server unchanged, because
    // blanks can be part of them.
    const std::string database = trimmed(paramOrEmpty(params, "Database"));
    const std::string user = paramOrEmpty(params, "User_Name");
    const std::string password = paramOrEmpty(params, "Password");
    std::vector<HostAddress> hosts;
    try {
        hosts = parseHostList(paramOrEmpty(params, "HostName"));
    } catch (const HostListError &e) {
        throw EDatabaseError(std::string("HostName: ") + e.what());
    }
    const std::optional<std::string> defaultPort = params.value("Port");
    m_hostCount = hosts.size();

    // Each server once, from the current one (the next after a lost session), wrapping
    // around; the last one's error is shown when none answers.
    dbx::ISQLConnection *connection = nullptr;
    dbx::Status s = dbx::Ok;
    // With three servers and m_nextHost 2 the order is 2, 0, 1. The remainder also keeps an index
    // left from a longer host list in range.
    const std::size_t first = m_nextHost % hosts.size();
    for (std::size_t k = 0; k < hosts.size(); ++k) {
        const std::size_t i = (first + k) % hosts.size();
        const bool last = k + 1 == hosts.size();
        // A fresh connection object per server, so no option of the previous one stays.
        d->connection.reset();
        connection = nullptr;
        s = d->driver->getConnection(&connection);
        d->connection.reset(connection);
        // Failing to get a connection object is the driver's fault, not the server's, so it ends
        // the search at once and the message comes from the driver object.
        if (s != dbx::Ok || !connection) {
            const DriverMessage m = messageOf(d->driver.get());
            raiseDriverError(s != dbx::Ok ? s : dbx::ErrInvalidHandle, m.text.c_str(), m.number);
        }
        connection->setOption(dbx::ConnectionOption::HostName, hosts[i].host.c_str());
        std::string port;
        // A port written with the host wins over the Port parameter; with neither, no port option
        // is set and the choice is left to the driver.
        if (hosts[i].port)
            port = std::to_string(*hosts[i].port);
        else if (defaultPort)
            port = trimmed(*defaultPort);
        if (!port.empty() &&
            (s = connection->setOption(dbx::ConnectionOption::Port, port.c_str())) != dbx::Ok)
            raiseConnectionError(s, connection);
        if ((s = connection->connect(database.c_str(), user.c_str(), password.c_str())) !=
            dbx::Ok) {
            // Errors of earlier servers are dropped. The connection is passed explicitly because
            // the one-argument form reads it from m_driver, which is still empty here.
            if (last)
                raiseConnectionError(s, connection);
            continue;
        }
        // Set as soon as the session exists, so that a throw in any later step makes the Driver
        // destructor disconnect it.
        d->connected = true;
        // Of several servers, a cluster node cut off from the majority answers but
        // refuses every statement: the next one is tried instead.
        if (hosts.size() > 1 && !nodeReady(connection)) {
            // The reset at the top of the loop only releases the object, so the session has to be
            // ended here, and the flag cleared to prevent a second disconnect.
            connection->disconnect();
            d->connected = false;
            if (last)
                throw EDatabaseError(NodeNotReadyMessage, NodeNotReadyCode);
            continue;
        }
        // Remembers the server that answered, so the next open() starts with it.
        m_nextHost = i;
        break;
    }

    dbx::ISQLMetaData *metaData = nullptr;
    s = connection->getMetaData(&metaData);
    d->metaData.reset(metaData);
    if (s != dbx::Ok || !metaData)
        raiseConnectionError(s != dbx::Ok ? s : dbx::ErrInvalidHandle, connection);
    auto check = [&](dbx::Status status) {
        if (status != dbx::Ok) {
            const DriverMessage m = messageOf(metaData);
            raiseDriverError(status, m.text.c_str(), m.number);
        }
    };
    if (const std::string schema = trimmed(user); !schema.empty())
        check(metaData->setSchemaName(schema.c_str()));
    const char *quote = nullptr;
    check(metaData->quoteChar(&quote));
    std::int32_t blobSize = -1;
    // Text that does not start with a number gives 0, not the -1 used when the parameter is
    // absent.
    if (auto text = params.value("BlobSize"))
        blobSize = static_cast<std::int32_t>(std::strtol(text->c_str(), nullptr, 10));
    metaData->setBlobSize(blobSize);
    bool transactions = false;
    check(metaData->supportsTransactions(&transactions));

    m_quote = quote ? quote : "";
    m_transactions = transactions;
    m_transactionCount = 0;
    // Last step on purpose: until here a throw leaves isOpen() false, and d cleans up what was
    // acquired.
    m_driver = std::move(d);
}

bool clusterRefused(int serverCode)
{
    // 1047: the node is not part of the majority; 1180: it lost the majority at COMMIT.
    return serverCode == 1047 || serverCode == 1180;
}

// Moves on after closing so that the next open() begins with another server: of three, index 2 is
// followed by 0. A single server is simply tried again.
void TSQLConnection::dropLostSession() noexcept
{
    close();
    if (m_hostCount > 1)
        m_nextHost = (m_nextHost + 1) % m_hostCount;
}

void TSQLConnection::close() noexcept
{
    if (m_driver) {
        m_driver->metaData.reset();
        if (m_driver->connected && m_driver->connection)
            m_driver->connection->disconnect();
        // Cleared so that the Driver destructor, which runs in the reset below, does not
        // disconnect a second time.
        m_driver->connected = false;
        m_driver.reset();
    }
    m_transactionCount = 0;
    m_quote.clear();
    m_transactions = false;
}

unsigned TSQLConnection::localeCode() const
{
    const auto text = m_settings.params.value("LocaleCode");
    if (!text)
        return 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text->c_str(), &end, 16);
    // The whole text must be hexadecimal: "0407" gives 0x407, while "04x" gives 0 because reading
    // stops before the end.
    return end && *end == '\0' ? static_cast<unsigned>(value) : 0;
}

std::int32_t TSQLConnection::isolationLevel() const
{
    // The parameter name starts with the driver name, for example "MySQL TransIsolation". A
    // missing or unknown value falls through to read committed.
    const std::string level =
        trimmed(paramOrEmpty(m_settings.params, m_settings.driverName + " TransIsolation"));
    if (sameName(level, "repeatableread"))
        return dbx::RepeatableRead;
    if (sameName(level, "dirtyread"))
        return dbx::DirtyRead;
    return dbx::ReadCommitted;
}

void TSQLConnection::beginTransaction()
{
    // Has to come first: m_transactions is learned from the driver during open() and is false
    // while closed.
    open();
    if (!m_transactions)
        return;
    if (dbx::Status s = m_driver->connection->beginTransaction(isolationLevel()))
        raiseConnectionError(s);
    // Repeated begins count up, but commit and rollback set the count to 0 instead of taking one
    // off, so there is no nesting.
    ++m_transactionCount;
}

void TSQLConnection::commit()
{
    if (!isOpen() || !m_transactions)
        return;
    // On failure the throw skips the reset below, so inTransaction() stays true and the caller can
    // still roll back.
    if (dbx::Status s = m_driver->connection->commit())
        raiseConnectionError(s);
    m_transactionCount = 0;
}

void TSQLConnection::rollback()
{
    if (!isOpen() || !m_transactions)
        return;
    // The server ends the transaction whatever the outcome of a failed rollback reports.
    m_transactionCount = 0;
    if (dbx::Status s = m_driver->connection->rollback())
        raiseConnectionError(s);
}

void TSQLConnection::rollbackNoThrow() noexcept
{
    try {
        rollback();
    } catch (...) {
    }
}

// The caller owns the returned command and must release it; execute() and query() wrap it in a
// DriverPtr at once.
dbx::ISQLCommand *TSQLConnection::newCommand()
{
    open();
    dbx::ISQLCommand *command = nullptr;
    const dbx::Status s = m_driver->connection->getCommand(&command);
    if (s != dbx::Ok || !command) {
        if (command)
            command->release();
        raiseConnectionError(s != dbx::Ok ? s : dbx::ErrInvalidHandle);
    }
    return command;
}

std::int64_t TSQLConnection::execute(const std::string &sql, const std::vector<SqlParam> &params)
{
    // Called before the connection is opened, so the observer also sees statements that fail
    // afterwards.
    if (m_observer)
        m_observer(sql, params);
    DriverPtr<dbx::ISQLCommand> command(newCommand());
    auto check = [&](dbx::Status status) {
        if (status != dbx::Ok) {
            const DriverMessage m = messageOf(command.get());
            raiseDriverError(status, m.text.c_str(), m.number);
        }
    };
    check(command->prepare(sql.data(), sql.size(), static_cast<std::uint32_t>(params.size())));
    for (std::size_t i = 0; i < params.size(); ++i) {
        const SqlParam &p = params[i];
        // The driver counts parameters from 1, so params[0] is bound at position 1.
        const auto position = static_cast<std::uint32_t>(i + 1);
        switch (p.kind) {
        case SqlParam::Kind::Null:
            check(command->setParameter(position, dbx::ParamType::Null, nullptr, 0));
            break;
        case SqlParam::Kind::Text:
            check(command->setParameter(position, dbx::ParamType::Text, p.text.data(),
                                        p.text.size()));
            break;
        case SqlParam::Kind::Int32:
            // Hands over the address of the value inside params, which outlives the execute call
            // below.
            check(command->setParameter(position, dbx::ParamType::Int32, &p.value, sizeof p.value));
            break;
        }
    }
    dbx::ISQLCursor *rows = nullptr;
    const dbx::Status s = command->execute(&rows);
    // Takes over a possible result set before the status is checked, so it is released even when
    // the check throws.
    DriverPtr<dbx::ISQLCursor> cursor(rows);
    check(s);
    cursor.reset();
    std::int64_t affected = 0;
    check(command->rowsAffected(&affected));
    return affected;
}

void TSQLConnection::query(const std::string &sql, RowSink &sink)
{
    if (m_observer)
        m_observer(sql, {});
    DriverPtr<dbx::ISQLCommand> command(newCommand());
    auto checkCommand = [&](dbx::Status status) {
        if (status != dbx::Ok) {
            const DriverMessage m = messageOf(command.get());
            raiseDriverError(status, m.text.c_str(), m.number);
        }
    };
    checkCommand(command->prepare(sql.data(), sql.size(), 0));
    dbx::ISQLCursor *rows = nullptr;
    const dbx::Status s = command->execute(&rows);
    // Declared after the command, so released before it on every way out.
    DriverPtr<dbx::ISQLCursor> cursor(rows);
    checkCommand(s);
    // Once rows are being read, errors are kept by the cursor, so the message is taken from there
    // and not from the command.
    auto checkCursor = [&](dbx::Status status) {
        if (status != dbx::Ok) {
            const DriverMessage m = messageOf(cursor.get());
            raiseDriverError(status, m.text.c_str(), m.number);
        }
    };

    std::vector<dbx::ColumnInfo> columns;
    if (cursor) {
        std::uint32_t count = 0;
        checkCursor(cursor->columnCount(&count));
        columns.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            checkCursor(cursor->columnInfo(i, &columns[i]));
    }
    // Called with an empty list when the statement produced no result set, so the sink gets this
    // call even if no row follows.
    sink.columns(columns);
    if (!cursor)
        return;
    for (;;) {
        const char *const *values = nullptr;
        const unsigned long *lengths = nullptr;
        const dbx::Status next = cursor->next(&values, &lengths);
        // The end of the rows arrives as a status of its own and must be tested before
        // checkCursor, which would throw for it.
        if (next == dbx::ErrEof)
            break;
        checkCursor(next);
        sink.row(values, lengths);
    }
}

void TSQLConnection::raiseConnectionError(dbx::Status status, dbx::ISQLConnection *connection)
{
    const DriverMessage m = messageOf(connection);
    raiseDriverError(status, m.text.c_str(), m.number);
}

void TSQLConnection::raiseConnectionError(dbx::Status status)
{
    // While closed there is no connection to ask, and the text is then made from the status alone.
    raiseConnectionError(status, m_driver ? m_driver->connection.get() : nullptr);
}

void TSQLConnection::raiseDriverError(dbx::Status status, const char *ownMessage, int serverCode)
{
    const std::string own = ownMessage ? ownMessage : "";
    std::string text = driverErrorText(status, own, m_lastMessage);
    // Only a text that driverErrorComposes accepts is remembered; it is passed to driverErrorText
    // for the next error. The copy has to be made before the text is moved into the exception.
    if (driverErrorComposes(status, own))
        m_lastMessage = text;
    throw EDatabaseError(std::move(text), serverCode);
}
