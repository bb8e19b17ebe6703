// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The users dataset against the private test server.
#include "tests/common/TestServer.h"
#include "tests/data/DataSetTestSupport.h"

#include "session/Exceptions.h"

#include <gtest/gtest.h>

namespace
{

// Opens the users dataset on real server tables and checks the rows, the cursor and the errors
// that result. Each test creates a TestDatabase under its own name, fills or redefines the users
// table through it, and then copies its settings to the dataset's connection, which has to happen
// before open. From then on the database object plays the other client, whose changes the dataset
// shows after a refresh. The database is declared before the dataset, so the dataset is destroyed
// first.
void openOn(const TestDatabase &db, TSimpleDataSet &ds)
{
    ds.connection().settings() = db.settings();
    ds.open();
}

TEST(ServerOpenTest, EmptyTableOpensEmpty)
{
    TestDatabase db("data_open_empty");
    TSimpleDataSet ds;
    openOn(db, ds);
    // With no rows the record number is 0 and both ends are reported at once; the current name is
    // empty.
    EXPECT_EQ(describe(ds), "Browse 0/0 bof eof ch=0 cur=");
    EXPECT_TRUE(ds.isEmpty());
}

TEST(ServerOpenTest, ReadsEveryRowInServerOrder)
{
    TestDatabase db("data_open_rows");
    // The names are out of alphabetical order, so a sorted result would fail. The rows also hold
    // nulls beside an empty string, a quote and a backslash that need escaping, a four-byte
    // character, and the largest 32-bit integer.
    const std::vector<ServerRow> rows{row({"b", "pw", "1", "1", "0"}),
                                      row({"a", nullptr, "", "0", nullptr}),
                                      row({"中文名字", "😀'\\;", "n", "-7", "2147483647"})};
    for (const ServerRow &r : rows)
        db.insertUser(r);
    TSimpleDataSet ds;
    openOn(db, ds);
    ASSERT_EQ(ds.recordCount(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int f = 0; f < 5; ++f) {
            bool null = false;
            std::string_view text = ds.displayText(r, f, &null);
            // A null and an empty string both display as empty text, so the flag is the one thing
            // that tells them apart here.
            EXPECT_EQ(null, !rows[r][f].has_value()) << r << "," << f;
            EXPECT_EQ(std::string(text), rows[r][f].value_or("")) << r << "," << f;
        }
    }
    // Reading rows by index must not move the cursor: it still stands on the first record, b.
    EXPECT_EQ(describe(ds), "Browse 1/3 bof ch=0 cur=b");
}

struct OpenErrorCase {
    // Used as the test's name suffix and in the database name, so it must be unique and made of
    // letters and digits.
    const char *name;
    const char *table; // the users table's definition
    const char *error; // "" when the open succeeds
};

// Lets GoogleTest print a case by its name when it fails, not as raw bytes.
std::ostream &operator<<(std::ostream &os, const OpenErrorCase &c)
{
    return os << c.name;
}

class ServerOpenErrorTest : public ::testing::TestWithParam<OpenErrorCase>
{
};

TEST_P(ServerOpenErrorTest, ColumnsAreChecked)
{
    const OpenErrorCase &c = GetParam();
    TestDatabase db(std::string("data_open_err_") + c.name);
    // A new test database already has a users table, which must go before the case's own
    // definition can be created.
    db.exec("drop table users");
    db.exec(std::string("create table users (") + c.table + ") default charset=utf8mb4");
    TSimpleDataSet ds;
    ds.connection().settings() = db.settings();
    // Stays empty when open does not throw, which then equals the expected text of an accepted
    // table.
    std::string error;
    try {
        ds.open();
    } catch (const EDatabaseError &e) {
        error = e.message();
    }
    EXPECT_EQ(error, c.error);
    // The first character of an empty string is the terminator, so this tests whether an error was
    // expected. A failed open must leave the dataset closed.
    EXPECT_EQ(ds.state(), *c.error ? DataSetState::Inactive : DataSetState::Browse);
}

// The rules these cases pin down: a string column may be wider than the field but not narrower, so
// 40 passes for 12 and 10 does not. Integer columns may be smaller, such as smallint and tinyint,
// but bigint is refused. A text column counts as Memo, not as String.
INSTANTIATE_TEST_SUITE_P(
    Tables, ServerOpenErrorTest,
    ::testing::Values(
        OpenErrorCase{"WiderAndSmallIntAccepted",
                      "name varchar(40), password varchar(30), number varchar(30), languages "
                      "smallint, control tinyint",
                      ""},
        OpenErrorCase{"NameShorter",
                      "name varchar(10), password varchar(30), number varchar(30), languages int, "
                      "control int",
                      "SimpleDataSet1: Size mismatch for field 'name', expecting: 12 actual: 10"},
        OpenErrorCase{
            "NameNumber",
            "name int, password varchar(30), number varchar(30), languages int, control int",
            "SimpleDataSet1: Type mismatch for field 'name', expecting: String actual: Integer"},
        OpenErrorCase{
            "NumberText",
            "name varchar(12), password varchar(30), number text, languages int, control int",
            "SimpleDataSet1: Type mismatch for field 'number', expecting: String actual: Memo"},
        OpenErrorCase{"LanguagesBigint",
                      "name varchar(12), password varchar(30), number varchar(30), languages "
                      "bigint, control int",
                      "SimpleDataSet1: Type mismatch for field 'languages', expecting: Integer "
                      "actual: LargeInt"},
        OpenErrorCase{"ControlText",
                      "name varchar(12), password varchar(30), number varchar(30), languages int, "
                      "control varchar(3)",
                      "SimpleDataSet1: Type mismatch for field 'control', expecting: Integer "
                      "actual: String"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ServerOpenTest, MissingColumnAndMissingTable)
{
    TestDatabase db("data_open_missing");
    TSimpleDataSet ds;
    ds.connection().settings() = db.settings();
    // The table still has the control column; leaving it out of the select is enough to make the
    // open fail.
    ds.commandText = "select name, password, number, languages from users";
    try {
        ds.open();
        // FAIL returns from the test, so the steps below run only after the expected exception.
        FAIL() << "opened";
    } catch (const EDatabaseError &e) {
        EXPECT_STREQ(e.what(), "SimpleDataSet1: Field 'control' not found");
    }
    // The dataset must be closed again after the failure, because the same object gets a new
    // command and a second open below.
    EXPECT_EQ(ds.state(), DataSetState::Inactive);
    db.exec("drop table users");
    // The column list is complete again, so the dropped table is the one remaining cause of
    // failure.
    ds.commandText = "select name, password, number, languages, control from users";
    EXPECT_THROW(ds.open(), EDatabaseError); // the server's own message
    EXPECT_EQ(ds.state(), DataSetState::Inactive);
}

TEST(ServerRefreshTest, ShowsOtherClientsRowsAndKeepsRecordNumber)
{
    TestDatabase db("data_refresh");
    db.insertUser(row({"a", "p", "1", "1", "0"}));
    db.insertUser(row({"b", "p", "2", "1", "0"}));
    TSimpleDataSet ds;
    openOn(db, ds);
    // Moves to record 2, so that keeping the position can be told from going back to the first
    // record.
    ds.next();
    // Goes through the test database's own connection, so the dataset does not learn of it before
    // refresh.
    db.exec("update users set name = 'B' where name = 'b'");
    db.insertUser(row({"c", "p", "3", "1", "0"}));
    // The position is kept by number: the cursor stays on 2 while the count grows from 2 to 3, and
    // the name there is now B.
    ds.refresh();
    EXPECT_EQ(describe(ds), "Browse 2/3 ch=0 cur=B");
    db.exec("delete from users");
    // Record 2 no longer exists, so the position falls back to 0 with both ends set.
    ds.refresh();
    EXPECT_EQ(describe(ds), "Browse 0/0 bof eof ch=0 cur=");
}

} // namespace
