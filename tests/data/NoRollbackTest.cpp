// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Tables whose engine cannot roll back (MyISAM, Aria, MEMORY): nothing may run that could touch
// more than the one exact row, what was written stays written and leaves the change log,
// and a statement whose reply was lost is settled like a COMMIT.
#include "tests/common/FaultRelay.h"
#include "tests/common/TestServer.h"

#include "data/SimpleDataSet.h"
#include "session/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace
{

using Rows = std::vector<ServerRow>;

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

void remakeUsers(const TestDatabase &db, const std::string &engine)
{
    db.exec("drop table users");
    db.exec("create table users (name varchar(12), password varchar(30), number varchar(30), "
            "languages int, control int) engine=" +
            engine + " default charset=utf8mb4");
}

/// The program's dataset; posts apply at once, deletes only with the next apply.
struct Client {
    explicit Client(const TestDatabase &db, std::optional<ConnectionSettings> s = std::nullopt)
    {
        ds.connection().settings() = s ? *s : db.settings();
        ds.connection().setStatementObserver(
            [this](const std::string &sql, const std::vector<SqlParam> &) { sent.push_back(sql); });
        ds.afterPost = [this](TSimpleDataSet &d) { failed += d.applyUpdates(0); };
        ds.open();
    }
    void locate(const std::string &name)
    {
        ds.first();
        while (ds.findField("name")->text() != name && !ds.eof())
            ds.next();
        ASSERT_EQ(ds.findField("name")->text(), name);
    }
    bool sentAny(const char *verb) const
    {
        return std::any_of(sent.begin(), sent.end(),
                           [verb](const std::string &s) { return s.rfind(verb, 0) == 0; });
    }
    TSimpleDataSet ds;
    std::vector<std::string> sent;
    int failed = 0;
};

class NoRollbackTest : public ::testing::TestWithParam<const char *>
{
  protected:
    std::string dbName(const char *what) const
    {
        return std::string("data_norollback_") + what + "_" + GetParam();
    }
};

// Two rows the collation counts as equal: a delete of "bob" would remove "Bob" too, for
// good. Nothing is sent; the change stays pending.
TEST_P(NoRollbackTest, DeleteMatchingTwoRowsRemovesNeither)
{
    TestDatabase db(dbName("two"));
    remakeUsers(db, GetParam());
    const ServerRow bob = row({"bob", "pw", "1", "1", "0"}),
                    Bob = row({"Bob", "pw", "1", "1", "0"});
    db.insertUser(bob);
    db.insertUser(Bob);
    Client client(db);
    client.locate("bob");
    client.ds.deleteRecord();
    EXPECT_EQ(client.ds.applyUpdates(0), 1);
    EXPECT_EQ(englishText(client.ds.lastApplyError()), "Update affected more than 1 record.");
    EXPECT_FALSE(client.sentAny("delete"));
    EXPECT_EQ(db.users(), (Rows{bob, Bob}));
    EXPECT_EQ(client.ds.changeCount(), 1u);
    // An edit of "Bob" alone goes through once "bob" is gone.
    db.exec("delete from users where binary name = 'bob'");
    client.ds.deleteRecord();                // "Bob"
    EXPECT_EQ(client.ds.applyUpdates(0), 1); // the pending delete of "bob" finds nothing
    EXPECT_EQ(englishText(client.ds.lastApplyError()),
              "Record not found or changed by another user");
    EXPECT_EQ(db.users(), Rows{Bob});
}

// The client's row is gone; the one left matches the statement's where part but not the
// exact bytes.
TEST_P(NoRollbackTest, NearTwinIsNeverChanged)
{
    TestDatabase db(dbName("twin"));
    remakeUsers(db, GetParam());
    const ServerRow twin = row({"bob ", "pw", "1", "1", "0"});
    db.insertUser(row({"bob", "pw", "1", "1", "0"}));
    db.insertUser(twin);
    Client client(db);
    client.locate("bob");
    db.exec("delete from users where binary name = 'bob'");
    client.ds.edit();
    client.ds.findField("number")->setText("2");
    client.ds.post();
    EXPECT_EQ(client.failed, 1);
    EXPECT_EQ(englishText(client.ds.lastApplyError()),
              "Record not found or changed by another user");
    EXPECT_FALSE(client.sentAny("update"));
    EXPECT_EQ(db.users(), Rows{twin});
}

// A batch that fails halfway: the delete before the failure was written and cannot be
// undone; it leaves the change log, and the message names it. The failed change and the
// ones after it stay pending.
TEST_P(NoRollbackTest, HalfDoneBatchSaysWhatWasWritten)
{
    TestDatabase db(dbName("half"));
    remakeUsers(db, GetParam());
    const ServerRow a = row({"a", "pw", "1", "1", "0"}), b = row({"b", "pw", "2", "1", "0"});
    db.insertUser(a);
    db.insertUser(b);
    Client client(db);
    client.locate("a");
    client.ds.deleteRecord(); // waits for the next post
    db.exec("update users set password = 'other' where name = 'b'");
    client.locate("b");
    client.ds.edit();
    client.ds.findField("number")->setText("7");
    client.ds.post();
    EXPECT_EQ(client.failed, 1);
    const std::string message = englishText(client.ds.lastApplyError());
    EXPECT_TRUE(contains(message, "Record not found or changed by another user")) << message;
    EXPECT_TRUE(contains(message, "deleted name \"a\", number \"1\"")) << message;
    EXPECT_FALSE(contains(message, "changed name \"b\"")) << message;
    EXPECT_EQ(db.users(), Rows{row({"b", "other", "2", "1", "0"})});
    EXPECT_EQ(client.ds.changeCount(), 1u);
    // The delete is not sent again.
    client.sent.clear();
    EXPECT_EQ(client.ds.applyUpdates(0), 1);
    EXPECT_FALSE(client.sentAny("delete"));
    EXPECT_EQ(client.ds.changeCount(), 1u);
}

// Each kind of change goes through on its own, once.
TEST_P(NoRollbackTest, InsertEditAndDeleteEachWriteOneRow)
{
    TestDatabase db(dbName("each"));
    remakeUsers(db, GetParam());
    db.insertUser(row({"a", "pw", "1", "1", "0"}));
    Client client(db);
    client.ds.append();
    for (const auto &[field, value] : {std::pair{"name", "b"},
                                       {"password", "pw"},
                                       {"number", "2"},
                                       {"languages", "0"},
                                       {"control", "1"}})
        client.ds.findField(field)->setText(value);
    client.ds.post();
    client.locate("a");
    client.ds.edit();
    client.ds.findField("number")->setText("3");
    client.ds.post();
    EXPECT_EQ(client.failed, 0) << englishText(client.ds.lastApplyError());
    EXPECT_EQ(db.users(), (Rows{row({"a", "pw", "3", "1", "0"}), row({"b", "pw", "2", "0", "1"})}));
    client.ds.deleteRecord();
    EXPECT_EQ(client.ds.applyUpdates(0), 0) << englishText(client.ds.lastApplyError());
    EXPECT_EQ(db.users(), Rows{row({"b", "pw", "2", "0", "1"})});
    EXPECT_EQ(client.ds.changeCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, NoRollbackTest, ::testing::Values("MyISAM", "Aria", "MEMORY"),
                         [](const auto &info) { return std::string(info.param); });

// The update went out and its reply was lost: the table may or may not hold it, as after a
// lost COMMIT. The next apply settles it from the rows, and nothing is written twice.
TEST(NoRollbackDoubtTest, LostReplyOfAStatementIsSettled)
{
    TestDatabase db("data_norollback_doubt");
    remakeUsers(db, "MyISAM");
    db.insertUser(row({"a", "pw", "1", "1", "0"}));
    db.insertUser(row({"b", "pw", "2", "1", "0"}));
    FaultRelay relay(TestDatabase::port());
    ConnectionSettings s = db.settings();
    s.params.set("Port", std::to_string(relay.port()));
    s.params.set("SslMode", "disabled"); // the relay reads the packets
    Client client(db, s);
    client.ds.deleteRecord(); // "a", written before the update
    relay.cutAt("update", FaultRelay::Cut::After, true);
    relay.refuse(true);
    client.locate("b");
    client.ds.edit();
    client.ds.findField("number")->setText("9");
    EXPECT_THROW(client.ds.post(), EDatabaseError); // in doubt, the server out of reach
    ASSERT_EQ(relay.cuts(), 1);
    EXPECT_EQ(db.users(), Rows{row({"b", "pw", "9", "1", "0"})});
    EXPECT_EQ(client.ds.changeCount(), 1u); // the delete left the log, the update is in doubt
    relay.refuse(false);
    client.sent.clear();
    EXPECT_EQ(client.ds.applyUpdates(0), 0) << englishText(client.ds.lastApplyError());
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_FALSE(client.sentAny("update"));
    EXPECT_FALSE(client.sentAny("delete"));
    EXPECT_EQ(db.users(), Rows{row({"b", "pw", "9", "1", "0"})});
}

// Saving under LOCK TABLES needs that privilege; an account without it is told so, and
// nothing is written.
TEST(NoRollbackPrivilegeTest, AccountWithoutLockTablesIsRefusedClearly)
{
    TestDatabase db("data_norollback_nolock");
    remakeUsers(db, "MyISAM");
    db.insertUser(row({"a", "pw", "1", "1", "0"}));
    db.exec("create user if not exists 'qm_nolock'@'127.0.0.1' identified by 'pw-nolock'");
    db.exec("grant select, insert, update, delete on data_norollback_nolock.* to "
            "'qm_nolock'@'127.0.0.1'");
    ConnectionSettings s = db.settings();
    s.params.set("User_Name", "qm_nolock");
    s.params.set("Password", "pw-nolock");
    {
        Client client(db, s);
        client.ds.afterPost = nullptr;
        client.ds.edit();
        client.ds.findField("number")->setText("2");
        client.ds.post();
        try {
            client.ds.applyUpdates(0);
            ADD_FAILURE() << "applied without the lock";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(contains(e.message(), "LOCK TABLES privilege")) << e.message();
            EXPECT_TRUE(contains(e.message(), "cannot be undone")) << e.message();
        }
        EXPECT_FALSE(client.sentAny("update"));
        EXPECT_EQ(client.ds.changeCount(), 1u);
    }
    db.exec("drop user 'qm_nolock'@'127.0.0.1'");
    EXPECT_EQ(db.users(), Rows{row({"a", "pw", "1", "1", "0"})});
}

// Another client holds the table locked: the wait for the lock ends on the server before
// the read limit ends the session, so the error is the server's and the session stays.
TEST(NoRollbackLockTest, LockWaitEndsBeforeTheReadLimit)
{
    TestDatabase db("data_norollback_lockwait");
    remakeUsers(db, "MyISAM");
    db.insertUser(row({"a", "pw", "1", "1", "0"}));
    TSQLConnection other;
    other.settings() = db.settings();
    ConnectionSettings s = db.settings();
    s.params.set("ReadTimeout", "4");
    Client client(db, s);
    other.execute("lock tables users write");
    client.ds.edit();
    client.ds.findField("number")->setText("2");
    try {
        client.ds.post();
        ADD_FAILURE() << "saved while the table was locked";
    } catch (const EDatabaseError &e) {
        constexpr int ErLockWaitTimeout = 1205;
        EXPECT_EQ(e.serverCode(), ErLockWaitTimeout) << e.message();
    }
    EXPECT_TRUE(client.ds.connection().isOpen());
    EXPECT_EQ(client.ds.changeCount(), 1u);
    other.execute("unlock tables");
    EXPECT_EQ(client.ds.applyUpdates(0), 0) << englishText(client.ds.lastApplyError());
    EXPECT_EQ(db.users(), Rows{row({"a", "pw", "2", "1", "0"})});
}

} // namespace
