// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <cstdint>
#include <string>

/// Tells a server from another one behind the same address, and one run of it from the
/// next. MariaDB has no server UUID: its host name, port and data folder name the server,
/// with its server_uid (a hash of the machine's network address, port and data folder)
/// for copies of one machine that share a host name; its start time (from Uptime) names
/// the run.
struct ServerIdentity {
    std::string hostname;     // @@hostname
    std::string port;         // @@port
    std::string datadir;      // @@datadir
    std::string uid;          // @@server_uid (MySQL: @@server_uuid); empty where unknown
    std::int64_t started = 0; // seconds since the epoch; Uptime counts whole seconds
    std::string cluster;      // the Galera cluster's state UUID; empty off a cluster

    /// Read from the server; a server that would not say is known as nothing.
    bool known() const { return !hostname.empty() && !datadir.empty(); }
    /// The same server, restarted or not.
    bool sameServer(const ServerIdentity &other) const
    {
        return known() && hostname == other.hostname && port == other.port &&
               datadir == other.datadir && uid == other.uid;
    }
    /// The same server, not restarted in between: both start times are read to a second.
    bool sameRun(const ServerIdentity &other) const
    {
        const std::int64_t apart = started - other.started;
        return sameServer(other) && apart >= -1 && apart <= 1;
    }
    /// Holds the same rows: the same server, or a node of the same cluster.
    bool sameData(const ServerIdentity &other) const
    {
        return sameServer(other) || (!cluster.empty() && cluster == other.cluster);
    }
};

/// One session of one run of a server. The server numbers its sessions from 1 again
/// after a restart, so the number alone names nobody for sure: what the process list
/// shows of the session is kept beside it.
struct SessionIdentity {
    ServerIdentity server;
    std::uint64_t threadId = 0;
    std::string user;       // the process list's user
    std::string clientHost; // the process list's host: this end's address and port there
    std::string database;   // the process list's database
};
