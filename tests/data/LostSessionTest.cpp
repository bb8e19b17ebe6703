// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Losing the server connection in the middle of the work, for real: a relay that cuts the
// connection at a chosen command, a second client that kills the session, an idle
// timeout. Each change must end up on the server exactly once, nothing lost, and the next
// post and refresh must work without a restart.
#include "tests/common/FaultRelay.h"
#include "tests/common/PostingClient.h"
#include "tests/common/TestServer.h"

#include "session/Exceptions.h"
#include "data/SimpleDataSet.h"

#include <gtest/gtest.h>

#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace
{

using Rows = std::vector<ServerRow>;

ServerRow user(const char *name, const char *number)
{
    return {name, "pw", number, "1", "0"};
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

Rows sorted(Rows rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

/// Edits and deletes reach a row by its name.
struct Client : PostingClient {
    using PostingClient::PostingClient;
    void locate(const std::string &name)
    {
        ds.first();
        while (ds.field(0).asString() != name && !ds.eof())
            ds.next();
        ASSERT_EQ(ds.field(0).asString(), name);
    }
    void set(const std::string &name, int field, const std::string &value)
    {
        locate(name);
        act([&] {
            ds.edit();
            ds.field(field).setText(value);
            ds.post();
        });
    }
    void remove(const std::string &name)
    {
        locate(name);
        act([&] { ds.deleteRecord(); });
    }
};

struct CutCase {
    const char *name;
    Rows before;
    std::function<void(Client &)> change;
    const char *at; // the command the relay cuts at
    bool execute;   // at the execute of a statement prepared from `at`, not its prepare
    FaultRelay::Cut how;
    bool shown;  // the loss reaches the error box
    Rows during; // the table right after the post that met the cut
    Rows after;  // the table once the next post went out
};

std::ostream &operator<<(std::ostream &os, const CutCase &c)
{
    return os << c.name;
}

class LostSessionCutTest : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(LostSessionCutTest, EachChangeReachesTheTableOnce)
{
    const CutCase &c = GetParam();
    TestDatabase db(std::string("data_lost_") + c.name);
    for (const ServerRow &r : c.before)
        db.insertUser(r);
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay);

    relay.cutAt(c.at, c.how, c.execute);
    c.change(client);
    ASSERT_EQ(relay.cuts(), 1) << "the fault never happened";
    EXPECT_EQ(sorted(db.users()), sorted(c.during));
    if (c.shown) {
        ASSERT_EQ(client.boxes.size(), 1u);
        EXPECT_TRUE(contains(client.boxes[0], "SQL Server Error: ")) << client.boxes[0];
        EXPECT_EQ(client.ds.changeCount(), 1u) << "the change must stay pending";
    } else {
        EXPECT_TRUE(client.boxes.empty()) << client.boxes[0];
        EXPECT_EQ(client.ds.changeCount(), 0u);
    }

    // The next post sends what is pending once, on a new session, with no second box.
    client.applyAgain();
    EXPECT_EQ(client.boxes.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(sorted(db.users()), sorted(c.after));
    client.act([&] { client.ds.refresh(); });
    EXPECT_EQ(client.boxes.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(client.ds.recordCount(), c.after.size());
}

const ServerRow A = user("a", "n1");
const ServerRow A2 = user("a", "n2");
const ServerRow B = user("b", "n3");
const ServerRow X = user("x", "n9");
const ServerRow Bob = user("bob", "n4");
const ServerRow BobCased = user("Bob", "n4");

auto editA = [](Client &c) { c.set("a", 2, "n2"); };
auto insertX = [](Client &c) { c.append(X); };
auto deleteB = [](Client &c) { c.remove("b"); };
auto recaseBob = [](Client &c) { c.set("bob", 0, "Bob"); };

using Cut = FaultRelay::Cut;
INSTANTIATE_TEST_SUITE_P(
    Cuts, LostSessionCutTest,
    ::testing::Values(
        // Found at the first call of the transaction: replaced and run again, unseen.
        CutCase{"before_first_call",
                {A},
                editA,
                "SET TRANSACTION",
                false,
                Cut::Before,
                false,
                {A2},
                {A2}},
        // Lost after a statement, before COMMIT: the server rolled back; pending.
        CutCase{"after_update_execute", {A}, editA, "update", true, Cut::After, true, {A}, {A2}},
        CutCase{"after_insert_execute",
                {X, X},
                insertX,
                "insert",
                true,
                Cut::After,
                true,
                {X, X},
                {X, X, X}},
        // COMMIT went out, its reply was lost: settled against the server's rows.
        CutCase{"commit_reply_lost", {A}, editA, "COMMIT", false, Cut::After, false, {A2}, {A2}},
        CutCase{"commit_never_arrived", {A}, editA, "COMMIT", false, Cut::Before, true, {A}, {A2}},
        CutCase{"insert_among_identical_committed",
                {X, X},
                insertX,
                "COMMIT",
                false,
                Cut::After,
                false,
                {X, X, X},
                {X, X, X}},
        CutCase{"insert_among_identical_not_committed",
                {X, X},
                insertX,
                "COMMIT",
                false,
                Cut::Before,
                true,
                {X, X},
                {X, X, X}},
        CutCase{"delete_committed", {A, B}, deleteB, "COMMIT", false, Cut::After, false, {A}, {A}},
        CutCase{"delete_not_committed",
                {A, B},
                deleteB,
                "COMMIT",
                false,
                Cut::Before,
                true,
                {A, B},
                {A}},
        // Only letter case changes: the server's collation calls both equal, the settle
        // must not.
        CutCase{"recase_committed",
                {Bob},
                recaseBob,
                "COMMIT",
                false,
                Cut::After,
                false,
                {BobCased},
                {BobCased}},
        CutCase{"recase_not_committed",
                {Bob},
                recaseBob,
                "COMMIT",
                false,
                Cut::Before,
                true,
                {Bob},
                {BobCased}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the session dies while the program sits idle ------------------------------------

struct IdleCase {
    const char *name;
    std::function<void(const TestDatabase &, Client &, FaultRelay &)> loseSession;
};

std::ostream &operator<<(std::ostream &os, const IdleCase &c)
{
    return os << c.name;
}

class LostSessionIdleTest : public ::testing::TestWithParam<IdleCase>
{
};

TEST_P(LostSessionIdleTest, NextPostAndRefreshWorkWithoutARestart)
{
    const IdleCase &c = GetParam();
    TestDatabase db(std::string("data_idle_") + c.name);
    db.insertUser(A);
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay);
    const std::uint64_t first = client.ds.connection().sessionId();
    ASSERT_NE(first, 0u);

    c.loseSession(db, client, relay);
    client.set("a", 2, "n2");
    EXPECT_TRUE(client.boxes.empty()) << client.boxes[0];
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(db.users(), Rows{A2});
    EXPECT_NE(client.ds.connection().sessionId(), first);

    c.loseSession(db, client, relay);
    db.insertUser(B); // another client's row, which the refresh must show
    client.act([&] { client.ds.refresh(); });
    EXPECT_TRUE(client.boxes.empty()) << client.boxes[0];
    EXPECT_EQ(client.ds.recordCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Idle, LostSessionIdleTest,
    ::testing::Values(IdleCase{"killed_by_another_client",
                               [](const TestDatabase &db, Client &c, FaultRelay &) {
                                   db.exec("KILL " + std::to_string(c.ds.connection().sessionId()));
                                   // KILL only asks the server to end it.
                                   ASSERT_TRUE(db.sessionsEnded());
                               }},
                      IdleCase{"idle_timeout",
                               [](const TestDatabase &, Client &c, FaultRelay &) {
                                   c.ds.connection().execute("set session wait_timeout = 1");
                                   std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                               }},
                      // Every connection through the relay ends, as a server restart ends them.
                      IdleCase{"connections_cut", [](const TestDatabase &, Client &,
                                                     FaultRelay &relay) { relay.cutAll(); }}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the new session cannot be opened at once ----------------------------------------

TEST(LostSessionTest, NoNewSessionShowsTheErrorAndTheNextPostTriesAgain)
{
    TestDatabase db("data_lost_no_server");
    db.insertUser(A);
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay);
    relay.cutAll();
    relay.refuse(true);
    client.set("a", 2, "n2");
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_TRUE(contains(client.boxes[0], "SQL Server Error: ")) << client.boxes[0];
    EXPECT_EQ(client.ds.changeCount(), 1u);
    EXPECT_EQ(db.users(), Rows{A});

    relay.refuse(false);
    client.applyAgain();
    EXPECT_EQ(client.boxes.size(), 1u);
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(db.users(), Rows{A2});
}

struct DoubtCase {
    const char *name;
    ServerRow row;                           // the record inserted when the commit's reply was lost
    bool otherClientInserts;                 // another client writes the same row before the settle
    std::function<void(Client &)> meanwhile; // the user's next step, whose post settles
    std::size_t boxes;                       // in all
    Rows after;
};

std::ostream &operator<<(std::ostream &os, const DoubtCase &c)
{
    return os << c.name;
}

class LostSessionDoubtTest : public ::testing::TestWithParam<DoubtCase>
{
};

TEST_P(LostSessionDoubtTest, CommitInDoubtIsSettledWhenTheServerIsBack)
{
    const DoubtCase &c = GetParam();
    TestDatabase db(std::string("data_doubt_") + c.name);
    db.insertUser(X);
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay);
    relay.cutAt("COMMIT", Cut::After);
    relay.refuse(true);
    client.append(c.row);
    ASSERT_EQ(relay.cuts(), 1);
    ASSERT_EQ(client.boxes.size(), 1u); // the new session could not be opened
    EXPECT_EQ(client.ds.changeCount(), 1u);
    if (c.otherClientInserts)
        db.insertUser(c.row);

    relay.refuse(false);
    c.meanwhile(client);
    ASSERT_EQ(client.boxes.size(), c.boxes) << client.boxes.back();
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(sorted(db.users()), sorted(c.after)) << "never sent twice";
    // Undecided, the window shows the server's rows as they are now.
    EXPECT_EQ(client.ds.recordCount(), c.after.size());
    if (c.boxes == 2) {
        EXPECT_TRUE(contains(client.boxes[1], "added name \"x\", number \"n9\""))
            << client.boxes[1];
    }
}

const ServerRow Y = user("y", "n7");

INSTANTIATE_TEST_SUITE_P(
    Doubt, LostSessionDoubtTest,
    ::testing::Values(
        DoubtCase{"committed", X, false, [](Client &c) { c.applyAgain(); }, 1, {X, X}},
        DoubtCase{"undecidable", X, true, [](Client &c) { c.applyAgain(); }, 2, {X, X, X}},
        // Changed again before the settle: sent as a change from what the server holds.
        DoubtCase{"edited_again",
                  Y,
                  false,
                  [](Client &c) { c.set("y", 2, "n8"); },
                  1,
                  {X, user("y", "n8")}},
        DoubtCase{"deleted_again", Y, false, [](Client &c) { c.remove("y"); }, 1, {X}}),
    [](const auto &info) { return std::string(info.param.name); });

// A transaction of the caller's that lost its session must not go on, half, on a new one.
TEST(LostSessionTest, CallersTransactionEndsWithItsSession)
{
    TestDatabase db("data_lost_callers_tx");
    TSQLConnection connection;
    connection.settings() = db.settings();
    connection.beginTransaction();
    connection.execute("insert into users (name) values (?)", {SqlParam::ofText("first")});
    db.exec("KILL " + std::to_string(connection.sessionId()));
    ASSERT_TRUE(db.sessionsEnded()); // KILL only asks the server to end it
    EXPECT_THROW(
        connection.execute("insert into users (name) values (?)", {SqlParam::ofText("second")}),
        EDatabaseError);
    EXPECT_TRUE(connection.inTransaction());
    try {
        connection.commit();
        ADD_FAILURE() << "a commit of a lost transaction succeeded";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), "The connection to the server was lost during the transaction");
    }
    connection.rollback();
    EXPECT_FALSE(connection.inTransaction());
    connection.execute("insert into users (name) values (?)", {SqlParam::ofText("later")});
    ASSERT_EQ(db.users().size(), 1u);
    EXPECT_EQ(db.users()[0][0], "later");
}

// ---- a refused change never keeps the user from the server's rows ---------------------

struct RefreshCase {
    const char *name;
    bool asked;   // a question is installed
    bool discard; // its answer
    std::size_t boxes;
    std::size_t pending;
    const char *number; // of the current record afterwards
};

std::ostream &operator<<(std::ostream &os, const RefreshCase &c)
{
    return os << c.name;
}

class RefreshPendingTest : public ::testing::TestWithParam<RefreshCase>
{
};

TEST_P(RefreshPendingTest, RefreshWithARefusedChangePending)
{
    const RefreshCase &c = GetParam();
    TestDatabase db(std::string("data_refresh_pending_") + c.name);
    db.insertUser(A);
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay);
    std::vector<std::size_t> questions;
    if (c.asked)
        client.ds.confirmDiscardOnRefresh = [&](TSimpleDataSet &, std::size_t pending) {
            questions.push_back(pending);
            return c.discard;
        };
    db.exec("update users set number = 'other'"); // another user was first
    client.set("a", 2, "mine");
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_EQ(client.boxes[0], "Record not found or changed by another user");

    client.act([&] { client.ds.refresh(); });
    EXPECT_EQ(questions, c.asked ? std::vector<std::size_t>{1} : std::vector<std::size_t>{});
    EXPECT_EQ(client.boxes.size(), c.boxes);
    EXPECT_EQ(client.ds.changeCount(), c.pending);
    EXPECT_EQ(client.ds.field(2).asString(), c.number);
    if (c.pending == 0) {
        client.set("a", 2, "n5"); // and the next post works
        EXPECT_EQ(client.boxes.size(), c.boxes);
        EXPECT_EQ(db.users(), Rows{user("a", "n5")});
    }
}

INSTANTIATE_TEST_SUITE_P(Refresh, RefreshPendingTest,
                         ::testing::Values(RefreshCase{"discarded", true, true, 1, 0, "other"},
                                           RefreshCase{"kept", true, false, 1, 1, "mine"},
                                           RefreshCase{"no_question_refuses", false, false, 2, 1,
                                                       "mine"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- a commit in doubt: nothing lost, nothing sent twice -------------------------------

// Short limits, so that a held reply becomes a lost session quickly.
const std::initializer_list<std::pair<const char *, const char *>> QuickLimits = {
    {"ConnectTimeout", "2"}, {"ReadTimeout", "2"}, {"WriteTimeout", "2"}};

// A COMMIT whose reply the network holds: the read limit ends the wait, the session that
// sent it is still open on the server, and the settle ends it there before it reads the
// rows. The change is written once and nothing is shown.
TEST(InDoubtTest, HeldCommitReplyIsSettledAsCommitted)
{
    TestDatabase db("data_doubt_held_commit");
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay, QuickLimits);
    relay.cutAt("COMMIT", Cut::Hold);
    client.append(X);
    ASSERT_EQ(relay.cuts(), 1);
    EXPECT_TRUE(client.boxes.empty()) << client.boxes[0];
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(db.users(), Rows{X});
    client.set("x", 2, "n8");
    EXPECT_TRUE(client.boxes.empty()) << client.boxes[0];
    EXPECT_EQ(db.users(), Rows{user("x", "n8")});
}

// A statement whose reply is held before COMMIT: the limit makes it a lost session, the
// server rolls the transaction back, and the change stays pending for the next post.
TEST(InDoubtTest, HeldStatementReplyLeavesTheChangePending)
{
    TestDatabase db("data_doubt_held_update");
    db.insertUser(A);
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay, QuickLimits);
    relay.cutAt("update", Cut::Hold, true);
    client.set("a", 2, "n2");
    ASSERT_EQ(relay.cuts(), 1);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_TRUE(contains(client.boxes[0], "Lost connection")) << client.boxes[0];
    EXPECT_EQ(client.ds.changeCount(), 1u);
    relay.cutAll(); // the network gives up: the server rolls back and frees the row
    ASSERT_TRUE(db.sessionsEnded());
    EXPECT_EQ(db.users(), Rows{A});
    client.applyAgain();
    EXPECT_EQ(client.boxes.size(), 1u);
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(db.users(), Rows{A2});
}

// While the server that ran the COMMIT cannot be reached the outcome is undecided: the
// change stays in doubt and counted, nothing is sent, each post asks again. Changes made
// meanwhile (a later insert, the in-doubt record deleted again) are kept; once the server
// answers, each reaches the table exactly once.
TEST(InDoubtTest, UnreachableServerLeavesTheCommitInDoubt)
{
    TestDatabase db("data_doubt_unreachable");
    db.insertUser(A);
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay, QuickLimits);
    relay.cutAt("COMMIT", Cut::After);
    relay.refuse(true);
    client.append(X);
    ASSERT_EQ(relay.cuts(), 1);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_TRUE(contains(client.boxes[0], "cannot be told yet")) << client.boxes[0];
    EXPECT_TRUE(contains(client.boxes[0], "added name \"x\", number \"n9\"")) << client.boxes[0];
    EXPECT_EQ(db.users(), (Rows{A, X})); // the server did commit

    client.remove("x"); // the in-doubt insert deleted again: still something to settle
    client.append(B);
    EXPECT_EQ(client.boxes.size(), 3u);
    EXPECT_GE(client.ds.changeCount(), 1u);
    EXPECT_EQ(db.users(), (Rows{A, X})) << "nothing sent while in doubt";

    relay.refuse(false);
    client.applyAgain();
    EXPECT_EQ(client.boxes.size(), 3u) << client.boxes.back();
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(sorted(db.users()), sorted(Rows{A, B}));
}

// The rows can never tell (another client wrote the same row meanwhile): what was in doubt
// is named and not sent again; changes posted after it stay pending, are named, and go out
// once with the next post.
TEST(InDoubtTest, UndecidableSettleKeepsLaterEdits)
{
    TestDatabase db("data_doubt_undecidable_later");
    db.insertUser(A);
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay, QuickLimits);
    relay.cutAt("COMMIT", Cut::After);
    relay.refuse(true);
    client.append(X);
    ASSERT_EQ(client.boxes.size(), 1u);
    client.set("a", 2, "n2"); // posted while the server is away
    ASSERT_EQ(client.boxes.size(), 2u);
    db.insertUser(X); // another client
    relay.refuse(false);

    client.applyAgain();
    ASSERT_EQ(client.boxes.size(), 3u);
    const std::string &box = client.boxes[2];
    EXPECT_TRUE(contains(box, "please check:\r\nadded name \"x\", number \"n9\"")) << box;
    EXPECT_TRUE(contains(box, "will be saved with the next post:\r\nchanged name \"a\", number "
                              "\"n2\""))
        << box;
    EXPECT_EQ(client.ds.changeCount(), 1u);
    EXPECT_EQ(sorted(db.users()), sorted(Rows{A, X, X}));

    client.applyAgain();
    EXPECT_EQ(client.boxes.size(), 3u) << client.boxes.back();
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(sorted(db.users()), sorted(Rows{A2, X, X})) << "never sent twice";
}

// The settle's own session is lost before it reads the rows: that loss must not take the
// place of the session that sent the COMMIT. Undecided then; the next post settles
// against the right session and sends nothing twice.
TEST(InDoubtTest, SettlesOwnSessionLost)
{
    TestDatabase db("data_doubt_settle_lost");
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay, QuickLimits);
    relay.cutAt("COMMIT", Cut::Hold);
    relay.cutAt("set session wsrep_sync_wait", Cut::Before); // the settle's first statement
    client.append(X);
    ASSERT_EQ(relay.cuts(), 2);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_TRUE(contains(client.boxes[0], "cannot be told yet")) << client.boxes[0];
    EXPECT_EQ(client.ds.changeCount(), 1u);

    client.applyAgain();
    EXPECT_EQ(client.boxes.size(), 1u) << client.boxes.back();
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(db.users(), Rows{X}) << "never sent twice";
}

// Closing and refreshing count a commit in doubt as pending.
TEST(InDoubtTest, RefreshAsksWhileACommitIsInDoubt)
{
    TestDatabase db("data_doubt_refresh_asks");
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay, QuickLimits);
    std::vector<std::size_t> questions;
    client.ds.confirmDiscardOnRefresh = [&](TSimpleDataSet &, std::size_t pending) {
        questions.push_back(pending);
        return false;
    };
    relay.cutAt("COMMIT", Cut::After);
    relay.refuse(true);
    client.append(X);
    client.remove("x");
    EXPECT_EQ(client.ds.changeCount(), 1u);
    client.act([&] { client.ds.refresh(); });
    EXPECT_EQ(questions, std::vector<std::size_t>{1});
}

// Refresh gives a commit in doubt up only once the session that sent it has ended on the
// server: a COMMIT still held there could otherwise land after the rows were read again.
// The question says the changes may have been written.
TEST(InDoubtTest, RefreshEndsTheSessionOfACommitInDoubtFirst)
{
    TestDatabase db("data_doubt_refresh_ends");
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay, QuickLimits);
    relay.cutAt("COMMIT", Cut::Hold); // the session stays open on the server
    relay.refuse(true);               // and the settle cannot reach it
    client.append(X);
    ASSERT_EQ(client.boxes.size(), 1u);
    ASSERT_TRUE(client.ds.commitInDoubt());
    const std::vector<std::string> held = db.sessions();
    ASSERT_FALSE(held.empty());
    relay.refuse(false);

    std::vector<std::size_t> asked;
    client.ds.confirmDiscardOnRefresh = [&](TSimpleDataSet &d, std::size_t pending) {
        EXPECT_TRUE(d.commitInDoubt());
        EXPECT_TRUE(d.isBusy()) << "nothing moves the dataset while it asks";
        asked.push_back(pending);
        return true;
    };
    client.act([&] { client.ds.refresh(); });
    EXPECT_EQ(asked, std::vector<std::size_t>{1});
    EXPECT_EQ(client.boxes.size(), 1u) << client.boxes.back();
    EXPECT_FALSE(client.ds.commitInDoubt());
    EXPECT_EQ(client.ds.changeCount(), 0u);
    for (const std::string &id : held) {
        const std::vector<std::string> now = db.sessions();
        EXPECT_EQ(std::find(now.begin(), now.end(), id), now.end()) << "session " << id;
    }
    EXPECT_EQ(db.users(), Rows{X});
    EXPECT_EQ(client.ds.recordCount(), 1u);
}

