// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Writing the change log back to the private test server.
#include "tests/common/TestServer.h"
#include "tests/data/DataSetTestSupport.h"

#include "session/Exceptions.h"

#include <gtest/gtest.h>

namespace
{

/// A dataset on a test database whose posts apply as the main window's handler does, and
/// that records the text of every insert, update and delete it sends.
struct Client {
    // The observer and the post handler are installed before the dataset opens, so both are in
    // place for everything sent later. Both lambdas capture this, so the object has to stay where
    // it was built.
    explicit Client(const TestDatabase &db)
    {
        ds.connection().settings() = db.settings();
        ds.connection().setStatementObserver(
            [this](const std::string &sql, const std::vector<SqlParam> &) {
                // rfind with position 0 tests for a prefix, so only text starting with one of
                // these lowercase verbs is kept; the select that reads the rows is not counted.
                // The parameters are dropped, which lets a test show that values stay out of the
                // statement text.
                for (const char *verb : {"insert", "update", "delete"})
                    if (sql.rfind(verb, 0) == 0)
                        sent.push_back(sql);
            });
        // A post applies the log at once and adds the number of failures. A delete does not come
        // this way: it waits for the next post or an explicit applyUpdates.
        ds.afterPost = [this](TSimpleDataSet &d) { failed += d.applyUpdates(0); };
        ds.open();
    }
    void run(const std::vector<std::string> &steps)
    {
        for (const auto &s : steps)
            runStep(ds, s);
    }
    /// The first word of each statement sent.
    std::vector<std::string> verbs() const
    {
        std::vector<std::string> out;
        // "insert into ..." gives "insert". A text without a blank would be kept whole, because
        // find then returns npos.
        for (const std::string &s : sent)
            out.push_back(s.substr(0, s.find(' ')));
        return out;
    }

