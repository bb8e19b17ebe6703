// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/DriverApi.h"

#include "tests/common/TestServer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Exercises the MySQL driver module through its exported entry function and the dbx interfaces,
// for the larger part against a live test server. The entry function gives a driver, the driver a
// connection, the connection commands, and an executed command a cursor. The fixture's connectTo
// must run before its other helpers, because it creates the database and the connection they use.
// Calls report failure as a status; the reason is then read from the object that failed. Objects
// handed out are owned by the test and given back through release, so they are held in Ptr.
struct Releaser {
    // A template call operator lets one deleter serve all the interfaces, each of which is given
    // back with release() and not with delete.
    template <typename T> void operator()(T *object) const
    {
        if (object)
            object->release();
    }
};
template <typename T> using Ptr = std::unique_ptr<T, Releaser>;

// The static handle is loaded on the first call and never closed, so the module's code stays
// mapped while its objects are in use. A failed load is remembered as null and not tried again;
// the tests check the result before calling it.
dbx::GetDriverFunc entry()
{
    static void *module =
        dlopen((TestDatabase::buildDir() + "/libdbexpmysql.so").c_str(), RTLD_NOW);
    return module ? reinterpret_cast<dbx::GetDriverFunc>(dlsym(module, "getSQLDriverMYSQL"))
                  : nullptr;
}

std::string messageOf(auto *object)
{
    const char *text = nullptr;
    EXPECT_EQ(object->errorMessage(&text), dbx::Ok);
    // A null text becomes "(null)", so that it cannot pass for an empty message in a comparison.
    return text ? text : "(null)";
}

/// What the object said about its last failure, in English: the driver's own sentence (a
/// kind with its arguments, never words of the module) or the server's text.
std::string saidOf(auto *object)
{
    dbx::ErrorDetail detail;
    EXPECT_EQ(object->errorKind(&detail), dbx::Ok);
    if (detail.kind == ErrorKind::Text)
        return messageOf(object);
    EXPECT_EQ(messageOf(object), "") << "a sentence of the driver's own comes as a kind only";
    // Rebuilds the problem on the test's side from the kind and its arguments in order, so that
    // englishText can word it. Preparing "select ?" with a count of 2, for example, gives "The
    // statement has 1 parameters, 2 given".
    Problem said(detail.kind);
    for (std::uint32_t i = 0; i < detail.argCount; ++i)
        said.args.emplace_back(detail.args[i]);
    return englishText(said);
}

/// Reads every row; the status that ended it must be ErrEof.
std::vector<ServerRow> readAll(dbx::ISQLCursor *cursor)
{
    std::uint32_t n = 0;
    EXPECT_EQ(cursor->columnCount(&n), dbx::Ok);
    std::vector<ServerRow> rows;
    const char *const *values = nullptr;
    const unsigned long *lengths = nullptr;
    dbx::Status s;
    // The status is kept after the loop, so a failure in the middle of the rows shows up in the
    // check below and is not mistaken for the end. Each row is copied by rowOf before next is
    // called again.
    while ((s = cursor->next(&values, &lengths)) == dbx::Ok)
        rows.push_back(rowOf(values, lengths, n));
    EXPECT_EQ(s, dbx::ErrEof);
    EXPECT_EQ(cursor->next(&values, &lengths), dbx::ErrEof) << "stays at the end";
    return rows;
}