// A host that keeps the connection open but answers nothing: the connect limit ends the
// wait with an error, and once it answers again the next post works.
TEST(InDoubtTest, StalledServerFailsWithinTheLimits)
{
    TestDatabase db("data_doubt_stalled");
    db.insertUser(A);
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay, QuickLimits);
    relay.stall(true);
    client.set("a", 2, "n2");
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_TRUE(contains(client.boxes[0], "Lost connection")) << client.boxes[0];
    EXPECT_EQ(client.ds.changeCount(), 1u);
    relay.stall(false);
    relay.cutAll();
    client.applyAgain();
    EXPECT_EQ(client.boxes.size(), 1u) << client.boxes.back();
    EXPECT_EQ(db.users(), Rows{A2});
}

// A certificate that does not verify is not a lost session: one connection attempt only.
TEST(ErrorClassTest, CertificateRefusalIsTriedOnce)
{
    TestDatabase db("data_cert_refused_once");
    FaultRelay relay(TestDatabase::port());
    TSimpleDataSet ds;
    ConnectionSettings s = db.settings();
    s.params.set("Port", std::to_string(relay.port()));
    s.params.set("SslMode", "verify_ca");
    // A certificate that signed nothing: the server's own does not verify against it.
    s.params.set("SslCa", TestDatabase::buildDir() + "/testdb/tls/server.pem");
    ds.connection().settings() = s;
    try {
        ds.open();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(contains(e.message(), "certificate does not verify")) << e.message();
    }
    EXPECT_EQ(relay.connections(), 1);
}

