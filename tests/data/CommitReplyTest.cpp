// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// What a failed COMMIT or a locked row means for the change: a reply the client library
// could not take for the server's answer leaves the COMMIT in doubt, never to be sent
// again as if refused; a row another client holds is reported as locked, and the change
// stays pending on the same session.
#include "tests/common/FaultRelay.h"
#include "tests/common/PostingClient.h"
#include "tests/common/RootClient.h"
#include "tests/common/TestServer.h"

#include "data/SimpleDataSet.h"
#include "session/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using Rows = std::vector<ServerRow>;

const ServerRow A = {"a", "pw", "n1", "1", "0"};
const ServerRow A2 = {"a", "pw", "n2", "1", "0"};
const ServerRow X = {"x", "pw", "n9", "1", "0"};

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

struct Client : PostingClient {
    using PostingClient::PostingClient;
    void setNumber(const std::string &name, const std::string &number)
    {
        ds.first();
        while (ds.field(0).asString() != name && !ds.eof())
            ds.next();
        act([&] {
            ds.edit();
            ds.field(2).setText(number);
            ds.post();
        });
    }
};

// The server committed, but the reply the client got was an error of the client library's
// own numbers: in doubt, settled against the rows, and written once.
class ClientErrorAfterCommitTest : public ::testing::TestWithParam<int>
{
};

TEST_P(ClientErrorAfterCommitTest, IsInDoubtAndNeverSentTwice)
{
    TestDatabase db("data_commit_reply_" + std::to_string(GetParam()));
    FaultRelay relay(TestDatabase::port());
    Client client(db, &relay);
    relay.answerAt("COMMIT", GetParam());
    client.append(X);
    ASSERT_EQ(relay.cuts(), 1);
    EXPECT_TRUE(client.boxes.empty()) << client.boxes[0];
    EXPECT_EQ(client.ds.changeCount(), 0u);
    client.applyAgain();
    EXPECT_EQ(db.users(), Rows{X}) << "sent again as if refused";
}

// Malformed packet, commands out of sync, unknown error.
INSTANTIATE_TEST_SUITE_P(ClientErrors, ClientErrorAfterCommitTest,
                         ::testing::Values(2027, 2014, 2000));

struct LockWaitCase {
    const char *readTimeout;
    long rowLockWait;   // seconds
    long tableLockWait; // seconds
};

// Every session waits for a lock for less than the read limit, or a locked row would look
// like a lost connection. Lowered only, never raised above the server's own (50 seconds
// for a row, a day for a table).
TEST(LockWaitTest, SessionWaitsForLocksLessThanTheReadLimit)
{
    TestDatabase db("data_lock_wait_limits");
    for (const LockWaitCase c : {LockWaitCase{"1", 0, 0}, LockWaitCase{"3", 2, 2},
                                 LockWaitCase{"30", 20, 20}, LockWaitCase{" 90 ", 50, 60}}) {
        TSQLConnection connection;
        connection.settings() = db.settings();
        connection.settings().params.set("ReadTimeout", c.readTimeout);
        struct Sink : RowSink {
            std::vector<long> values;
            void columns(const std::vector<dbx::ColumnInfo> &) override {}
            void row(const char *const *v, const unsigned long *) override
            {
                values = {std::stol(v[0]), std::stol(v[1])};
            }
        } sink;
        connection.query("select @@innodb_lock_wait_timeout, @@lock_wait_timeout", sink);
        EXPECT_EQ(sink.values, (std::vector<long>{c.rowLockWait, c.tableLockWait}))
            << c.readTimeout;
    }
}

struct HeldLock {
    const char *name;
    std::vector<std::string> take; // what the other client runs to hold it
    const char *release;
};

std::ostream &operator<<(std::ostream &os, const HeldLock &c)
{
    return os << c.name;
}

class LockHeldTest : public ::testing::TestWithParam<HeldLock>
{
};

// Another client holds the row, or the whole table: the post says the record is locked by
// another user, the change stays pending on the same session, and goes out once the lock
// is let go.
TEST_P(LockHeldTest, IsReportedAsLockedAndTheChangeStaysPending)
{
    const HeldLock &c = GetParam();
    TestDatabase db(std::string("data_lock_held_") + c.name);
    db.insertUser(A);
    Client client(db, nullptr, {{"ReadTimeout", "3"}});
    const std::uint64_t session = client.ds.connection().sessionId();
    rootclient::Session other = rootclient::connect(TestDatabase::port(), db.name(), "the server");
    for (const std::string &sql : c.take)
        rootclient::run(other.get(), sql);

    client.setNumber("a", "n2");
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_TRUE(contains(client.boxes[0], "Record locked by another user\r\n")) << client.boxes[0];
    EXPECT_TRUE(contains(client.boxes[0], "Lock wait timeout exceeded")) << client.boxes[0];
    EXPECT_EQ(client.ds.changeCount(), 1u);
    EXPECT_EQ(client.ds.connection().sessionId(), session) << "taken for a lost session";

    rootclient::run(other.get(), c.release);
    client.applyAgain();
    EXPECT_EQ(client.boxes.size(), 1u) << client.boxes.back();
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(db.users(), Rows{A2});
}

INSTANTIATE_TEST_SUITE_P(
    Held, LockHeldTest,
    ::testing::Values(HeldLock{"row",
                               {"start transaction",
                                "select * from users where name = 'a' for update"},
                               "rollback"},
                      HeldLock{"table", {"lock tables users write"}, "unlock tables"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
