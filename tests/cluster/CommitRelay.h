// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// A TCP relay on 127.0.0.1 (a port the system chooses) in front of one server, that lets a
/// test act at the moment a client sends COMMIT: before it goes out, or after it went out
/// with its reply withheld and the client's connection cut.
class CommitRelay
{
  public:
    enum class AtCommit {
        Pass,        // forward as usual
        RunFirst,    // run the action, then forward the COMMIT
        CutAfterSend // forward the COMMIT, run the action, drop the reply and cut
    };

    explicit CommitRelay(int serverPort);
    ~CommitRelay();
    CommitRelay(const CommitRelay &) = delete;
    CommitRelay &operator=(const CommitRelay &) = delete;

    int port() const { return m_port; }
    /// Applies to the next COMMIT only; later ones pass.
    void onNextCommit(AtCommit what, std::function<void()> action);

  private:
    struct Link;
    void acceptLoop();
    void clientToServer(Link &link);
    void serverToClient(Link &link);

    int m_serverPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    AtCommit m_what = AtCommit::Pass;
    std::function<void()> m_action;
    std::vector<std::unique_ptr<Link>> m_links;
    std::thread m_acceptor;
};
