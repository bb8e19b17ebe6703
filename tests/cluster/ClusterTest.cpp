// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The program on a three-node cluster: replication, write conflicts and nodes that die.
#include "tests/cluster/ClusterSupport.h"
#include "tests/cluster/CommitRelay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

ServerRow r(std::initializer_list<const char *> values)
{
    ServerRow row;
    for (const char *v : values)
        row.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    return row;
}

std::string allNodes()
{
    return cluster::hostList({cluster::port(1), cluster::port(2), cluster::port(3)});
}

const char *const Deadlock = "Deadlock found when trying to get lock; try restarting transaction";

TEST_F(ClusterTest, PostedChangeIsOnEveryNode)
{
    ClusterDatabase db("cluster_replicates");
    db.exec(1, "insert into users values ('ann', 'pw', '1', 1, 0)");
    ClusterClient client(db, allNodes());
    EXPECT_EQ(client.add({"bob", "pb", "2", "2", "1"}), "");
    EXPECT_EQ(client.change("ann", {{"number", "11"}}), "");
    EXPECT_EQ(client.ds.changeCount(), 0u);
    const std::vector<ServerRow> expected{r({"ann", "pw", "11", "1", "0"}),
                                          r({"bob", "pb", "2", "2", "1"})};
    for (int node : {1, 2, 3})
        EXPECT_EQ(db.users(node), expected) << "node " << node;
}

// The loser of a write conflict between two nodes is told with the server's text and keeps
// its change; once it re-reads the winner's row its own change goes through.
TEST_F(ClusterTest, SameRowThroughTwoNodesLoserKeepsItsChange)
{
    ClusterDatabase db("cluster_conflict");
    db.exec(1, "insert into users values ('ann', 'pw', '1', 1, 0)");
    CommitRelay relay(cluster::port(1));
    ClusterClient loser(db, cluster::hostList({relay.port(), cluster::port(2)}));
    // The winner commits through node 2 while the loser's update waits for its COMMIT.
    relay.onNextCommit(CommitRelay::AtCommit::RunFirst,
                       [&] { db.exec(2, "update users set number = '2' where name = 'ann'"); });
    EXPECT_THAT(loser.change("ann", {{"password", "mine"}}), ::testing::HasSubstr(Deadlock));
    EXPECT_EQ(loser.ds.changeCount(), 1u);
    EXPECT_EQ(db.users(1), std::vector<ServerRow>{r({"ann", "pw", "2", "1", "0"})});

    // Sent again, the change finds the winner's row in its place and is refused again.
    EXPECT_EQ(loser.ds.applyUpdates(0), 1);
    EXPECT_EQ(englishText(loser.ds.lastApplyError()),
              "Record not found or changed by another user");
    EXPECT_EQ(loser.ds.changeCount(), 1u);

    // Re-read, the winner's row takes the loser's change.
    loser.ds.close();
    loser.ds.open();
    EXPECT_EQ(loser.change("ann", {{"password", "mine"}}), "");
    for (int node : {1, 2, 3})
        EXPECT_EQ(db.users(node), std::vector<ServerRow>{r({"ann", "mine", "2", "1", "0"})})
            << "node " << node;
}

TEST_F(ClusterTest, NodeKilledUnderTheProgramNextPostGoesThroughTheNext)
{
    ClusterDatabase db("cluster_failover");
    ClusterClient client(db, allNodes());
    EXPECT_EQ(client.add({"ann", "pw", "1", "1", "0"}), "");
    EXPECT_EQ(client.ds.connection().serverIndex(), 0u);
    cluster::script("kill 1");
    EXPECT_EQ(client.add({"bob", "pb", "2", "2", "1"}), "");
    EXPECT_EQ(client.change("ann", {{"number", "11"}}), "");
    EXPECT_EQ(client.ds.connection().serverIndex(), 1u);
    EXPECT_EQ(client.ds.changeCount(), 0u);
    const std::vector<ServerRow> expected{r({"ann", "pw", "11", "1", "0"}),
                                          r({"bob", "pb", "2", "2", "1"})};
    EXPECT_EQ(db.users(2), expected);
    EXPECT_EQ(db.users(3), expected);
}

struct CommitKill {
    const char *name;
    bool committed; // whether node 1 dies after its COMMIT went through
};

std::ostream &operator<<(std::ostream &os, const CommitKill &c)
{
    return os << c.name;
}