struct LostCase {
    int code;
    bool lost;
};

// MariaDB's numbers: 4031 is no "disconnected for inactivity" there.
TEST(ErrorClassTest, SessionLostErrorNumbers)
{
    for (const LostCase &c : {LostCase{2006, true}, LostCase{2013, true}, LostCase{2055, true},
                              LostCase{1927, true}, LostCase{1053, true}, LostCase{1047, true},
                              LostCase{1180, true}, LostCase{2026, true}, LostCase{4031, false},
                              LostCase{1045, false}, LostCase{1213, false}})
        EXPECT_EQ(TSQLConnection::isSessionLost(c.code), c.lost) << c.code;
    EXPECT_FALSE(TSQLConnection::isSessionLost(EDatabaseError("x", 2026), false))
        << "a failed connect is no lost session";
}

// localhost with a port is that port over TCP, never the local socket.
TEST(HostNameTest, LocalhostWithAPortUsesTcp)
{
    TestDatabase db("data_localhost_port");
    db.insertUser(A);
    for (const bool portLine : {false, true}) {
        TSimpleDataSet ds;
        ConnectionSettings s = db.settings();
        s.params.remove("Port");
        if (portLine) {
            s.params.set("HostName", "localhost");
            s.params.set("Port", std::to_string(TestDatabase::port()));
        } else {
            s.params.set("HostName", "localhost:" + std::to_string(TestDatabase::port()));
        }
        ds.connection().settings() = s;
        ds.open();
        EXPECT_EQ(ds.recordCount(), 1u);
        EXPECT_EQ(ds.connection().serverName(),
                  "localhost:" + std::to_string(TestDatabase::port()));
    }
}

