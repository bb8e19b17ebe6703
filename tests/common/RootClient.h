// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "tests/common/TestRows.h"

#include <memory>
#include <string>
#include <vector>

struct st_mysql;

/// A root session on one of the tests' private servers (127.0.0.1, no password), through
/// the client library directly, so that a test can look at and change the table behind
/// the program's back. Shared by the single test server and the cluster's nodes.
namespace rootclient
{

struct Closer {
    void operator()(st_mysql *m) const;
};
using Session = std::unique_ptr<st_mysql, Closer>;

/// Logs in at port (database may be empty); throws std::runtime_error naming `what`
/// ("the test server", "node 2") when it cannot.
Session connect(int port, const std::string &database, const std::string &what);
/// Runs one statement, dropping any rows; throws std::runtime_error with the server's text.
void run(st_mysql *m, const std::string &sql);
/// Rows of a query, every value as text (nullopt for NULL).
std::vector<ServerRow> rows(st_mysql *m, const std::string &sql);

} // namespace rootclient