class DriverTest : public ::testing::Test
{
  protected:
    // Creates the database first, since connect names it. The function returns void because
    // googletest's ASSERT macros need that; command and run return values and so use EXPECT.
    void connectTo(const std::string &dbName)
    {
        m_db = std::make_unique<TestDatabase>(dbName);
        ASSERT_NE(entry(), nullptr);
        dbx::ISQLDriver *d = nullptr;
        ASSERT_EQ(entry()("libmariadb.so.3", "", &d), dbx::Ok);
        // Ownership passes to the Ptr at once, so an ASSERT that leaves early still releases the
        // driver. The connection below is handled the same way.
        m_driver.reset(d);
        dbx::ISQLConnection *c = nullptr;
        ASSERT_EQ(m_driver->getConnection(&c), dbx::Ok);
        m_connection.reset(c);
        // Host and port are options, given as text, and have to be set before connect uses them.
        ASSERT_EQ(c->setOption(dbx::ConnectionOption::HostName, TestDatabase::host().c_str()),
                  dbx::Ok);
        ASSERT_EQ(
            c->setOption(dbx::ConnectionOption::Port, std::to_string(TestDatabase::port()).c_str()),
            dbx::Ok);
        ASSERT_EQ(c->connect(dbName.c_str(), "root", ""), dbx::Ok) << messageOf(c);
    }

    Ptr<dbx::ISQLCommand> command()
    {
        dbx::ISQLCommand *c = nullptr;
        EXPECT_EQ(m_connection->getCommand(&c), dbx::Ok);
        return Ptr<dbx::ISQLCommand>(c);
    }

    /// Runs sql without parameters and returns its cursor (or nullptr).
    Ptr<dbx::ISQLCursor> run(dbx::ISQLCommand &c, const std::string &sql)
    {
        // The parameter count is 0, so sql must hold no placeholders. The command is taken by
        // reference because it has to outlive the cursor: once it is released, the cursor answers
        // ErrInvalidHandle.
        EXPECT_EQ(c.prepare(sql.data(), sql.size(), 0), dbx::Ok) << messageOf(&c);
        dbx::ISQLCursor *cursor = nullptr;
        EXPECT_EQ(c.execute(&cursor), dbx::Ok) << messageOf(&c);
        return Ptr<dbx::ISQLCursor>(cursor);
    }

    TestDatabase &db() { return *m_db; }
    dbx::ISQLConnection &connection() { return *m_connection; }

    // Members are destroyed in reverse order, so the connection goes first, then the driver, and
    // the database last.
    std::unique_ptr<TestDatabase> m_db;
    Ptr<dbx::ISQLDriver> m_driver;
    Ptr<dbx::ISQLConnection> m_connection;
};

TEST(DriverEntry, RefusesBadArgumentsAndMissingClientLibraries)
{
    ASSERT_NE(entry(), nullptr);
    EXPECT_EQ(entry()("libmariadb.so.3", "", nullptr), dbx::ErrInvalidParam);
    // The made-up non-null pointer is never dereferenced. It shows that a refused call sets the
    // out parameter to null; had it started as null, an untouched value would pass as well.
    dbx::ISQLDriver *d = reinterpret_cast<dbx::ISQLDriver *>(1);
    EXPECT_EQ(entry()(nullptr, nullptr, &d), dbx::ErrInvalidParam);
    EXPECT_EQ(d, nullptr);
    d = reinterpret_cast<dbx::ISQLDriver *>(1);
    EXPECT_EQ(entry()("", nullptr, &d), dbx::ErrInvalidParam);
    EXPECT_EQ(d, nullptr);
    // A client library that does not load: the driver handed back says only why.
    for (const char *vendor : {"libnosuchclient.so.3", "libm.so.6"}) {
        // The two names fail differently: the first matches no library, while libm.so.6 is the
        // system's maths library and has no MySQL client functions.
        d = nullptr;
        EXPECT_EQ(entry()(vendor, nullptr, &d), dbx::ErrClientLibrary) << vendor;
        ASSERT_NE(d, nullptr) << vendor;
        // Even a failed call hands back a driver here, and it has to be released like a working
        // one. It can explain the failure but gives no connections.
        Ptr<dbx::ISQLDriver> failed(d);
        const std::string why = saidOf(failed.get());
        EXPECT_NE(why.find(vendor), std::string::npos) << why;
        dbx::ISQLConnection *c = reinterpret_cast<dbx::ISQLConnection *>(1);
        EXPECT_EQ(failed->getConnection(&c), dbx::ErrClientLibrary);
        EXPECT_EQ(c, nullptr);
    }
}