    TSimpleDataSet ds;
    // Grows over the whole life of the client; tests clear it when they want to look at later
    // statements alone.
    std::vector<std::string> sent;
    // Sum over all posts, not the result of the last one: after one refused post it stays 1 even
    // when the next post succeeds.
    int failed = 0;
};

// Values stand in the order name, password, number, languages, control.
const ServerRow A = row({"a", "pw1", "n1", "1", "0"});

/// A table that takes each name once and holds "a".
struct UniqueNames {
    explicit UniqueNames(const std::string &dbName) : db(dbName)
    {
        // The index makes the server itself refuse a repeated name; the dataset learns of it only
        // when it applies the insert.
        db.exec("create unique index name_once on users (name)");
        db.insertUser(A);
    }
    // Lives in the base, so the database exists before the client of RefusedInsert connects and
    // outlives that client.
    TestDatabase db;
};

/// The client posted a second "a": the server refused it and it stays pending.
struct RefusedInsert : UniqueNames {
    explicit RefusedInsert(const std::string &dbName) : UniqueNames(dbName), client(db)
    {
        // The post triggers the apply, so once construction ends failed is 1 and changeCount is 1,
        // while the server still holds only "a".
        client.run(
            {"insert", "name=a", "password=p", "number=1", "languages=1", "control=1", "post"});
    }
    Client client;
};

// One row of the table-driven test: the server's rows before, a script for runStep, and what must
// have been sent and stored afterwards.
struct ApplyCase {
    const char *name;
    std::vector<ServerRow> before;
    std::vector<std::string> steps; // the last post or the explicit apply sends
    bool applyAfterSteps;           // a delete is applied by an explicit apply
    std::vector<std::string> verbs; // the statements sent, in order
    std::vector<ServerRow> after;
};

// Lets GoogleTest print a case by its name in failure messages instead of dumping its bytes.
std::ostream &operator<<(std::ostream &os, const ApplyCase &c)
{
    return os << c.name;
}

class ApplyStatementTest : public ::testing::TestWithParam<ApplyCase>
{
};

TEST_P(ApplyStatementTest, SendsItsStatementsAndTableFollows)
{
    const ApplyCase &c = GetParam();
    TestDatabase db(std::string("data_apply_") + c.name);
    // The rows must be there before the client is built, because its constructor opens the dataset
    // and reads them.
    for (const ServerRow &r : c.before)
        db.insertUser(r);
    Client client(db);
    client.run(c.steps);
    // A script ending in a delete has no post to carry it, so the log would otherwise still hold
    // the change.
    if (c.applyAfterSteps)
        client.failed += client.ds.applyUpdates(0);
    EXPECT_EQ(client.failed, 0) << englishText(client.ds.lastApplyError());
    EXPECT_EQ(client.verbs(), c.verbs);
    EXPECT_EQ(client.ds.changeCount(), 0u);
    // The rows are read from the server, not from the dataset, so this checks what was really
    // written.
    EXPECT_EQ(db.users(), c.after);
}

// Several cases guard the match on old values. UpdateOneField has two rows differing only in name,
// and just "a" may get n9. The null cases need a match that finds a null old value, which a plain
// "=" would not. UpdateEmptyOldValue keeps an empty password apart from a null one: the first row
// becomes "x", the second stays null. In DeleteTravelsWithNextPost the delete of "a" moves the
// cursor to "b", and the post then sends delete and update in log order.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyStatementTest,
    ::testing::Values(
        ApplyCase{"Insert",
                  {},
                  {"insert", "fill", "post"},
                  false,
                  {"insert"},
                  {row({"N", "P", "9", "0", "1"})}},
        ApplyCase{"UpdateOneField",
                  {A, row({"b", "pw1", "n1", "1", "0"})},
                  {"edit", "number=n9", "post"},
                  false,
                  {"update"},
                  {row({"a", "pw1", "n9", "1", "0"}), row({"b", "pw1", "n1", "1", "0"})}},
        ApplyCase{"UpdateWithNullOldValue",
                  {row({"a", "pw1", nullptr, "1", "0"})},
                  {"edit", "number=n9", "post"},
                  false,
                  {"update"},
                  {row({"a", "pw1", "n9", "1", "0"})}},
        ApplyCase{"UpdateNullLastOldValue",
                  {row({"a", "pw1", "n1", "1", nullptr})},
                  {"edit", "control=1", "post"},
                  false,
                  {"update"},
                  {row({"a", "pw1", "n1", "1", "1"})}},
        ApplyCase{"UpdateEmptyOldValue",
                  {row({"a", "", "n1", "1", "0"}), row({"a", nullptr, "n1", "1", "0"})},
                  {"edit", "password=x", "post"},
                  false,
                  {"update"},
                  {row({"a", "x", "n1", "1", "0"}), row({"a", nullptr, "n1", "1", "0"})}},
        ApplyCase{"Delete", {A}, {"delete"}, true, {"delete"}, {}},
        ApplyCase{"PostWithoutChangeSendsNothing", {A}, {"edit", "post"}, false, {}, {A}},
        ApplyCase{"EditOfAppliedInsertComparesInsertedValues",
                  {},
                  {"insert", "fill", "post", "edit", "languages=1", "post"},
                  false,
                  {"insert", "update"},
                  {row({"N", "P", "9", "1", "1"})}},
        ApplyCase{"DeleteTravelsWithNextPost",
                  {A, row({"b", "pw2", "n2", "0", "1"})},
                  {"delete", "edit", "number=n7", "post"},
                  false,
                  {"delete", "update"},
                  {row({"b", "pw2", "n7", "0", "1"})}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ApplyTest, NamesAreQuotedWithTheDriversQuoteCharacter)
{
    TestDatabase db("data_apply_quoted");
    Client client(db);
    // The two posts send the insert and the update; the final delete stays in the log until the
    // explicit apply below.
    client.run({"insert", "fill", "post", "edit", "number=8", "post", "delete"});
    EXPECT_EQ(client.ds.applyUpdates(0), 0) << englishText(client.ds.lastApplyError());
    // Checked with ASSERT so that the loop below cannot pass on an empty or shorter list. The loop
    // wants all five columns in each statement: an update or delete names them too, since it finds
    // its row by the old values.
    ASSERT_EQ(client.verbs(), (std::vector<std::string>{"insert", "update", "delete"}));
    for (const std::string &s : client.sent)
        for (const char *name :
             {"`users`", "`name`", "`password`", "`number`", "`languages`", "`control`"})
            EXPECT_NE(s.find(name), std::string::npos) << name << " in " << s;
}

TEST(ApplyTest, EmptyLogSendsNothing)
{
    TestDatabase db("data_apply_empty_log");
    Client client(db);
    bool anything = false;
    // Replaces the client's own observer, so any reported statement counts here, not just the
    // three verbs; client.sent is no longer filled.
    client.ds.connection().setStatementObserver(
        [&](const std::string &, const std::vector<SqlParam> &) { anything = true; });
    EXPECT_EQ(client.ds.applyUpdates(0), 0);
    EXPECT_FALSE(anything);
}

TEST(ApplyTest, ValuesAreStoredExactly)
{
    TestDatabase db("data_apply_exact");
    Client client(db);
    // Quote, backslash, double quote, comment dashes, a character of four UTF-8 bytes and the LIKE
    // wildcards: each would be altered or misread if pasted into SQL without escaping.
    const std::vector<std::string> values{"O'Brien\\", "x\"; drop table users; --", "😀中文\\'%_"};
    client.ds.insert();
    client.ds.findField("name")->setText(values[0]);
    client.ds.findField("password")->setText(values[1]);
    client.ds.findField("number")->setText(values[2]);
    // The two integers are the lowest and highest values of a signed 32-bit column.
    client.ds.findField("languages")->setText("-2147483648");
    client.ds.findField("control")->setText("2147483647");
    client.ds.post();
    ASSERT_EQ(client.failed, 0) << englishText(client.ds.lastApplyError());
    const ServerRow stored{values[0], values[1], values[2], "-2147483648", "2147483647"};
    EXPECT_EQ(db.users(), std::vector<ServerRow>{stored});
    // The same values find their row again for an update and a delete.
    client.run({"edit", "control=5", "post"});
    ASSERT_EQ(client.failed, 0) << englishText(client.ds.lastApplyError());
    // The row must now be found with control 5, the value written by the update just before.
    client.ds.deleteRecord();
    EXPECT_EQ(client.ds.applyUpdates(0), 0) << englishText(client.ds.lastApplyError());
    EXPECT_TRUE(db.users().empty());
    // The values may travel only as parameters, so none of the texts sent for insert, update and
    // delete may contain one.
    for (const std::string &s : client.sent)
        for (const std::string &v : values)
            EXPECT_EQ(s.find(v), std::string::npos) << "a value in the text";
}

TEST(ApplyTest, SecondChangeFailingLeavesNeitherOnServer)
{
    TestDatabase db("data_apply_both_pending");
    db.insertUser(A);
    db.insertUser(row({"b", "pw2", "n2", "0", "1"}));
    Client client(db);
    client.ds.deleteRecord();                                        // a: waits for the next post
    db.exec("update users set password = 'other' where name = 'b'"); // behind our back
    // The post sends both changes. The delete of "a" succeeds, but the update still looks for "b"
    // with password pw2 and finds no row, so the delete is rolled back as well: one failure, two
    // statements sent, two changes kept.
    client.run({"edit", "number=n7", "post"});
    EXPECT_EQ(client.failed, 1);
    EXPECT_EQ(englishText(client.ds.lastApplyError()),
              "Record not found or changed by another user");
    EXPECT_EQ(client.sent.size(), 2u);
    EXPECT_EQ(db.users(), (std::vector<ServerRow>{A, row({"b", "other", "n2", "0", "1"})}));
    EXPECT_EQ(client.ds.changeCount(), 2u);
    EXPECT_FALSE(client.ds.connection().inTransaction());
    try {
        // A refresh would replace the rows that the pending changes belong to, so it has to be
        // refused while the log is not empty.
        client.ds.refresh();
        FAIL() << "refreshed with pending changes";
    } catch (const EDatabaseError &e) {
        EXPECT_STREQ(e.what(), "SimpleDataSet1: Must apply updates before refreshing data");
    }
    // Every later apply sends the whole log again.
    client.sent.clear();
    EXPECT_EQ(client.ds.applyUpdates(0), 1);
    EXPECT_EQ(client.sent.size(), 2u);
    EXPECT_EQ(client.ds.changeCount(), 2u);
}

TEST(ApplyTest, RowChangedByAnotherClientIsNotFound)
{
    TestDatabase db("data_apply_other_client");
    db.insertUser(A);
    // Both clients read the row before either writes, so the second keeps "a" as its old name
    // after the first has renamed it to "first".
    Client first(db), second(db);
    first.run({"edit", "name=first", "post"});
    ASSERT_EQ(first.failed, 0);
    second.run({"edit", "password=second", "post"});
    EXPECT_EQ(second.failed, 1);
    EXPECT_EQ(englishText(second.ds.lastApplyError()),
              "Record not found or changed by another user");
    EXPECT_EQ(db.users(), std::vector<ServerRow>{row({"first", "pw1", "n1", "1", "0"})});
    EXPECT_EQ(second.ds.changeCount(), 1u);
    EXPECT_THROW(second.ds.refresh(), EDatabaseError);
}

TEST(ApplyTest, TwoIdenticalRowsRollBack)
{
    TestDatabase db("data_apply_identical");
    // The table has no unique key here, so the same row can be stored twice and no old value can
    // tell the copies apart.
    db.insertUser(A);
    db.insertUser(A);
    Client client(db);
    // The update matches 2 rows where exactly 1 is allowed, so it is undone on both and the change
    // stays in the log.
    client.run({"edit", "number=n5", "post"});
    EXPECT_EQ(client.failed, 1);
    EXPECT_EQ(englishText(client.ds.lastApplyError()), "Update affected more than 1 record.");
    EXPECT_EQ(db.users(), (std::vector<ServerRow>{A, A}));
    EXPECT_EQ(client.ds.changeCount(), 1u);
    EXPECT_FALSE(client.ds.connection().inTransaction());
    // Deleting the record does not get round the rule: the delete matches the same two rows and is
    // rolled back too.
    client.ds.deleteRecord();
    EXPECT_EQ(client.ds.applyUpdates(0), 1);
    EXPECT_EQ(englishText(client.ds.lastApplyError()), "Update affected more than 1 record.");
    EXPECT_EQ(db.users().size(), 2u);
}

struct TwinCase {
    const char *name;
    ServerRow twin;                 // equal to the client's row under the collation only
    std::vector<std::string> steps; // the change of the client's row, sent at once
};

// Used by GoogleTest to show the case name when a test fails.
std::ostream &operator<<(std::ostream &os, const TwinCase &c)
{
    return os << c.name;
}

class NearTwinTest : public ::testing::TestWithParam<TwinCase>
{
};

// The client's row is removed behind its back; its update or delete would match only a
// row the collation counts as equal. That row must stay as it is.
TEST_P(NearTwinTest, ChangeOfAVanishedRowLeavesTheTwinAlone)
{
    const TwinCase &c = GetParam();
    TestDatabase db(std::string("data_apply_twin_") + c.name);
    const ServerRow bob = row({"bob", "pw2", "1002", "0", "0"});
    // Inserted first so that the client opens on this row and not on the twin; the ASSERT on the
    // name below confirms it.
    db.insertUser(bob);
    db.insertUser(c.twin);
    Client client(db);
    ASSERT_EQ(client.ds.findField("name")->text(), "bob");
    // The binary comparison goes by bytes and so spares the twin. Both conditions are needed: in
    // CaseDelete the twin is also named "bob" and differs only in its password, "PW2".
    db.exec("delete from users where binary name = 'bob' and binary password = 'pw2'");
    client.run(c.steps);
    // In the update cases the post has already failed and counted 1. Applying again would send the
    // pending change once more and raise the count to 2.
    if (client.failed == 0) // a delete is applied by the next apply
        client.failed += client.ds.applyUpdates(0);
    EXPECT_EQ(client.failed, 1);
    EXPECT_EQ(englishText(client.ds.lastApplyError()),
              "Record not found or changed by another user");
    EXPECT_EQ(db.users(), std::vector<ServerRow>{c.twin});
    EXPECT_EQ(client.ds.changeCount(), 1u);
    EXPECT_FALSE(client.ds.connection().inTransaction());
}

// The twins differ by a trailing blank or by letter case, each tried with an update and a delete,
// because both statements must find their row by exact bytes.
INSTANTIATE_TEST_SUITE_P(
    Twins, NearTwinTest,
    ::testing::Values(
        TwinCase{"BlankUpdate", row({"bob ", "PW2", "1002", "0", "0"}),
                 {"edit", "number=2002", "post"}},
        TwinCase{"BlankDelete", row({"bob ", "PW2", "1002", "0", "0"}), {"delete"}},
        TwinCase{"CaseUpdate", row({"BOB", "pw2", "1002", "0", "0"}),
                 {"edit", "languages=1", "post"}},
        TwinCase{"CaseDelete", row({"bob", "PW2", "1002", "0", "0"}), {"delete"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ApplyTest, UpdateThatChangesNothingOnServerStillFindsItsRow)
{
    TestDatabase db("data_apply_same_values");
    db.insertUser(A);
    // The server keeps number as it was: the row is matched but not changed.
    db.exec("create trigger keep_number before update on users for each row set new.number = "
            "old.number");
    Client client(db);
    client.run({"edit", "number=n9", "post"});
    // The trigger turns n9 back into n1, so MySQL counts 1 row matched but 0 changed. The apply
    // must go by the matched count, or it would report the record as not found.
    EXPECT_EQ(client.failed, 0) << englishText(client.ds.lastApplyError());
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(db.users(), std::vector<ServerRow>{A});
}

TEST(ApplyTest, ServerRejectionGivesDriverText)
{
    RefusedInsert refused("data_apply_rejected");
    // References, not copies: the fixture object owns both and has to live until the end of the
    // test.
    TestDatabase &db = refused.db;
    Client &client = refused.client;
    EXPECT_EQ(client.failed, 1);
    // Only one word is looked for, since the rest of the message is the server's own wording.
    EXPECT_NE(englishText(client.ds.lastApplyError()).find("Duplicate"), std::string::npos)
        << englishText(client.ds.lastApplyError());
    EXPECT_EQ(client.ds.changeCount(), 1u);
    EXPECT_EQ(db.users(), std::vector<ServerRow>{A});
    // Once the cause is gone the pending insert goes through with the next apply.
    db.exec("drop index name_once on users");
    EXPECT_EQ(client.ds.applyUpdates(0), 0);
    // A successful apply also clears the error left by the failed one.
    EXPECT_EQ(englishText(client.ds.lastApplyError()), "");
    EXPECT_EQ(db.users().size(), 2u);
}

TEST(ApplyTest, DeletingAFailedInsertSendsNothing)
{
    RefusedInsert refused("data_apply_drop_insert");
    TestDatabase &db = refused.db;
    Client &client = refused.client;
    ASSERT_EQ(client.failed, 1);
    // Drops the refused insert from the record, so the emptiness check below speaks only of what
    // follows.
    client.sent.clear();
    client.ds.deleteRecord(); // the server never had it
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(client.ds.applyUpdates(0), 0);
    EXPECT_TRUE(client.sent.empty());
    EXPECT_EQ(db.users(), std::vector<ServerRow>{A});
}

TEST(ApplyTest, EditedFailedInsertIsSentAsOneInsertWithNewValues)
{
    RefusedInsert refused("data_apply_edit_insert");
    TestDatabase &db = refused.db;
    Client &client = refused.client;
    ASSERT_EQ(client.failed, 1);
    client.sent.clear();
    // The edit is folded into the pending insert instead of adding an update to the log. The row
    // goes out with name z and keeps p, 1, 1, 1 from the refused post.
    client.run({"edit", "name=z", "post"});
    EXPECT_EQ(client.failed, 1); // no new failure
    EXPECT_EQ(client.ds.changeCount(), 0u);
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].rfind("insert", 0), 0u);
    EXPECT_EQ(db.users(), (std::vector<ServerRow>{A, row({"z", "p", "1", "1", "1"})}));
}

TEST(ApplyTest, TransactionOfTheCallerIsLeftOpen)
{
    TestDatabase db("data_apply_outer_tx");
    Client client(db);
    // Without the handler the post only fills the log, so the transaction can be started before
    // anything is sent.
    client.ds.afterPost = nullptr;
    client.run({"insert", "fill", "post"});
    client.ds.connection().beginTransaction();
    EXPECT_EQ(client.ds.applyUpdates(0), 0);
    // The apply joins a transaction that is already open and must not commit it; ending it is left
    // to whoever began it.
    EXPECT_TRUE(client.ds.connection().inTransaction());
    EXPECT_TRUE(db.users().empty()); // not committed yet: another client cannot see it
    client.ds.connection().commit();
    EXPECT_EQ(db.users().size(), 1u);
}

TEST(ApplyTest, ApplyThatCannotBeginThrowsAndKeepsLog)
{
    TestDatabase db("data_apply_no_server");
    db.insertUser(A);
    Client client(db);
    client.ds.afterPost = nullptr;
    client.run({"edit", "number=n2", "post"});
    // The connection is closed first so that the apply has to connect anew, and does so with the
    // changed port.
    client.ds.connection().close();
    client.ds.connection().settings().params.set("Port", "1"); // nothing listens there
    // Failing to start is reported by an exception, not by the returned count, and the log is left
    // as it was.
    EXPECT_THROW(client.ds.applyUpdates(0), EDatabaseError);
    EXPECT_EQ(client.ds.changeCount(), 1u);
    EXPECT_EQ(db.users(), std::vector<ServerRow>{A});
    client.ds.connection().settings() = db.settings();
    // No explicit reopen is needed: with the settings restored, the apply connects by itself and
    // sends the kept update, turning n1 into n2.
    EXPECT_EQ(client.ds.applyUpdates(0), 0);
    EXPECT_EQ(db.users(), std::vector<ServerRow>{row({"a", "pw1", "n2", "1", "0"})});
}

} // namespace
