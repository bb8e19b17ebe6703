// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/SQLConnection.h"
#include "tests/common/TestRows.h"

#include <string>
#include <vector>

/// A database of its own on the private test server, made fresh for one test (tests run
/// in parallel processes). Fails the test when the server cannot be reached.
class TestDatabase
{
  public:
    /// Creates (or re-creates) database `name` with an empty users table.
    explicit TestDatabase(const std::string &name);
    ~TestDatabase();
    // A copy would drop the database when it goes.
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const std::string &name() const { return m_name; }
    static int port();
    static std::string host() { return "127.0.0.1"; }
    static std::string buildDir();

    /// Settings that reach this database through the project's driver module.
    ConnectionSettings settings() const;

    /// Runs SQL as root on this database; throws std::runtime_error on failure.
    void exec(const std::string &sql) const;
    /// Rows of a query, every value as text.
    std::vector<ServerRow> rows(const std::string &sql) const;
    /// Every users row, in server order.
    std::vector<ServerRow> users() const
    {
        return rows("select name, password, number, languages, control from users");
    }
    /// Inserts one users row (nullopt for NULL) through a prepared statement.
    void insertUser(const ServerRow &row) const;
    /// Ids of the server sessions on this database, the asking one left out.
    std::vector<std::string> sessions() const;
    /// Whether every session on this database has ended; waits a while for the server to
    /// finish ending one that the client has already closed.
    bool sessionsEnded() const;

  private:
    std::string m_name;
};