TEST(DriverEntry, MisuseBeforeConnectingReturnsStatuses)
{
    dbx::ISQLDriver *d = nullptr;
    ASSERT_EQ(entry()("libmariadb.so.3", nullptr, &d), dbx::Ok);
    Ptr<dbx::ISQLDriver> driver(d);
    EXPECT_EQ(driver->getConnection(nullptr), dbx::ErrInvalidParam);
    EXPECT_EQ(driver->errorMessage(nullptr), dbx::ErrInvalidParam);
    dbx::ISQLConnection *c = nullptr;
    ASSERT_EQ(driver->getConnection(&c), dbx::Ok);
    Ptr<dbx::ISQLConnection> connection(c);
    dbx::ISQLCommand *command = reinterpret_cast<dbx::ISQLCommand *>(1);
    // Before connect, calls that need a session give ErrInvalidHandle, while bad arguments give
    // ErrInvalidParam. The out pointer is cleared here too.
    EXPECT_EQ(c->getCommand(&command), dbx::ErrInvalidHandle);
    EXPECT_EQ(command, nullptr);
    EXPECT_EQ(c->beginTransaction(dbx::ReadCommitted), dbx::ErrInvalidHandle);
    EXPECT_EQ(c->commit(), dbx::ErrInvalidHandle);
    EXPECT_EQ(c->setOption(dbx::ConnectionOption::HostName, nullptr), dbx::ErrInvalidParam);
    // A port must be a whole number from 1 to 65535: "0" and "65536" lie just outside, "-1" is
    // negative, "12ab" has trailing characters and "" has no digits.
    for (const char *port : {"0", "65536", "-1", "12ab", ""})
        EXPECT_EQ(c->setOption(dbx::ConnectionOption::Port, port), dbx::ErrInvalidParam) << port;
    EXPECT_EQ(c->connect(nullptr, "root", ""), dbx::ErrInvalidParam);
    EXPECT_EQ(c->getMetaData(nullptr), dbx::ErrInvalidParam);
    // Disconnecting a connection that was never opened counts as success, so cleanup code need not
    // track the state.
    EXPECT_EQ(c->disconnect(), dbx::Ok);
}

TEST_F(DriverTest, MetaDataReportsQuoteAndTransactions)
{
    connectTo("drv_driver_meta");
    dbx::ISQLMetaData *m = nullptr;
    ASSERT_EQ(connection().getMetaData(&m), dbx::Ok);
    Ptr<dbx::ISQLMetaData> meta(m);
    EXPECT_EQ(m->setSchemaName("root"), dbx::Ok);
    // A null schema name is an argument error even though the setter accepts a name without
    // further checks in this test.
    EXPECT_EQ(m->setSchemaName(nullptr), dbx::ErrInvalidParam);
    const char *quote = nullptr;
    ASSERT_EQ(m->quoteChar(&quote), dbx::Ok);
    EXPECT_STREQ(quote, "`");
    bool transactions = false;
    ASSERT_EQ(m->supportsTransactions(&transactions), dbx::Ok);
    EXPECT_TRUE(transactions);
    EXPECT_EQ(m->setBlobSize(-1), dbx::Ok);
}

