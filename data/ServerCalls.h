// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/ConnectionThread.h"

#include <functional>
#include <memory>

class TSQLConnection;

/// The dataset's server calls: each runs on the connection thread while the caller
/// waits (the window goes on painting); a cancel cuts the connection. One at a time: while
/// one runs (or a hold stands) the dataset is busy, and a call asked for meanwhile is
/// refused.
class ServerCalls
{
  public:
    /// Keeps the calls busy for as long as it lives (a call, or a question asked in the
    /// middle of a request).
    class Hold
    {
      public:
        explicit Hold(ServerCalls &calls) : m_calls(calls) { m_calls.hold(); }
        ~Hold() { m_calls.release(); }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

      private:
        ServerCalls &m_calls;
    };

    bool busy() const { return m_holds > 0; }
    /// Hold without a scope: each hold() is ended by one release().
    void hold();
    void release() noexcept;
    /// Hears when busy() changes; must not throw.
    std::function<void()> busyChanged;

    /// Runs work and returns the ended request; rethrows nothing. Refused with
    /// EDataSetBusy while busy.
    std::shared_ptr<ConnectionRequest> run(TSQLConnection &connection,
                                           ConnectionRequest::Work work);
    /// Queues work and returns at once; await() waits for it.
    std::shared_ptr<ConnectionRequest> submit(TSQLConnection &connection,
                                              ConnectionRequest::Work work);
    /// Waits for a submitted request (busy meanwhile); its interrupt is over once this
    /// returns.
    void await(TSQLConnection &connection, ConnectionRequest &request) noexcept;

  private:
    int m_holds = 0;
    ConnectionThread m_thread;
};