// Plain servers in a list: the first one that answers is used, a dead one is passed over.
TEST(HostNameTest, PlainServersInAList)
{
    TestDatabase db("data_plain_list");
    db.insertUser(A);
    FaultRelay dead(TestDatabase::port());
    dead.stall(true);
    TSimpleDataSet ds;
    ConnectionSettings s = db.settings();
    s.params.set("HostName", "127.0.0.1:" + std::to_string(dead.port()) + ", 127.0.0.1:" +
                                 std::to_string(TestDatabase::port()));
    s.params.set("ConnectTimeout", "2");
    ds.connection().settings() = s;
    ds.open();
    EXPECT_EQ(ds.recordCount(), 1u);
    EXPECT_EQ(ds.connection().serverIndex(), 1u);
}

// A server whose cluster check fails (here its connection is lost during it) is passed
// over for the next; with no next one its own error is shown.
TEST(HostNameTest, ServerFailingTheClusterCheckIsPassedOver)
{
    TestDatabase db("data_plain_list_check");
    db.insertUser(A);
    FaultRelay first(TestDatabase::port());
    first.cutAt("select @@wsrep_on", Cut::Before);
    TSimpleDataSet ds;
    ConnectionSettings s = db.settings();
    s.params.set("SslMode", "disabled"); // the relay reads the packets
    s.params.set("HostName", "127.0.0.1:" + std::to_string(first.port()) + ", 127.0.0.1:" +
                                 std::to_string(TestDatabase::port()));
    ds.connection().settings() = s;
    ds.open();
    EXPECT_EQ(first.cuts(), 1);
    EXPECT_EQ(ds.connection().serverIndex(), 1u);
    EXPECT_EQ(ds.recordCount(), 1u);
}

