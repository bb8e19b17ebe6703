// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The settle of a commit in doubt acts on a session only when all of it matches: after a
// real restart of the server another instance on the same account gets the same session
// number, and behind the same address another server can answer. And Cancel reaches
// every session the connection is waiting on, a settle's own and the servers of a list.
#include "data/SimpleDataSet.h"
#include "session/Exceptions.h"
#include "tests/common/FaultRelay.h"
#include "tests/common/PostingClient.h"
#include "tests/common/RootClient.h"
#include "tests/common/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace
{

using Rows = std::vector<ServerRow>;
using Cut = FaultRelay::Cut;

const ServerRow X = {"x", "pw", "n9", "1", "0"};

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

/// The program's dataset through a relay that gives up on a connect soon.
struct Client : PostingClient {
    Client(const TestDatabase &db, const FaultRelay &relay)
        : PostingClient(db, relay, {{"ConnectTimeout", "2"}})
    {
    }
};

std::string testDbDir()
{
    return std::getenv("QUENMARROW_TEST_DB");
}

/// Stops the tests' server and starts it again on its port, for real: its session
/// numbers start again from the bottom.
void restartServer()
{
    const int port = TestDatabase::port();
    const std::string script = std::string(QM_SOURCE_DIR) + "/scripts/db.sh";
    ASSERT_EQ(std::system(("bash " + script + " stop " + testDbDir()).c_str()), 0);
    ASSERT_EQ(std::system(("bash " + script + " start " + testDbDir() + " " +
                           std::to_string(port) + " >/dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(TestDatabase::port(), port) << "the server came back on another port";
}

/// A private server of the test's own, started for it and stopped after.
class SecondServer
{
  public:
    SecondServer() : m_dir(TestDatabase::buildDir() + "/settle_otherdb")
    {
        EXPECT_EQ(std::system(("bash " + script() + " start " + m_dir + " >/dev/null").c_str()), 0);
        std::ifstream(m_dir + "/port") >> m_port;
    }
    ~SecondServer() { std::system(("bash " + script() + " stop " + m_dir).c_str()); }
    int port() const { return m_port; }

  private:
    static std::string script() { return std::string(QM_SOURCE_DIR) + "/scripts/db.sh"; }
    std::string m_dir;
    int m_port = 0;
};

std::uint64_t threadIdOf(st_mysql *m)
{
    const auto rows = rootclient::rows(m, "select connection_id()");
    return std::stoull(*rows.at(0).at(0));
}

// A commit in doubt, then the server restarts, and another instance on the same account
// and database gets the number of the session that sent the COMMIT. That session is not
// the lost one: it is left alone, and the settle reads the rows (committed).
TEST(SettleSessionTest, AfterARestartTheSameNumberOnTheSameAccountIsLeftAlone)
{
    TestDatabase db("thread_settle_restart");
    // Numbers well above the first ones a restarted server hands out.
    for (int i = 0; i < 30; ++i)
        rootclient::connect(TestDatabase::port(), db.name(), "the test server");
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay);
    const std::uint64_t committer = client.ds.connection().sessionId();
    ASSERT_GT(committer, 10u);
    relay.cutAt("COMMIT", Cut::After);
    relay.refuse(true);
    client.append(X);
    ASSERT_EQ(relay.cuts(), 1);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_TRUE(contains(client.boxes[0], "cannot be told yet")) << client.boxes[0];

    restartServer();
    rootclient::Session other;
    for (std::uint64_t id = 0; id < committer;) {
        other = rootclient::connect(TestDatabase::port(), db.name(), "the restarted server");
        id = threadIdOf(other.get());
    }
    ASSERT_EQ(threadIdOf(other.get()), committer) << "the number was not handed out again";

    relay.refuse(false);
    client.applyAgain();
    EXPECT_EQ(client.boxes.size(), 1u) << client.boxes.back();
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(db.users(), Rows{X}) << "never sent twice";
    EXPECT_NO_THROW(rootclient::run(other.get(), "select 1")) << "the other instance was killed";
}

// After the COMMIT went out, the address leads to another server holding a database of
// the same name: its sessions and rows say nothing of that COMMIT. Undecided there, and
// nothing is sent; back on the right server, the settle finds the change committed.
TEST(SettleSessionTest, AnotherServerBehindTheSameAddressLeavesItUndecided)
{
    TestDatabase db("thread_settle_elsewhere");
    SecondServer second;
    const int otherPort = second.port();
    ASSERT_GT(otherPort, 0) << "the second server did not start";
    ASSERT_NE(otherPort, TestDatabase::port());
    rootclient::Session elsewhere = rootclient::connect(otherPort, "", "the second server");
    rootclient::run(elsewhere.get(), "drop database if exists " + db.name());
    rootclient::run(elsewhere.get(), "create database " + db.name());
    rootclient::run(elsewhere.get(), "create table " + db.name() +
                                         ".users (name varchar(12), password varchar(30), "
                                         "number varchar(30), languages int, control int)");
    struct Dropper {
        st_mysql *m;
        std::string name;
        ~Dropper() { rootclient::run(m, "drop database if exists " + name); }
    } dropper{elsewhere.get(), db.name()};

    FaultRelay relay(TestDatabase::port());
    Client client(db, relay);
    relay.cutAt("COMMIT", Cut::After);
    relay.refuse(true);
    client.append(X);
    ASSERT_EQ(client.boxes.size(), 1u);

    relay.redirect(otherPort);
    relay.refuse(false);
    client.applyAgain();
    ASSERT_EQ(client.boxes.size(), 2u);
    EXPECT_TRUE(contains(client.boxes[1], "is not the one that received them")) << client.boxes[1];
    EXPECT_EQ(client.ds.changeCount(), 1u);
    EXPECT_TRUE(rootclient::rows(elsewhere.get(), "select * from " + db.name() + ".users").empty())
        << "sent to the other server";

    relay.redirect(TestDatabase::port());
    client.applyAgain();
    EXPECT_EQ(client.boxes.size(), 2u) << client.boxes.back();
    EXPECT_EQ(client.ds.changeCount(), 0u);
    EXPECT_EQ(db.users(), Rows{X}) << "never sent twice";
}

// The settle's own session waits on a network that holds its statement: Cancel cuts it
// too, and the commit stays in doubt for the next post.
TEST(SettleSessionTest, CancelReachesTheSettlesOwnSession)
{
    TestDatabase db("thread_settle_cancel");
    FaultRelay relay(TestDatabase::port());
    Client client(db, relay);
    relay.cutAt("COMMIT", Cut::After);
    relay.refuse(true);
    client.append(X);
    ASSERT_EQ(client.boxes.size(), 1u);
    relay.refuse(false);

    // A read limit far beyond the test's: only the cut can end the held statement.
    TSQLConnection &connection = client.ds.connection();
    connection.settings().params.set("ReadTimeout", "3600");
    relay.cutAt("select @@hostname", Cut::Hold); // the side session's first statement
    auto settle = std::async(std::launch::async, [&] { client.applyAgain(); });
    for (int i = 0; i < 1000 && relay.cuts() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(relay.cuts(), 2);
    connection.interrupt();
    const bool ended = settle.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    relay.release();
    settle.wait();
    connection.clearInterrupt();
    EXPECT_TRUE(ended) << "the cut did not reach the settle's session";
    ASSERT_EQ(client.boxes.size(), 2u);
    EXPECT_TRUE(contains(client.boxes[1], "cannot be told yet")) << client.boxes[1];
    EXPECT_EQ(client.ds.changeCount(), 1u);

    client.applyAgain();
    EXPECT_EQ(client.boxes.size(), 2u) << client.boxes.back();
    EXPECT_EQ(db.users(), Rows{X}) << "never sent twice";
}

// Cancel while the first server of a list has taken the connection but does not greet:
// the attempt ends on the cut, not at ConnectTimeout, and no further server is tried.
TEST(SettleSessionTest, CancelEndsTheConnectAndTriesNoFurtherServer)
{
    TestDatabase db("thread_cancel_list");
    FaultRelay first(TestDatabase::port()), second(TestDatabase::port()),
        third(TestDatabase::port());
    first.stall(true);
    TSQLConnection connection;
    connection.settings() = db.settings();
    connection.settings().params.set(
        "HostName", "127.0.0.1:" + std::to_string(first.port()) + ",127.0.0.1:" +
                        std::to_string(second.port()) + ",127.0.0.1:" +
                        std::to_string(third.port()));
    connection.settings().params.set("SslMode", "disabled");
    // Far beyond the test's wait: only the cut can end the attempt.
    connection.settings().params.set("ConnectTimeout", "3600");
    std::string error;
    auto opening = std::async(std::launch::async, [&] {
        try {
            connection.open();
        } catch (const EDatabaseError &e) {
            error = e.message();
        }
    });
    for (int i = 0; i < 1000 && first.connections() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(first.connections(), 1);
    connection.interrupt();
    const bool ended = opening.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    first.cutAll(); // lets a connect the cut missed end, so the test does not hang
    opening.wait();
    EXPECT_TRUE(ended) << "the cut did not reach the connect";
    EXPECT_FALSE(connection.isOpen());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(second.connections() + third.connections(), 0) << error;
}

} // namespace
