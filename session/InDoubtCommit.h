// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/Exceptions.h"
#include "session/SessionIdentity.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

/// A COMMIT whose reply never came: the session that sent it was lost after it went out,
/// so the server may or may not have committed. What identifies the server and the
/// session that ran it, captured when the COMMIT went out. The connection keeps nothing
/// of it: whoever sent the changes keeps it, with them, until the outcome is decided.
struct InDoubtCommit {
    std::string server;          // host:port that ran it, for messages
    std::size_t serverIndex = 0; // its place in the HostName list
    SessionIdentity session;     // the session that sent COMMIT, and its server
};

/// The commit outcome is unknown: thrown by a commit whose session was lost, or whose reply
/// was not understood, once COMMIT had gone out, with the driver's error and the commit's
/// identity.
class ECommitInDoubt : public EDatabaseError
{
  public:
    ECommitInDoubt(const EDatabaseError &lost, InDoubtCommit commit)
        : EDatabaseError(lost.message(), lost.serverCode()), m_commit(std::move(commit))
    {
        setDetail(lost.detail());
    }
    const char *className() const override { return "EDatabaseError"; }
    const InDoubtCommit &commit() const { return m_commit; }

  private:
    InDoubtCommit m_commit;
};