class ClusterCommitKill : public ClusterTest, public ::testing::WithParamInterface<CommitKill>
{
};

// Node 1 dies while the program waits for its COMMIT's reply. Whether it committed can be
// told only once node 1 has let that session go: while it cannot be reached, the change
// stays in doubt and nothing is sent; once it is back, the next post settles, and the
// change ends up on the cluster exactly once either way.
TEST_P(ClusterCommitKill, SettledOnceTheNodeAnswersNothingLostOrDoubled)
{
    const CommitKill &c = GetParam();
    ClusterDatabase db(std::string("cluster_commit_kill_") + c.name);
    db.exec(1, "insert into users values ('ann', 'pw', '1', 1, 0)");
    CommitRelay relay(cluster::port(1));
    ClusterClient client(db, cluster::hostList({relay.port(), cluster::port(2)}),
                         {{"ConnectTimeout", "2"}});
    std::atomic<bool> killed{false};
    if (c.committed) {
        relay.onNextCommit(CommitRelay::AtCommit::CutAfterSend, [&] {
            // Certified once node 2 holds the row.
            for (int i = 0; i < 300 && db.users(2).size() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            cluster::script("kill 1");
            killed = true;
        });
    } else {
        relay.onNextCommit(CommitRelay::AtCommit::RunFirst, [&] {
            cluster::script("kill 1");
            killed = true;
        });
    }
    const std::string error = client.add({"bob", "pb", "2", "2", "1"});
    // Never guessed, never left to the user to check. Settled at once when node 1 still
    // answered the settle (the kill comes after the reply was dropped), else in doubt.
    EXPECT_EQ(error.find("please check"), std::string::npos) << error;
    EXPECT_EQ(client.ds.changeCount(), error.empty() ? 0u : 1u) << error;
    if (!error.empty()) {
        EXPECT_NE(error.find("cannot be told yet"), std::string::npos) << error;
    }
    EXPECT_EQ(db.users(2).size(), c.committed ? 2u : 1u) << "nothing sent twice";

    for (int i = 0; i < 600 && !killed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(killed);
    cluster::script("start 1");
    EXPECT_EQ(client.change("ann", {{"number", "11"}}), "");
    EXPECT_EQ(client.ds.changeCount(), 0u);
    const std::vector<ServerRow> expected{r({"ann", "pw", "11", "1", "0"}),
                                          r({"bob", "pb", "2", "2", "1"})};
    for (int node : {1, 2, 3})
        EXPECT_EQ(db.users(node), expected) << "node " << node;
}

INSTANTIATE_TEST_SUITE_P(Kills, ClusterCommitKill,
                         ::testing::Values(CommitKill{"BeforeCommit", false},
                                           CommitKill{"AfterCommit", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A node left alone refuses the change; it stays pending and goes out once the cluster has
// its majority again.
TEST_F(ClusterTest, MajorityLostChangeStaysPending)
{
    ClusterDatabase db("cluster_no_quorum");
    ClusterClient client(db, allNodes());
    cluster::script("kill 2");
    cluster::script("kill 3");
    EXPECT_NE(client.add({"ann", "pw", "1", "1", "0"}), "");
    EXPECT_EQ(client.ds.changeCount(), 1u);

    cluster::script("start");
    EXPECT_EQ(client.change("ann", {{"number", "11"}}), "");
    EXPECT_EQ(client.ds.changeCount(), 0u);
    for (int node : {1, 2, 3})
        EXPECT_EQ(db.users(node), std::vector<ServerRow>{r({"ann", "pw", "11", "1", "0"})})
            << "node " << node;
}

// A node that stops answering (SIGSTOP) is passed over within the connect limit: the
// program starts on the next node and reads the table there.
TEST_F(ClusterTest, StalledNodeIsLeftForTheNext)
{
    ClusterDatabase db("cluster_stalled_node");
    db.exec(1, "insert into users values ('ann', 'pw', '1', 1, 0)");
    cluster::script("pause 1");
    struct Resume {
        ~Resume() { cluster::script("resume 1"); }
    } resume;
    ClusterClient client(db, allNodes(), {{"ConnectTimeout", "2"}});
    EXPECT_EQ(client.ds.connection().serverIndex(), 1u);
    EXPECT_EQ(client.ds.recordCount(), 1u);
}

} // namespace