TEST_F(DriverTest, CommandMisuseReturnsStatuses)
{
    connectTo("drv_driver_misuse");
    auto c = command();
    dbx::ISQLCursor *cursor = nullptr;
    EXPECT_EQ(c->execute(&cursor), dbx::ErrInvalidHandle) << "not prepared";
    EXPECT_EQ(c->prepare(nullptr, 0, 0), dbx::ErrInvalidParam);
    const std::string sql = "select ?";
    // The declared count must match the placeholders in the text: one '?' against 2 is refused.
    // The same command then accepts the right count, so a failed prepare does not spoil it.
    EXPECT_EQ(c->prepare(sql.data(), sql.size(), 2), dbx::ErrInvalidParam);
    EXPECT_EQ(saidOf(c.get()), "The statement has 1 parameters, 2 given");
    ASSERT_EQ(c->prepare(sql.data(), sql.size(), 1), dbx::Ok);
    const std::int32_t one = 1;
    // Parameters are numbered from 1, so with one placeholder both 0 and 2 are out of range.
    EXPECT_EQ(c->setParameter(0, dbx::ParamType::Int32, &one, sizeof one), dbx::ErrInvalidParam);
    EXPECT_EQ(c->setParameter(2, dbx::ParamType::Int32, &one, sizeof one), dbx::ErrInvalidParam);
    // A null value pointer is refused and stores nothing, which is why the execute below still
    // finds parameter 1 unset.
    EXPECT_EQ(c->setParameter(1, dbx::ParamType::Int32, nullptr, 0), dbx::ErrInvalidParam);
    EXPECT_EQ(c->execute(&cursor), dbx::ErrInvalidParam) << "parameter 1 has no value";
    EXPECT_EQ(c->execute(nullptr), dbx::ErrInvalidParam);
    EXPECT_EQ(c->rowsAffected(nullptr), dbx::ErrInvalidParam);
    EXPECT_EQ(connection().beginTransaction(7), dbx::ErrInvalidParam);
}

TEST_F(DriverTest, RejectedStatementGivesServerTextAndNumber)
{
    connectTo("drv_driver_rejected");
    auto c = command();
    for (std::uint32_t params : {0u, 1u}) {
        const std::string sql = params ? "selec ?" : "selec 1";
        dbx::Status s = c->prepare(sql.data(), sql.size(), params);
        // A syntax error may surface in prepare or only in execute, so execute is tried when
        // prepare succeeds. Both routes must end in the same status, text and number.
        if (s == dbx::Ok) {
            dbx::ISQLCursor *cursor = nullptr;
            s = c->execute(&cursor);
        }
        EXPECT_EQ(s, dbx::ErrSql) << sql;
        // Only the start of the message is compared, because the server goes on with details of
        // the statement. 1064 is MySQL's number for a syntax error.
        EXPECT_EQ(messageOf(c.get()).rfind("You have an error in your SQL syntax", 0), 0u) << sql;
        std::int32_t number = 0;
        EXPECT_EQ(c->errorNumber(&number), dbx::Ok);
        EXPECT_EQ(number, 1064);
    }
}

// For String columns size is the declared length, in characters for the character types whatever
// their character set; the other types are expected to report 0.
struct TypeCase {
    const char *definition;
    dbx::ColumnType type;
    std::uint32_t size;
};

TEST_F(DriverTest, ColumnTypesMapToTheProgramsTypes)
{
    connectTo("drv_driver_types");
    // Unsigned types move to the next wider type because their upper half does not fit the signed
    // one: smallint unsigned reaches 65535 and becomes Integer, int unsigned reaches 4294967295
    // and becomes LargeInt.
    const std::vector<TypeCase> cases{
        {"char(5)", dbx::ColumnType::String, 5},
        {"varchar(30)", dbx::ColumnType::String, 30},
        {"varchar(12) character set latin1", dbx::ColumnType::String, 12},
        {"varbinary(7)", dbx::ColumnType::String, 7},
        {"text", dbx::ColumnType::Memo, 0},
        {"blob", dbx::ColumnType::Blob, 0},
        {"tinyint", dbx::ColumnType::SmallInt, 0},
        {"smallint", dbx::ColumnType::SmallInt, 0},
        {"smallint unsigned", dbx::ColumnType::Integer, 0},
        {"mediumint", dbx::ColumnType::Integer, 0},
        {"int", dbx::ColumnType::Integer, 0},
        {"int unsigned", dbx::ColumnType::LargeInt, 0},
        {"bigint", dbx::ColumnType::LargeInt, 0},
        {"double", dbx::ColumnType::Float, 0},
        {"decimal(8,2)", dbx::ColumnType::BCD, 0},
        {"date", dbx::ColumnType::Date, 0},
        {"time", dbx::ColumnType::Time, 0},
        {"datetime", dbx::ColumnType::DateTime, 0},
    };
    std::string create = "create table types (";
    // Columns are named c0, c1 and so on after their index in cases, so the name check below also
    // proves that the order is kept.
    for (std::size_t i = 0; i < cases.size(); ++i)
        create += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].definition;
    db().exec(create + ")");

    auto c = command();
    auto cursor = run(*c, "select * from types");
    ASSERT_NE(cursor, nullptr);
    std::uint32_t n = 0;
    ASSERT_EQ(cursor->columnCount(&n), dbx::Ok);
    // Asserted because the loop uses the column index to read cases.
    ASSERT_EQ(n, cases.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        dbx::ColumnInfo info{};
        ASSERT_EQ(cursor->columnInfo(i, &info), dbx::Ok);
        // The name is built from pointer and length, so the check does not rely on a terminating
        // zero.
        EXPECT_EQ(std::string(info.name, info.nameLength), "c" + std::to_string(i));
        EXPECT_EQ(info.type, cases[i].type) << cases[i].definition;
        EXPECT_EQ(info.size, cases[i].size) << cases[i].definition;
    }
    dbx::ColumnInfo info{};
    // Columns are numbered from 0, unlike parameters, so n is the first index out of range.
    EXPECT_EQ(cursor->columnInfo(n, &info), dbx::ErrInvalidParam);
    // The table has no rows: the column descriptions are there all the same, and the first next
    // already reports the end.
    EXPECT_TRUE(readAll(cursor.get()).empty());
}

