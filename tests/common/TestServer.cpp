// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/common/TestServer.h"

#include "tests/common/RootClient.h"

#include <gtest/gtest.h>
#include <mysql.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

namespace
{

// A variable that is set but empty counts as unset, and the built-in default is used.
std::string testDbDir()
{
    const char *dir = std::getenv("QUENMARROW_TEST_DB");
    return dir && *dir ? dir : QM_DEFAULT_TEST_DB;
}

using Mysql = rootclient::Session;

Mysql connectRoot(const std::string &database)
{
    return rootclient::connect(TestDatabase::port(), database, "the test server");
}

} // namespace

int TestDatabase::port()
{
    // The file is read again at each call and nothing is cached. A missing file and one without a
    // number both fail the extraction below and throw.
    std::ifstream in(testDbDir() + "/port");
    int p = 0;
    if (!(in >> p))
        throw std::runtime_error("the test server is not running (no port file)");
    return p;
}

std::string TestDatabase::buildDir()
{
    const char *dir = std::getenv("QUENMARROW_BUILD_DIR");
    return dir && *dir ? dir : QM_DEFAULT_BUILD_DIR;
}

// The first session names no database, since this one may not exist yet. Dropping first clears
// what an earlier run left behind. The name is put between backticks as it is, so it must not
// contain one. The table has no key or unique index, so identical rows are allowed.
TestDatabase::TestDatabase(const std::string &name) : m_name(name)
{
    Mysql m = connectRoot("");
    rootclient::run(m.get(), "DROP DATABASE IF EXISTS `" + m_name + "`");
    rootclient::run(m.get(), "CREATE DATABASE `" + m_name + "` DEFAULT CHARSET utf8mb4");
    exec("CREATE TABLE users (name varchar(12), password varchar(30), number varchar(30), "
         "languages int, control int) DEFAULT CHARSET=utf8mb4");
}

TestDatabase::~TestDatabase()
{
    // An exception leaving a destructor would end the process, so a failed drop is swallowed. The
    // constructor removes the leftover when the same name is used again.
    try {
        Mysql m = connectRoot("");
        rootclient::run(m.get(), "DROP DATABASE IF EXISTS `" + m_name + "`");
    } catch (...) {
    }
}

ConnectionSettings TestDatabase::settings() const
{
    ConnectionSettings s;
    s.libraryName = buildDir() + "/libdbexpmysql.so";
    s.params.set("HostName", host());
    s.params.set("Port", std::to_string(port()));
    s.params.set("Database", m_name);
    s.params.set("User_Name", "root");
    s.params.set("Password", "");
    return s;
}

// Each call logs in anew, so session state such as an open transaction or a user variable does not
// carry over to the next call.
void TestDatabase::exec(const std::string &sql) const
{
    Mysql m = connectRoot(m_name);
    rootclient::run(m.get(), sql);
}

std::vector<ServerRow> TestDatabase::rows(const std::string &sql) const
{
    Mysql m = connectRoot(m_name);
    return rootclient::rows(m.get(), sql);
}

std::vector<std::string> TestDatabase::sessions() const
{
    std::vector<std::string> ids;
    for (const ServerRow &r : rows("select id from information_schema.processlist where db = '" +
                                   m_name + "' and id <> connection_id()"))
        ids.push_back(*r[0]);
    return ids;
}

// Asks up to 200 times with 50 ms between, so it gives up after about 10 seconds plus the time of
// the queries.
bool TestDatabase::sessionsEnded() const
{
    // The server ends a session shortly after the client's quit arrives.
    for (int i = 0; i < 200; ++i) {
        if (sessions().empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void TestDatabase::insertUser(const ServerRow &row) const
{
    // Escaping depends on the connection's character set, so the session is opened before the text
    // is built.
    Mysql m = connectRoot(m_name);
    std::string sql = "insert into users values (";
    for (std::size_t i = 0; i < row.size(); ++i) {
        sql += i ? ", " : "";
        if (!row[i]) {
            sql += "NULL";
            continue;
        }
        // At worst each byte becomes two, and the library adds a closing zero: O'Brien has 7
        // bytes, gets 15, and shrinks to the 8 of O\'Brien. Numbers are quoted as well, and the
        // server converts them.
        std::string esc(row[i]->size() * 2 + 1, '\0');
        esc.resize(mysql_real_escape_string(m.get(), esc.data(), row[i]->data(), row[i]->size()));
        sql += "'" + esc + "'";
    }
    rootclient::run(m.get(), sql + ")");
}