// Every TCP session has keepalive on, so a peer that vanished while the window stood idle
// is found without waiting for the next call.
TEST(SessionLimitsTest, TcpSessionsKeepAlive)
{
    TestDatabase db("data_keepalive");
    TSQLConnection connection;
    connection.settings() = db.settings();
    connection.open();
    // One session, however many descriptors stand for its socket (the driver keeps one of
    // its own for Cancel): told apart by their local ports.
    std::set<int> sessions;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in peer{}, self{};
        socklen_t length = sizeof peer, selfLength = sizeof self;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != TestDatabase::port() ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&self), &selfLength) != 0)
            continue;
        int on = 0;
        socklen_t size = sizeof on;
        ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &size), 0);
        EXPECT_EQ(on, 1);
        sessions.insert(ntohs(self.sin_port));
    }
    EXPECT_EQ(sessions.size(), 1u);
}

// A limit that is not whole seconds is refused by name before any connection is tried.
TEST(SessionLimitsTest, BadLimitIsRefusedByName)
{
    TestDatabase db("data_bad_limit");
    TSQLConnection connection;
    connection.settings() = db.settings();
    connection.settings().params.set("WriteTimeout", "0.5");
    try {
        connection.open();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), "WriteTimeout: Invalid time limit: 0.5 (whole seconds, 1 to 86400)");
    }
    EXPECT_FALSE(connection.isOpen());
}

} // namespace
