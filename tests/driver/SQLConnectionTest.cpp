// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/SQLConnection.h"

#include "session/BusyIndicator.h"
#include "session/Exceptions.h"
#include "tests/common/TestServer.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <mysql.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>

namespace
{

// Drives TSQLConnection through failed and good opens, statements, transactions, isolation levels
// and streamed queries. A typical case builds a TestDatabase, copies its settings into the
// connection and alters them. The parameterized suites keep one change or statement per table
// entry and share a single test body. Data written through the connection is mostly read back with
// users() on the test database, which does not go through the connection under test, and rows it
// streams are gathered in a CollectingSink.
const char *const Secret = "Zq7-secret;pw'9";
// Leading part of the message when the connect itself fails; the client's or server's own text
// follows. Messages are compared whole, so the CR LF counts too.
const char *const ConnectFailed =
    "dbExpress Error: [0x0015]: Connection failed\r\nSQL Server Error: ";

// Turns a case name into the tail of its database name, so "EmptyDriverName" gives
// "drv_open_emptydrivername" and each case works in a database of its own.
std::string lowerName(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

/// A port on 127.0.0.1 that nothing listens on (bound, then let go).
int closedPort()
{
    // Picked once per process: the settings and the expected message are built in separate calls
    // and must speak of the same port.
    static const int port = [] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port makes bind choose a free one.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        // Reads back the port the kernel chose; it has to happen before the close, while the
        // socket still holds its address.
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        close(fd);
        return static_cast<int>(ntohs(a.sin_port));
    }();
    return port;
}

/// What the client library itself says when it cannot reach that port.
// The client library's own words for it, connecting step by step as the driver does (its
// blocking connect names another errno).
std::string clientMessageForClosedPort()
{
    MYSQL *m = mysql_init(nullptr);
    // The start and cont calls work only on a handle that has this option, so it must be set
    // before the connect starts.
    mysql_options(m, MYSQL_OPT_NONBLOCK, nullptr);
    MYSQL *connected = nullptr;
    // Returns 0 once the connect has finished, well or badly, and otherwise the set of events to
    // wait for.
    int waitFor = mysql_real_connect_start(&connected, m, "127.0.0.1", "root", "", nullptr,
                                           static_cast<unsigned>(closedPort()), nullptr, 0);
    while (waitFor) {
        // Waits for either direction instead of translating the library's wait flags into poll
        // flags, with at most five seconds for each step.
        pollfd p{mysql_get_socket(m), static_cast<short>(POLLIN | POLLOUT), 0};
        poll(&p, 1, 5000);
        // Reports the awaited events as having happened. The timeout bit is masked out, as passing
        // it back would tell the library that the wait had expired.
        waitFor = mysql_real_connect_cont(&connected, m, waitFor & ~MYSQL_WAIT_TIMEOUT);
    }
    // The text is copied before mysql_close frees the handle that owns it. An unexpected success
    // gives an empty string, which makes the caller's comparison fail.
    std::string text = connected ? std::string() : mysql_error(m);
    mysql_close(m);
    return text;
}

// Returns the message of the EDatabaseError that the action raises. The fixed text for no error
// lets a missing exception show up as a failed comparison; exceptions of other types pass through.
std::string messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EDatabaseError &e) {
        return e.message();
    }
    return "(no error)";
}

// ---- Opening: every failure with its message ------------------------------------------

struct OpenFailure {
    // Serves both as the suffix of the test name and in the database name, so it must be unique in
    // the table and hold only characters that GoogleTest accepts in names.
    const char *name;
    // Applied to good settings just before the open. Being a plain function pointer, it takes only
    // lambdas without captures.
    void (*change)(ConnectionSettings &);
    // A function rather than a string, since some texts must be fetched from the client library
    // when the test runs.
    std::string (*expected)();
    // The default 0 is checked as well: a failure found before any server has answered must not
    // carry a server error number.
    int serverCode = 0; // -1: the client's own number, not checked
};

// GoogleTest prints the parameter with this when it lists or reports a case; without it the struct
// would appear as raw bytes.
std::ostream &operator<<(std::ostream &os, const OpenFailure &c)
{
    return os << c.name;
}

