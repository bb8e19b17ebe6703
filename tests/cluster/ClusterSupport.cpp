// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/cluster/ClusterSupport.h"

#include "session/Exceptions.h"
#include "tests/common/RootClient.h"

#include <mysql.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace
{

// Gives the cluster tests their nodes, databases and clients. ClusterDatabase sets up and inspects
// tables over direct root sessions to a chosen node, while ClusterClient changes the same tables
// through the dataset, so a test can compare what the client reports with what each node holds.
// The database must exist before a client is built, because the client opens its dataset at once.
// After each test the script starts the cluster again, so a node killed by one test is not missing
// in the next.
std::string clusterDir()
{
    const char *dir = std::getenv("QUENMARROW_CLUSTER_DIR");
    return dir && *dir ? dir : QM_DEFAULT_CLUSTER_DIR;
}

using Mysql = rootclient::Session;

Mysql connectRoot(int node, const std::string &database)
{
    return rootclient::connect(cluster::port(node), database, "node " + std::to_string(node));
}

} // namespace

int cluster::port(int node)
{
    std::ifstream in(clusterDir() + "/node" + std::to_string(node) + "/port");
    int p = 0;
    // A missing file and one without a number both end up here.
    if (!(in >> p))
        throw std::runtime_error("the test cluster is not running (no port file)");
    return p;
}

void cluster::script(const std::string &args)
{
    // The arguments are not quoted, so "kill 1" reaches the script as two words.
    const std::string command =
        "QUENMARROW_CLUSTER_DIR='" + clusterDir() + "' bash '" + QM_CLUSTER_SCRIPT + "' " + args;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cluster.sh " + args + " failed");
}

std::string cluster::hostList(std::initializer_list<int> ports)
{
    std::string list;
    for (int p : ports)
        list += (list.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(p);
    return list;
}

std::string cluster::buildDir()
{
    const char *dir = std::getenv("QUENMARROW_BUILD_DIR");
    // A variable that is set but empty counts as unset.
    return dir && *dir ? dir : QM_DEFAULT_BUILD_DIR;
}

ClusterDatabase::ClusterDatabase(std::string name) : m_name(std::move(name))
{
    Mysql m = connectRoot(1, "");
    // Removes what an interrupted run may have left under the same name.
    rootclient::run(m.get(), "DROP DATABASE IF EXISTS `" + m_name + "`");
    rootclient::run(m.get(), "CREATE DATABASE `" + m_name + "` DEFAULT CHARSET utf8mb4");
    rootclient::run(m.get(),
                    "CREATE TABLE `" + m_name +
                        "`.users (name varchar(12), password varchar(30), number varchar(30), "
                        "languages int, control int) DEFAULT CHARSET=utf8mb4");
}

ClusterDatabase::~ClusterDatabase()
{
    // A test may end with node 1 dead, and this runs before TearDown restarts it, so the nodes are
    // tried in turn. One success is enough because the drop is replicated. Errors are swallowed,
    // as an exception leaving a destructor would end the process.
    for (int node : {1, 2, 3}) {
        try {
            Mysql m = connectRoot(node, "");
            rootclient::run(m.get(), "DROP DATABASE IF EXISTS `" + m_name + "`");
            return;
        } catch (...) {
        }
    }
}

ConnectionSettings ClusterDatabase::settings(const std::string &hostName) const
{
    ConnectionSettings s;
    s.libraryName = cluster::buildDir() + "/libdbexpmysql.so";
    s.params.set("HostName", hostName);
    s.params.set("Database", m_name);
    s.params.set("User_Name", "root");
    s.params.set("Password", "");
    return s;
}

void ClusterDatabase::exec(int node, const std::string &sql) const
{
    Mysql m = connectRoot(node, m_name);
    rootclient::run(m.get(), sql);
}

std::vector<ServerRow> ClusterDatabase::users(int node) const
{
    Mysql m = connectRoot(node, m_name);
    // Causal read: sees every commit the cluster certified before it.
    rootclient::run(m.get(), "SET SESSION wsrep_sync_wait = 1");
    std::vector<ServerRow> out =
        rootclient::rows(m.get(), "select name, password, number, languages, control from users");
    // The query asks for no order, so sorting makes the results of different nodes comparable. A
    // null sorts before any text.
    std::sort(out.begin(), out.end());
    return out;
}

ClusterClient::ClusterClient(const ClusterDatabase &db, const std::string &hostName,
                             std::initializer_list<std::pair<const char *, const char *>> params)
{
    ds.connection().settings() = db.settings(hostName);
    // Applied after the defaults, so a test can override them, and before the open, which uses
    // them.
    for (const auto &[name, value] : params)
        ds.connection().settings().params.set(name, value);
    // Throwing when a change fails carries the server's error out of the dataset's post, where
    // post() below catches it.
    ds.afterPost = [](TSimpleDataSet &d) {
        if (d.applyUpdates(0) > 0)
            throw EDatabaseError(englishText(d.lastApplyError()));
    };
    ds.open();
}

// Catches only EDatabaseError; anything else ends the test as an unexpected exception.
std::string ClusterClient::post()
{
    try {
        ds.post();
    } catch (const EDatabaseError &e) {
        errors.push_back(e.message());
        return e.message();
    }
    return {};
}

std::string
ClusterClient::change(const std::string &name,
                      std::initializer_list<std::pair<const char *, const char *>> values)
{
    ds.first();
    // Takes the first record with this name, so names should be unique in a test's table.
    while (!ds.eof() && std::string(ds.findField("name")->text()) != name)
        ds.next();
    if (ds.eof())
        throw std::runtime_error("no record " + name);
    ds.edit();
    for (const auto &[field, value] : values)
        ds.findField(field)->setText(value);
    return post();
}

std::string ClusterClient::add(std::initializer_list<const char *> values)
{
    ds.append();
    const char *const names[] = {"name", "password", "number", "languages", "control"};
    int i = 0;
    // Values are matched to fields by position, and there must be no more than the five names.
    for (const char *v : values)
        ds.findField(names[i++])->setText(v);
    return post();
}

void ClusterTest::TearDown()
{
    // Runs after the test's own objects are gone, so no client or relay is still connected while
    // nodes come back.
    cluster::script("start");
}
