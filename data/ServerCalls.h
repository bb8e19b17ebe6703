// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/ConnectionThread.h"

#include <memory>

class TSQLConnection;

/// The dataset's server calls: each runs on the connection thread while the caller
/// waits (the window goes on painting); a cancel cuts the connection.
class ServerCalls
{
  public:
    /// Runs work and returns the ended request; rethrows nothing.
    std::shared_ptr<ConnectionRequest> run(TSQLConnection &connection,
                                           ConnectionRequest::Work work);
    /// Queues work and returns at once; await() waits for it.
    std::shared_ptr<ConnectionRequest> submit(TSQLConnection &connection,
                                              ConnectionRequest::Work work);
    /// Waits for a submitted request; its interrupt is over once this returns.
    static void await(TSQLConnection &connection, ConnectionRequest &request) noexcept;

  private:
    ConnectionThread m_thread;
};