class OpenFailureTest : public ::testing::TestWithParam<OpenFailure>
{
};

// Breaks good settings in one way, expects the exact message and a closed connection, then
// restores the settings and opens the same object, so a failed attempt may leave nothing behind
// that hinders the next.
TEST_P(OpenFailureTest, RaisesItsMessageAndStaysClosed)
{
    const OpenFailure &c = GetParam();
    TestDatabase db("drv_open_" + lowerName(c.name));
    TSQLConnection connection;
    connection.settings() = db.settings();
    // Set before the change, so that each failure happens with a recognizable password in the
    // settings, unless the case replaces it.
    connection.settings().params.set("Password", Secret);
    c.change(connection.settings());

    try {
        connection.open();
        FAIL() << "open succeeded";
    } catch (const EDatabaseError &e) {
        // The catch would also accept a derived exception, so the reported class name is checked
        // separately.
        EXPECT_STREQ(e.className(), "EDatabaseError");
        EXPECT_EQ(e.message(), c.expected());
        if (c.serverCode >= 0) {
            EXPECT_EQ(e.serverCode(), c.serverCode);
        }
        // A message may end up on screen or in a log, so neither password used in these cases may
        // appear in it.
        EXPECT_EQ(e.message().find(Secret), std::string::npos);
        EXPECT_EQ(e.message().find("wrong-pw-4471"), std::string::npos);
    }
    EXPECT_FALSE(connection.isOpen());

    // A later open starts again from the settings.
    connection.settings() = db.settings();
    connection.open();
    EXPECT_TRUE(connection.isOpen());
    // A count of one inserted row shows that the session really works, beyond isOpen() being true.
    EXPECT_EQ(connection.execute("insert into users (name) values ('ok')"), 1);
}

