// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/SimpleDataSet.h"
#include "session/SQLConnection.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

/// The three-node cluster that scripts/cluster.sh runs for the tests.
namespace cluster
{
int port(int node);
/// Runs cluster.sh with args; throws std::runtime_error when it fails.
void script(const std::string &args);
/// "127.0.0.1:<port>,..." for the given ports, in order.
std::string hostList(std::initializer_list<int> ports);
std::string buildDir();
} // namespace cluster

using ServerRow = std::vector<std::optional<std::string>>;

/// A database of its own on the cluster, made through node 1, with an empty users table.
class ClusterDatabase
{
  public:
    explicit ClusterDatabase(std::string name);
    ~ClusterDatabase();

    ConnectionSettings settings(const std::string &hostName) const;
    /// Runs SQL as root on a node (autocommit).
    void exec(int node, const std::string &sql) const;
    /// Every users row as node holds it, read with causal reads on and sorted.
    std::vector<ServerRow> users(int node) const;

  private:
    std::string m_name;
};

/// A dataset whose posts apply as the main window's handler does, keeping what the
/// error box would show.
struct ClusterClient {
    ClusterClient(const ClusterDatabase &db, const std::string &hostName,
                  std::initializer_list<std::pair<const char *, const char *>> params = {});
    /// Posts the current record's edits and reports what the error box would show ("" for
    /// nothing).
    std::string post();
    /// Edits the record whose name is `name`: sets each field=value, then posts.
    std::string change(const std::string &name,
                       std::initializer_list<std::pair<const char *, const char *>> values);
    /// Appends a record with the five values, then posts.
    std::string add(std::initializer_list<const char *> values);

    TSimpleDataSet ds;
    std::vector<std::string> errors;
};

/// Every cluster test leaves the three nodes running and synced.
class ClusterTest : public ::testing::Test
{
  protected:
    void TearDown() override;
};
