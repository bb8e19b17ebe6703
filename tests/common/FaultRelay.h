// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// A TCP relay on 127.0.0.1, at a port the system picks, between the program and the test
/// server, that loses a connection for real where a test asks. It reads the MySQL packets
/// the client sends, so that a cut can fall at a chosen command: a query or a prepare by
/// its SQL text, an execute by the text it was prepared from. Sessions through it must be
/// unencrypted (SslMode=disabled) for that; an encrypted one is only passed on.
class FaultRelay
{
  public:
    enum class Cut {
        Before, // the command never reaches the server
        After,  // the server gets and runs the command, its reply never reaches the client
        Hold,   // the server gets the command; then that connection carries nothing more,
                // either way, but stays open at both ends (a stalled network)
    };

    explicit FaultRelay(int serverPort);
    ~FaultRelay();
    FaultRelay(const FaultRelay &) = delete;
    FaultRelay &operator=(const FaultRelay &) = delete;

    int port() const { return m_port; }

    /// Arms one cut: the next command whose SQL starts with prefix (letter case and
    /// leading blanks ignored) ends its connection at both ends, as `how` says. With
    /// `execute`, only the execute of a statement prepared from such SQL counts.
    void cutAt(const std::string &prefix, Cut how, bool execute = false);
    /// The next query whose SQL starts with prefix reaches the server, but the client
    /// gets, instead of the server's reply, an error packet with this number: a reply the
    /// client cannot take for the server's answer.
    void answerAt(const std::string &prefix, int errorNumber);
    /// Lets every connection that a Hold cut holds forward its traffic again.
    void release() { ++m_releaseGeneration; }
    /// New connections go to the server at this port (another server behind the same
    /// address); those open stay where they are.
    void redirect(int serverPort) { m_serverPort = serverPort; }
    /// Ends every connection now, as a restarting server or a broken network does.
    void cutAll();
    /// While set, a new connection is closed at once, before the server's greeting.
    void refuse(bool on) { m_refuse = on; }
    /// While set, nothing crosses the relay either way, on any connection, and a new one
    /// is taken but never greeted: a host that stopped answering. Cleared, all goes on.
    void stall(bool on) { m_stalled = on; }
    /// Connections the relay has taken so far.
    int connections() const { return m_connections; }
    /// Cuts made so far by cutAt.
    int cuts() const { return m_cuts; }

  private:
    struct Rule {
        std::string prefix;
        Cut how;
        bool execute;
        int answer = 0; // an error number to answer with instead
    };
    void acceptLoop();
    void pump(int client, int server);
    /// What to do with one whole client packet: forward, or cut before or after it.
    bool takeRule(const std::string &text, bool execute, Cut &how, int &answer);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_serverPort;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refuse{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_cutAllGeneration{0};
    std::atomic<int> m_cuts{0};
    std::atomic<int> m_releaseGeneration{0};
    std::mutex m_mutex;
    std::vector<Rule> m_rules;
    std::thread m_acceptor;
    std::vector<std::thread> m_pumps;
};
