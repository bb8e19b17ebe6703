// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/common/FaultRelay.h"

#include "tests/common/RelaySocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>

using namespace relaysocket;

namespace
{

// Sits between a client and a MySQL server and breaks the connection at a chosen statement. The
// acceptor thread starts one pump thread per connection; the pump passes replies through unread
// but splits client bytes into packets, so that a command's text can be matched against the rules.
// Rules are shared by all connections under a mutex, and the first match uses one up. The stop,
// stall and cut-all states are polled by the pumps, so they take effect within a short wait rather
// than at once. Once a client switches to TLS, its statements can no longer be matched.
constexpr unsigned char ComQuery = 0x03;
constexpr unsigned char ComStmtPrepare = 0x16;
constexpr unsigned char ComStmtExecute = 0x17;

// Skips white space at the start of text, not of prefix: "  INSERT into t" matches "insert" from
// index 2.
bool startsWithNoCase(const std::string &text, const std::string &prefix)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    // The loop above stops at text.size() at the latest, so the subtraction cannot wrap.
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

/// Waits, bounded, until the server sends something (the reply, dropped) or closes.
void awaitReply(int server)
{
    char buffer[4096];
    for (int i = 0; i < 3000; ++i) {
        pollfd p{server, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            ::recv(server, buffer, sizeof buffer, 0);
            return;
        }
    }
}

} // namespace

FaultRelay::FaultRelay(int serverPort) : m_serverPort(serverPort)
{
    m_listener = listenOnLoopback(m_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FaultRelay::~FaultRelay()
{
    m_stop = true;
    // The acceptor goes first because it adds to m_pumps; after this join the list is final and
    // can be walked without a lock.
    m_acceptor.join();
    ::close(m_listener);
    for (std::thread &t : m_pumps)
        t.join();
}

// With execute set, the rule waits for a prepared statement to be run; otherwise it matches a
// plain query or the prepare itself. Rules are tried in the order they were added.
void FaultRelay::cutAt(const std::string &prefix, Cut how, bool execute)
{
    std::lock_guard lock(m_mutex);
    m_rules.push_back({prefix, how, execute});
}

void FaultRelay::answerAt(const std::string &prefix, int errorNumber)
{
    std::lock_guard lock(m_mutex);
    m_rules.push_back({prefix, Cut::After, false, errorNumber});
}

void FaultRelay::cutAll()
{
    // Each pump remembers the number it started with and ends when it differs, so connections
    // whose pumps start later are unaffected.
    ++m_cutAllGeneration;
}

bool FaultRelay::takeRule(const std::string &text, bool execute, Cut &how, int &answer)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (it->execute == execute && startsWithNoCase(text, it->prefix)) {
            how = it->how;
            answer = it->answer;
            m_rules.erase(it);
            return true;
        }
    }
    return false;
}

void FaultRelay::acceptLoop()
{
    while (!m_stop) {
        const int client = acceptFrom(m_listener, 20);
        if (client < 0)
            continue;
        // Counted before the refusal check, so refused connections are included.
        ++m_connections;
        if (m_refuse) {
            closeHard(client);
            continue;
        }
        const int server = connectToLoopback(m_serverPort);
        if (server < 0) {
            closeHard(client);
            continue;
        }
        // From here the pump owns both sockets and closes them when it ends.
        m_pumps.emplace_back([this, client, server] { pump(client, server); });
    }
}

void FaultRelay::pump(int client, int server)
{
    const int generation = m_cutAllGeneration;
    std::string pending; // client bytes not yet a whole packet
    std::string lastPrepared;
    char buffer[65536];
    bool open = true;
    bool held = false;
    bool encrypted = false;
    const int released = m_releaseGeneration;
    while (open && !m_stop && generation == m_cutAllGeneration) {
        if (held && released != m_releaseGeneration)
            held = false;
        if (held || m_stalled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 20) <= 0)
            continue;
        if (p[1].revents) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            if (!sendAll(client, buffer, static_cast<std::size_t>(n)))
                break;
        }
        if (!p[0].revents)
            continue;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        if (encrypted) {
            if (!sendAll(server, buffer, static_cast<std::size_t>(n)))
                break;
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        // Whole packets: three bytes of length, one of sequence, then the payload. A
        // command starts a sequence at 0; the login and its answers do not.
        while (open && pending.size() >= 4) {
            const std::size_t length = static_cast<unsigned char>(pending[0]) |
                                       static_cast<unsigned char>(pending[1]) << 8 |
                                       static_cast<unsigned char>(pending[2]) << 16;
            if (pending.size() < 4 + length)
                break;
            const std::string packet = pending.substr(0, 4 + length);
            pending.erase(0, 4 + length);
            // The client's request for TLS (the login's first answer, 32 bytes): what follows
            // cannot be read, only passed on.
            if (packet[3] == 1 && length == 32) {
                encrypted = sendAll(server, packet.data(), packet.size()) &&
                            sendAll(server, pending.data(), pending.size());
                open = encrypted;
                pending.clear();
                break;
            }
            std::string text;
            bool command = false;
            bool execute = false;
            if (packet[3] == 0 && length > 0) {
                const auto kind = static_cast<unsigned char>(packet[4]);
                if (kind == ComQuery || kind == ComStmtPrepare) {
                    text = packet.substr(5);
                    command = true;
                    if (kind == ComStmtPrepare)
                        lastPrepared = text;
                } else if (kind == ComStmtExecute) {
                    text = lastPrepared;
                    command = execute = true;
                }
            }
            Cut how = Cut::Before;
            int answer = 0;
            const bool cut = command && takeRule(text, execute, how, answer);
            if (cut && how == Cut::Before) {
                ++m_cuts;
                open = false;
                break;
            }
            if (!sendAll(server, packet.data(), packet.size())) {
                open = false;
                break;
            }
            if (cut && answer != 0) {
                ++m_cuts;
                // An error packet (0xFF, number, '#', state, text) as the reply, sequence 1.
                std::string reply = "\xff";
                reply += static_cast<char>(answer & 0xff);
                reply += static_cast<char>((answer >> 8) & 0xff);
                reply += "#HY000Reply not understood";
                std::string packet2(4, '\0');
                packet2[0] = static_cast<char>(reply.size() & 0xff);
                packet2[1] = static_cast<char>((reply.size() >> 8) & 0xff);
                packet2[3] = 1;
                packet2 += reply;
                // Told only once the server has run the command, as a client that could
                // not read a sent reply would be; a settle at once must not race it.
                awaitReply(server);
                if (!sendAll(client, packet2.data(), packet2.size()))
                    open = false;
                continue;
            }
            if (cut && how == Cut::Hold) {
                ++m_cuts;
                held = true;
                break;
            }
            if (cut) {
                ++m_cuts;
                // The connection goes only once the server has answered, so the command has
                // run there: a test or a settle reading the rows at once would otherwise race
                // the server still working on it, or end its session before it read it.
                ::shutdown(server, SHUT_WR);
                awaitReply(server);
                open = false;
            }
        }
    }
    closeHard(client);
    ::close(server);
}
