// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/SessionIdentity.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// A COMMIT whose reply never came: the session that sent it was lost after it went out,
/// so the server may or may not have committed. Everything a later settle needs is
/// captured here when the COMMIT goes out, and the connection keeps it, whole, until the
/// outcome is decided; a later lost session (the settle's own, say) cannot overwrite it.
struct InDoubtCommit {
    /// One row value the transaction added or removed, and how many rows of exactly that
    /// value the server holds with the transaction committed and without it. The table
    /// has no key and may hold identical rows, so counts, not presence, decide.
    struct Tally {
        std::vector<std::optional<std::string>> row; // column values, nullopt for null
        std::int64_t ifCommitted = 0;
        std::int64_t ifNotCommitted = 0;
    };
    /// What the transaction carried, as its sender gives it at COMMIT.
    struct Carried {
        std::vector<Tally> tallies;
        /// The sender's own record of the changes sent (the dataset's log entries), handed
        /// back untouched to whoever settles.
        std::any changes;
    };

    std::string server;          // host:port that ran it, for messages
    std::size_t serverIndex = 0; // its place in the HostName list
    SessionIdentity session;     // the session that sent COMMIT, and its server
    Carried carried;
};