// The entries run from settings refused up front, through libraries that do not load, to servers
// that refuse or do not answer. Entries with several faults at once fix which check comes first.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    ::testing::Values(
        OpenFailure{"EmptyDriverName", [](ConnectionSettings &s) { s.driverName = ""; },
                    [] { return std::string("Missing DriverName property"); }},
        OpenFailure{"DriverNameCheckedFirst",
                    [](ConnectionSettings &s) {
                        // Three faults together: the expected message is the one about the driver
                        // name, so that check has to precede those for the library and the
                        // database.
                        s.driverName = "";
                        s.libraryName = "";
                        s.params.remove("Database");
                    },
                    [] { return std::string("Missing DriverName property"); }},
        OpenFailure{
            "EmptyLibraryName", [](ConnectionSettings &s) { s.libraryName = ""; },
            [] { return std::string("InternalConnection: DLL/Shared Library Name not Set"); }},
        OpenFailure{
            "BlankLibraryName", [](ConnectionSettings &s) { s.libraryName = "  "; },
            [] { return std::string("InternalConnection: DLL/Shared Library Name not Set"); }},
        OpenFailure{
            "EmptyVendorLib", [](ConnectionSettings &s) { s.vendorLib = ""; },
            [] { return std::string("InternalConnection: DLL/Shared Library Name not Set"); }},
        OpenFailure{
            "LibraryCheckedBeforeDatabase",
            [](ConnectionSettings &s) {
                // With both the client library and the database empty, the library must be the one
                // reported.
                s.vendorLib = "";
                s.params.set("Database", "");
            },
            [] { return std::string("InternalConnection: DLL/Shared Library Name not Set"); }},
        OpenFailure{"EmptyDatabase", [](ConnectionSettings &s) { s.params.set("Database", ""); },
                    [] { return std::string("Missing Database property"); }},
        OpenFailure{"BlankDatabase", [](ConnectionSettings &s) { s.params.set("Database", "   "); },
                    [] { return std::string("Missing Database property"); }},
        OpenFailure{"MissingDatabaseWithoutConnectionName",
                    [](ConnectionSettings &s) {
                        // An absent Database line differs from an empty one: with no connection
                        // name either, the message is about the connection name and not the
                        // Database property.
                        s.params.remove("Database");
                        s.connectionName = "";
                    },
                    [] { return std::string("Connection name missing"); }},
        OpenFailure{"DriverLibraryMissing",
                    [](ConnectionSettings &s) { s.libraryName = " libnosuchdriver.so "; },
                    [] { return std::string("Unable to Load libnosuchdriver.so"); }},
        OpenFailure{"EntryFunctionMissing",
                    [](ConnectionSettings &s) { s.getDriverFunc = "getSQLDriverNONE"; },
                    [] { return std::string("Unable to Find Procedure getSQLDriverNONE"); }},
        OpenFailure{"ClientLibraryMissing",
                    [](ConnectionSettings &s) { s.vendorLib = "libnosuchclient.so.3"; },
                    [] { return std::string("Unable to Load libnosuchclient.so.3"); }},
        OpenFailure{"ClientLibraryWithoutClientFunctions",
                    [](ConnectionSettings &s) { s.vendorLib = "libm.so.6"; },
                    [] { return std::string("Unable to Load libm.so.6"); }},
        OpenFailure{
            "ServerNotListening",
            [](ConnectionSettings &s) { s.params.set("Port", std::to_string(closedPort())); },
            [] { return ConnectFailed + clientMessageForClosedPort(); }, -1},
        OpenFailure{
            "LoginRefused",
            [](ConnectionSettings &s) { s.params.set("Password", "wrong-pw-4471"); },
            [] {
                // The server writes "using password: YES" because a non-empty password was sent;
                // the comparison is exact, so user and host must match the test login too.
                return ConnectFailed +
                       std::string(
                           "Access denied for user 'root'@'127.0.0.1' (using password: YES)");
            },
            1045},
        OpenFailure{
            "UnknownDatabase",
            [](ConnectionSettings &s) {
                // The login must succeed for the server to get as far as the database name; with
                // the password set by the test body, the refusal would be 1045 instead of 1049.
                s.params.set("Password", "");
                s.params.set("Database", "drv_no_such_database");
            },
            [] { return ConnectFailed + std::string("Unknown database 'drv_no_such_database'"); },
            1049},
        OpenFailure{"HostListWithEmptyEntry",
                    [](ConnectionSettings &s) { s.params.set("HostName", "127.0.0.1,,db3"); },
                    [] { return std::string("HostName: server 2 of the list is empty"); }},
        OpenFailure{"NoServerOfTheListAnswers",
                    [](ConnectionSettings &s) {
                        // Both entries lead to the closed port, so the whole list is used up. The
                        // expected text is the same as for a single server that does not answer.
                        const std::string closed = "127.0.0.1:" + std::to_string(closedPort());
                        s.params.set("HostName", closed + "," + closed);
                    },
                    [] { return ConnectFailed + clientMessageForClosedPort(); }, -1},
        OpenFailure{"InvalidPort", [](ConnectionSettings &s) { s.params.set("Port", "33o6"); },
                    [] {
                        // The value is quoted as it was entered, under a different error code from
                        // the connect failures, which is why ConnectFailed is not used here.
                        return std::string("dbExpress Error: [0x0007]: Invalid parameter\r\n"
                                           "SQL Server Error: Invalid port: 33o6");
                    }}),
    [](const auto &info) { return std::string(info.param.name); });

// Counts begin and end calls over two failing opens: one refused for its settings, which must show
// nothing, and one that fails while loading the driver, which must show the indicator once and
// take it down again.
TEST(SQLConnectionOpen, ShowsTheHourglassOnlyAroundLoadingAndConnecting)
{
    struct Counting : BusyIndicator {
        int begun = 0, ended = 0;
        void begin() override { ++begun; }
        void end() override { ++ended; }
    } busy;
    BusyIndicator::install(&busy);
    TSQLConnection connection;
    connection.settings().driverName = "";
    EXPECT_THROW(connection.open(), EDatabaseError);
    // A missing driver name is found before there is anything slow to do, so the indicator has not
    // started.
    EXPECT_EQ(busy.begun, 0);
    connection.settings().driverName = "MySQL";
    connection.settings().libraryName = "libnosuchdriver.so";
    EXPECT_THROW(connection.open(), EDatabaseError);
    EXPECT_EQ(busy.begun, 1);
    // The load failed with an exception, and the indicator must still have been ended, or the
    // hourglass would stay on.
    EXPECT_EQ(busy.ended, 1);
    // The indicator is a local object, so it has to be uninstalled before the test returns, or
    // later opens would call into a dead one.
    BusyIndicator::install(nullptr);
}