TEST_F(DriverTest, PreparedStatementStreamsRowsOfAnyLength)
{
    connectTo("drv_driver_prepared_rows");
    const std::string longText(300, 'x');
    db().insertUser({"a", longText.substr(0, 30), "1", "7", std::nullopt});
    db().exec("alter table users add column remark text");
    // The three bytes are one UTF-8 character, so remark holds 500 characters in 1500 bytes, and a
    // row must arrive whole at that length.
    db().exec("update users set remark = repeat('\xE6\x9D\x8E', 500)");
    auto c = command();
    const std::string sql = "select name, remark, control, languages + ? from users where name = ?";
    ASSERT_EQ(c->prepare(sql.data(), sql.size(), 2), dbx::Ok) << messageOf(c.get());
    const std::int32_t minus = -10;
    ASSERT_EQ(c->setParameter(1, dbx::ParamType::Int32, &minus, sizeof minus), dbx::Ok);
    ASSERT_EQ(c->setParameter(2, dbx::ParamType::Text, "a", 1), dbx::Ok);
    dbx::ISQLCursor *raw = nullptr;
    ASSERT_EQ(c->execute(&raw), dbx::Ok) << messageOf(c.get());
    Ptr<dbx::ISQLCursor> cursor(raw);
    ASSERT_NE(cursor, nullptr);
    std::string remark;
    for (int i = 0; i < 500; ++i)
        remark += "\xE6\x9D\x8E";
    // The inserted languages value is 7 and the first parameter is -10, so the last column is
    // "-3". A NULL control comes back as nullopt, distinct from an empty string.
    EXPECT_EQ(readAll(cursor.get()), (std::vector<ServerRow>{{"a", remark, std::nullopt, "-3"}}));
}