// ---- Opening with good settings ----------------------------------------------------------

struct LoginCase {
    // Used for the test name and the database name, under the same limits as in OpenFailure.
    const char *name;
    void (*change)(ConnectionSettings &);
};

std::ostream &operator<<(std::ostream &os, const LoginCase &c)
{
    return os << c.name;
}

class GoodOpenTest : public ::testing::TestWithParam<LoginCase>
{
};

// Each variant of the settings must reach the same database as the same user, whatever its
// spelling. Afterwards the open and close calls are repeated to show that they can be called in
// any state.
TEST_P(GoodOpenTest, ConnectsAndLearnsTheDriver)
{
    TestDatabase db("drv_good_" + lowerName(GetParam().name));
    TSQLConnection connection;
    connection.settings() = db.settings();
    GetParam().change(connection.settings());
    connection.open();
    ASSERT_TRUE(connection.isOpen());
    EXPECT_EQ(connection.quoteChar(), "`");
    EXPECT_TRUE(connection.supportsTransactions());
    CollectingSink sink;
    connection.query("select database(), current_user()", sink);
    // Asserted rather than expected, since the next lines index into the first row.
    ASSERT_EQ(sink.rows.size(), 1u);
    // The server's own answer proves that the setting was understood; with NamesWithBlanks, for
    // instance, the blanks around the name must be gone.
    EXPECT_EQ(sink.rows[0][0], db.name());
    EXPECT_EQ(sink.rows[0][1], "root@127.0.0.1");

    connection.open(); // already open: nothing
    EXPECT_TRUE(connection.isOpen());
    connection.close();
    EXPECT_FALSE(connection.isOpen());
    // Closing a closed connection must do nothing and must not stop the next open.
    connection.close();
    connection.open(); // the module stayed loaded; a new session
    EXPECT_TRUE(connection.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoodOpenTest,
    ::testing::Values(
        LoginCase{"Defaults", [](ConnectionSettings &) {}},
        LoginCase{"ParameterNamesInOtherCase",
                  [](ConnectionSettings &s) {
                      // Rebuilds the list from scratch, because setting a differently cased name
                      // in the existing one could just change the old line. Names not mentioned
                      // here are kept as they are.
                      Params p;
                      for (const auto &[name, value] : s.params.lines())
                          p.set(name == "User_Name"  ? "USER_NAME"
                                : name == "Database" ? "database"
                                : name == "HostName" ? "hostname"
                                : name == "Password" ? "PassWord"
                                                     : name,
                                value);
                      s.params = p;
                  }},
        LoginCase{"PasswordLineMissing",
                  [](ConnectionSettings &s) { s.params.remove("Password"); }},
        LoginCase{"DriverNameLineRemoved",
                  [](ConnectionSettings &s) { s.params.remove("DriverName"); }},
        LoginCase{"NamesWithBlanks",
                  [](ConnectionSettings &s) {
                      s.libraryName = " " + s.libraryName + " ";
                      s.getDriverFunc = " getSQLDriverMYSQL\t";
                      // Dereferences the value, so the test settings must have a Database line.
                      s.params.set("Database", " " + *s.params.value("Database") + " ");
                  }},
        LoginCase{"ModuleFoundBesideTheProgram",
                  [](ConnectionSettings &s) { s.libraryName = "libdbexpmysql.so"; }},
        // The entry without a port takes the Port line.
        LoginCase{"FirstServerOfTheListDown",
                  [](ConnectionSettings &s) {
                      // The first entry refuses the connection and the open must go on to the
                      // second, whose leading blank has to be ignored.
                      s.params.set("HostName",
                                   "127.0.0.1:" + std::to_string(closedPort()) + ", 127.0.0.1");
                  }},
        LoginCase{"PortInTheHostName",
                  [](ConnectionSettings &s) {
                      // With the Port line gone, the right port can come only from the host entry.
                      s.params.remove("Port");
                      s.params.set("HostName", "127.0.0.1:" + std::to_string(TestDatabase::port()));
                  }}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Statements ------------------------------------------------------------------------

class ConnectionTest : public ::testing::Test
{
  protected:
    explicit ConnectionTest() = default;
    // Creates the database and hands its settings over, but does not open the connection: the
    // first statement or beginTransaction() does that. Must be called before db(), which
    // dereferences the pointer.
    void open(const std::string &dbName)
    {
        m_db = std::make_unique<TestDatabase>(dbName);
        m_connection.settings() = m_db->settings();
    }
    TestDatabase &db() { return *m_db; }
    TSQLConnection &connection() { return m_connection; }

  private:
    // Declared before the connection so that it is destroyed after it: the session is gone by the
    // time the database object is cleaned up.
    std::unique_ptr<TestDatabase> m_db;
    TSQLConnection m_connection;
};

// Sends awkward values as parameters and reads them back in two ways, through the test database
// and through the connection, so that an error made when writing cannot be hidden by the same
// error when reading.
TEST_F(ConnectionTest, ParametersStoreEveryByteExactly)
{
    open("drv_params_exact");
    // Both quote characters, a backslash, a semicolon and the LIKE wildcards; any of them would
    // show if the text were pasted or escaped wrongly.
    const std::string name = "a'b\"c\\d;e%_";
    // A four-byte UTF-8 character followed by text that would end a quoted value and start another
    // statement if it were not kept as data.
    const std::string password = "\xF0\x9F\x98\x80'); drop--\\";
    const char *insert =
        "insert into users (name, password, number, languages, control) values (?, ?, ?, ?, ?)";
    EXPECT_EQ(connection().execute(insert, {SqlParam::ofText(name), SqlParam::ofText(password),
                                            SqlParam::null(), SqlParam::ofInt(INT32_MIN),
                                            SqlParam::ofInt(INT32_MAX)}),
              1);
    // The empty string has to stay distinct from NULL, which the first row stores in another
    // column.
    EXPECT_EQ(connection().execute(insert,
                                   {SqlParam::ofText("x"), SqlParam::ofText(""),
                                    SqlParam::ofText("\\'"), SqlParam::ofInt(0), SqlParam::null()}),
              1);

    // Integers are compared as the text the server gives for them, and nullopt stands for NULL.
    const std::vector<ServerRow> expected{
        {name, password, std::nullopt, "-2147483648", "2147483647"},
        {"x", "", "\\'", "0", std::nullopt}};
    EXPECT_EQ(db().users(), expected);

    CollectingSink sink;
    connection().query("select name, password, number, languages, control from users", sink);
    ASSERT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(sink.rows, expected);
}

// The observer must be told of a statement before it runs, so the rejected insert appears in the
// list as well. It is called for execute() and query() alike.
TEST_F(ConnectionTest, ObserverSeesEveryStatementFirst)
{
    open("drv_observer");
    std::vector<std::string> seen;
    std::vector<std::size_t> paramCounts;
    // The lambda refers to local vectors while the connection belongs to the fixture, so no
    // statement may run on it after the test body has ended.
    connection().setStatementObserver(
        [&](const std::string &sql, const std::vector<SqlParam> &params) {
            seen.push_back(sql);
            paramCounts.push_back(params.size());
            if (params.size() == 1) {
                EXPECT_EQ(params[0].text, "n1");
            }
        });
    connection().execute("insert into users (name) values (?)", {SqlParam::ofText("n1")});
    CollectingSink sink;
    connection().query("select name from users", sink);
    EXPECT_THROW(connection().execute("insert into nosuch values (1)"), EDatabaseError);
    EXPECT_EQ(seen, (std::vector<std::string>{"insert into users (name) values (?)",
                                              "select name from users",
                                              "insert into nosuch values (1)"}));
    // Only the first statement has a parameter; the other two must still report an empty list.
    EXPECT_EQ(paramCounts, (std::vector<std::size_t>{1, 0, 0}));
}

TEST_F(ConnectionTest, ExecuteOpensAClosedConnection)
{
    open("drv_exec_opens");
    // The fixture's open() has only set the settings, so the insert below has to open the session
    // itself.
    ASSERT_FALSE(connection().isOpen());
    EXPECT_EQ(connection().execute("insert into users (name) values (?)", {SqlParam::ofText("a")}),
              1);
    EXPECT_TRUE(connection().isOpen());
}

TEST_F(ConnectionTest, RejectedStatementCarriesTheServerText)
{
    open("drv_rejected");
    try {
        connection().execute("update nosuch set a = ? where b = ?",
                             {SqlParam::ofInt(1), SqlParam::null()});
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        // A rejected statement carries just the server part, without the dbExpress line that
        // precedes it when a connect fails.
        EXPECT_EQ(e.message(),
                  "SQL Server Error: Table '" + db().name() + ".nosuch' doesn't exist");
        EXPECT_EQ(e.serverCode(), 1146);
    }
    // rfind with position 0 tests whether the message starts with this text; the rest of the
    // server's sentence is left open, as it quotes the statement and may vary.
    EXPECT_EQ(messageOf([&] {
                  connection().execute("selec 1");
              }).rfind("SQL Server Error: You have an error in your SQL syntax", 0),
              0u);
    // The connection goes on after a rejected statement.
    EXPECT_EQ(connection().execute("insert into users (name) values ('a')"), 1);
}

struct AffectedCase {
    const char *name;
    const char *sql;
    // One value for each question mark, in order; an empty list runs the statement without
    // parameters.
    std::vector<SqlParam> params;
    std::int64_t expected;
};

std::ostream &operator<<(std::ostream &os, const AffectedCase &c)
{
    return os << c.name;
}

class AffectedRowsTest : public ::testing::TestWithParam<AffectedCase>
{
};

// MySQL by default counts the rows an update really changed, whereas execute() must return the
// rows that its condition matched. Setting ann's number to "1" when it is "1" already changes 0
// rows but matches 1, and 1 is expected.
TEST_P(AffectedRowsTest, CountsMatchedRows)
{
    TestDatabase db("drv_rows_" + lowerName(GetParam().name));
    // Values go in as name, password, number, languages, control. The cases rely on these three
    // rows: ann and bob share a password and have languages 1, while only cy has control 1.
    db.insertUser({"ann", "pw", "1", "1", "0"});
    db.insertUser({"bob", "pw", "2", "1", "0"});
    db.insertUser({"cy", "other", "3", "0", "1"});
    TSQLConnection connection;
    connection.settings() = db.settings();
    EXPECT_EQ(connection.execute(GetParam().sql, GetParam().params), GetParam().expected);
}

// UpdateSameValuesInTwoRows sets languages to 1 for password "pw": ann and bob both hold 1
// already, so nothing changes, yet 2 is expected. UpdateSameValuesWithoutParameters checks the
// same rule for a statement without parameters.
INSTANTIATE_TEST_SUITE_P(
    Cases, AffectedRowsTest,
    ::testing::Values(AffectedCase{"UpdateToTheSameValues",
                                   "update users set number = ? where name = ?",
                                   {SqlParam::ofText("1"), SqlParam::ofText("ann")},
                                   1},
                      AffectedCase{"UpdateToNewValues",
                                   "update users set number = ? where name = ?",
                                   {SqlParam::ofText("9"), SqlParam::ofText("ann")},
                                   1},
                      AffectedCase{"UpdateSameValuesInTwoRows",
                                   "update users set languages = ? where password = ?",
                                   {SqlParam::ofInt(1), SqlParam::ofText("pw")},
                                   2},
                      AffectedCase{"UpdateMatchingNothing",
                                   "update users set number = ? where name = ?",
                                   {SqlParam::ofText("1"), SqlParam::ofText("nobody")},
                                   0},
                      AffectedCase{"UpdateSameValuesWithoutParameters",
                                   "update users set number = '3' where name = 'cy'",
                                   {},
                                   1},
                      AffectedCase{"Delete",
                                   "delete from users where name = ? and control = ?",
                                   {SqlParam::ofText("cy"), SqlParam::ofInt(1)},
                                   1},
                      AffectedCase{"Insert",
                                   "insert into users values (?, ?, ?, ?, ?)",
                                   {SqlParam::ofText("dee"), SqlParam::null(), SqlParam::null(),
                                    SqlParam::ofInt(0), SqlParam::ofInt(0)},
                                   1}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Transactions ----------------------------------------------------------------------

TEST_F(ConnectionTest, RollbackUndoesAndCommitKeeps)
{
    open("drv_transactions");
    connection().beginTransaction(); // opens the closed connection first
    EXPECT_TRUE(connection().isOpen());
    EXPECT_TRUE(connection().inTransaction());
    connection().execute("insert into users (name) values (?)", {SqlParam::ofText("undone")});
    connection().rollback();
    EXPECT_FALSE(connection().inTransaction());
    // Looked up outside the connection, so it shows what the server kept and not what the session
    // believes.
    EXPECT_TRUE(db().users().empty());

    connection().beginTransaction();
    connection().execute("insert into users (name) values (?)", {SqlParam::ofText("kept")});
    // The insert has run but is not committed; seeing it here would mean that the statement had
    // not been part of the transaction.
    EXPECT_TRUE(db().users().empty()) << "visible before commit";
    connection().commit();
    EXPECT_FALSE(connection().inTransaction());
    ASSERT_EQ(db().users().size(), 1u);
    EXPECT_EQ(db().users()[0][0], "kept");

    connection().beginTransaction();
    connection().close(); // ends the session: the server rolls back
    // No commit or rollback was called, so close() itself must clear the transaction state.
    EXPECT_FALSE(connection().inTransaction());
}

struct IsolationCase {
    const char *name;
    // Value of the setting that chooses the level, given in the spelling under test.
    const char *param; // nullptr: no TransIsolation line
    // Rows seen while another session's insert is uncommitted, then after it commits.
    std::size_t whileUncommitted, afterCommit;
};

std::ostream &operator<<(std::ostream &os, const IsolationCase &c)
{
    return os << c.name;
}

class IsolationTest : public ::testing::TestWithParam<IsolationCase>
{
};

// A reader with a transaction open counts rows before and after a second session commits one
// insert. The two counts tell the levels apart: 0 then 1 for read committed, 0 then 0 for
// repeatable read, 1 then 1 for dirty read.
TEST_P(IsolationTest, TransactionRunsAtTheChosenLevel)
{
    TestDatabase db("drv_iso_" + lowerName(GetParam().name));
    TSQLConnection reader, writer;
    reader.settings() = db.settings();
    writer.settings() = db.settings();
    if (GetParam().param)
        reader.settings().params.set("MySQL TransIsolation", GetParam().param);
    auto count = [&] {
        CollectingSink sink;
        reader.query("select name from users", sink);
        return sink.rows.size();
    };

    reader.beginTransaction();
    writer.beginTransaction();
    writer.execute("insert into users (name) values ('t')");
    // This first read also fixes the reader's snapshot under repeatable read, and must therefore
    // come before the writer's commit; otherwise the next count would be 1 at that level too.
    EXPECT_EQ(count(), GetParam().whileUncommitted);
    writer.commit();
    EXPECT_EQ(count(), GetParam().afterCommit);
    reader.rollback();
    // Ending the transaction drops any snapshot, so the committed row is visible whatever level
    // was chosen.
    EXPECT_EQ(count(), 1u) << "outside the transaction";
}

// "dirtyread" checks that case does not matter in the value, and "serializable" that an
// unrecognized one falls back to read committed instead of failing.
INSTANTIATE_TEST_SUITE_P(Cases, IsolationTest,
                         ::testing::Values(IsolationCase{"ReadCommittedByDefault", nullptr, 0, 1},
                                           IsolationCase{"RepeatableRead", "RepeatableRead", 0, 0},
                                           IsolationCase{"DirtyRead", "dirtyread", 1, 1},
                                           IsolationCase{"UnknownIsReadCommitted", "serializable",
                                                         0, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Queries ----------------------------------------------------------------------------

TEST_F(ConnectionTest, QueryStreamsColumnsThenRows)
{
    open("drv_query");
    db().insertUser({"ann", "secret", "12", "1", "0"});
    // Holds a name of three UTF-8 bytes, NULL and an empty string side by side, so lengths and
    // NULL must be passed on separately for each value.
    db().insertUser({"\xE6\x9D\x8E", std::nullopt, "", "0", std::nullopt});
    CollectingSink sink;
    connection().query("select name, password, number, languages, control from users", sink);
    // Order, type and size are compared as well as the names; integer columns report size 0.
    const std::vector<TestColumn> columns{{"name", dbx::ColumnType::String, 12},
                                          {"password", dbx::ColumnType::String, 30},
                                          {"number", dbx::ColumnType::String, 30},
                                          {"languages", dbx::ColumnType::Integer, 0},
                                          {"control", dbx::ColumnType::Integer, 0}};
    EXPECT_EQ(sink.columnList, columns);
    const std::vector<ServerRow> rows{{"ann", "secret", "12", "1", "0"},
                                      {"\xE6\x9D\x8E", std::nullopt, "", "0", std::nullopt}};
    EXPECT_EQ(sink.rows, rows);
}

TEST_F(ConnectionTest, QueryReleasesTheCursorWhenTheSinkThrows)
{
    open("drv_query_throw");
    // Enough rows that many are still unread when the sink throws at the start of the result.
    for (int i = 0; i < 50; ++i)
        db().insertUser({"u" + std::to_string(i), "p", "n", "1", "1"});
    CollectingSink refuseColumns;
    // Throws from columns(), before any row has been delivered.
    refuseColumns.throwOnColumns = true;
    EXPECT_THROW(connection().query("select * from users", refuseColumns), std::runtime_error);
    CollectingSink refuseRow;
    // The sink compares this with the number of rows it already holds, so it keeps the first row
    // and refuses the second, in the middle of the result.
    refuseRow.throwAtRow = 1;
    EXPECT_THROW(connection().query("select * from users", refuseRow), std::runtime_error);
    // Had a cursor been left with rows on the wire, the server would be out of sync here.
    EXPECT_EQ(connection().execute("delete from users where name = ?", {SqlParam::ofText("u7")}),
              1);
    CollectingSink all;
    connection().query("select name from users", all);
    // 50 rows were inserted and one deleted since, so 49 must arrive; rows left over from the
    // broken queries would upset the count.
    EXPECT_EQ(all.rows.size(), 49u);
}

TEST_F(ConnectionTest, QueryWithoutRowsGivesNoColumns)
{
    open("drv_query_norows");
    CollectingSink sink;
    // A statement without a result set must still be carried out, with the sink left empty.
    connection().query("insert into users (name) values ('a')", sink);
    EXPECT_TRUE(sink.columnList.empty());
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_EQ(db().users().size(), 1u);
}

TEST(SQLConnectionSettings, LocaleCodeIsHexadecimal)
{
    TSQLConnection connection;
    EXPECT_EQ(connection.localeCode(), 0u);
    connection.settings().params.set("LocaleCode", "0409");
    // The digits are read in base 16 although they have no prefix: "0409" is 1033, not 409. A
    // missing line gives 0, before and after.
    EXPECT_EQ(connection.localeCode(), 0x409u);
    connection.settings().params.remove("LocaleCode");
    EXPECT_EQ(connection.localeCode(), 0u);
}

// Unlike execute() and beginTransaction(), these calls must not open the connection: with no
// session there is nothing to end, and they return quietly even though no settings were given.
TEST(SQLConnectionSettings, UnopenedConnectionIgnoresCommitAndRollback)
{
    TSQLConnection connection;
    EXPECT_NO_THROW(connection.commit());
    EXPECT_NO_THROW(connection.rollback());
    EXPECT_NO_THROW(connection.rollbackNoThrow());
    EXPECT_FALSE(connection.isOpen());
}

} // namespace