TEST_F(DriverTest, OneStreamingCursorAtATime)
{
    connectTo("drv_driver_streaming");
    for (int i = 0; i < 20; ++i)
        db().insertUser({"u" + std::to_string(i), "p", "n", "1", "1"});
    auto reader = command();
    auto cursor = run(*reader, "select name from users");
    ASSERT_NE(cursor, nullptr);
    const char *const *values = nullptr;
    const unsigned long *lengths = nullptr;
    // One of the 20 rows is read, so the rest are still waiting on the connection when the writer
    // tries to run.
    ASSERT_EQ(cursor->next(&values, &lengths), dbx::Ok);
    EXPECT_EQ(std::string(values[0], lengths[0]), "u0");

    auto writer = command();
    const std::string sql = "delete from users";
    ASSERT_EQ(writer->prepare(sql.data(), sql.size(), 0), dbx::Ok);
    dbx::ISQLCursor *none = nullptr;
    // While those rows are unread the connection can take no other statement, and starting a
    // transaction is refused for the same reason. Preparing the statement above still succeeds.
    EXPECT_EQ(writer->execute(&none), dbx::ErrSql);
    EXPECT_EQ(connection().beginTransaction(dbx::ReadCommitted), dbx::ErrSql);

    cursor.reset(); // drops the rest of the rows
    // The refused execute left the statement prepared, so it runs now without a second prepare.
    // The count of 20 also shows that the first attempt deleted nothing.
    ASSERT_EQ(writer->execute(&none), dbx::Ok) << messageOf(writer.get());
    std::int64_t rows = 0;
    EXPECT_EQ(writer->rowsAffected(&rows), dbx::Ok);
    EXPECT_EQ(rows, 20);
}

TEST_F(DriverTest, ObjectsOutliveTheirSession)
{
    connectTo("drv_driver_outlive");
    db().insertUser({"a", "p", "n", "1", "1"});
    db().insertUser({"b", "p", "n", "1", "1"});
    // Two kinds of command are held across the disconnect: one with a bound parameter that has not
    // run yet, and one with an open cursor whose rows are unread.
    auto prepared = command();
    const std::string sql = "select name from users where languages = ?";
    ASSERT_EQ(prepared->prepare(sql.data(), sql.size(), 1), dbx::Ok);
    const std::int32_t one = 1;
    ASSERT_EQ(prepared->setParameter(1, dbx::ParamType::Int32, &one, sizeof one), dbx::Ok);
    auto text = command();
    auto textCursor = run(*text, "select name from users");

    ASSERT_EQ(connection().disconnect(), dbx::Ok);
    const char *const *values = nullptr;
    const unsigned long *lengths = nullptr;
    // After the disconnect, cursors and commands must answer with ErrInvalidHandle and not touch
    // the closed session, even where a statement was fully prepared.
    EXPECT_EQ(textCursor->next(&values, &lengths), dbx::ErrInvalidHandle);
    dbx::ISQLCursor *cursor = nullptr;
    EXPECT_EQ(prepared->execute(&cursor), dbx::ErrInvalidHandle);
    EXPECT_EQ(text->execute(&cursor), dbx::ErrInvalidHandle);

    // Released after the connection itself: no crash, nothing left behind.
    m_connection.reset();
    // The cursor goes before its command here; the next test covers the opposite order.
    textCursor.reset();
    text.reset();
    prepared.reset();
}

TEST_F(DriverTest, ReleasingTheCommandFirstInvalidatesItsCursor)
{
    connectTo("drv_driver_cmd_first");
    db().insertUser({"a", "p", "n", "1", "1"});
    auto c = command();
    const std::string sql = "select name from users where name = ?";
    ASSERT_EQ(c->prepare(sql.data(), sql.size(), 1), dbx::Ok);
    ASSERT_EQ(c->setParameter(1, dbx::ParamType::Text, "a", 1), dbx::Ok);
    dbx::ISQLCursor *raw = nullptr;
    ASSERT_EQ(c->execute(&raw), dbx::Ok);
    Ptr<dbx::ISQLCursor> cursor(raw);
    // Releases the command while its cursor is open. The cursor object itself stays valid to call
    // and to release, but it gives no more rows.
    c.reset();
    const char *const *values = nullptr;
    const unsigned long *lengths = nullptr;
    EXPECT_EQ(cursor->next(&values, &lengths), dbx::ErrInvalidHandle);
    cursor.reset();
    // The session is usable again.
    auto again = command();
    // The temporary Ptr returned by run lives until the end of the full expression, so the raw
    // pointer stays valid while readAll uses it. One user was inserted, hence "1".
    EXPECT_EQ(readAll(run(*again, "select count(*) from users").get()),
              (std::vector<ServerRow>{{"1"}}));
}

} // namespace
