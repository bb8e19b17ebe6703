// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/cluster/CommitRelay.h"

#include "tests/common/RelaySocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <utility>

// Relays each client connection with two threads, one per direction, so that a test can step in
// exactly at a COMMIT. The client-to-server side reads whole packets and looks for COMMIT, while
// the other side copies raw bytes back. They share a Link, whose muted flag tells the reply side
// to drop what it receives and cut. The armed action is taken by the first COMMIT on any link, so
// it must be set before the client posts.
struct CommitRelay::Link {
    int client = -1;
    int server = -1;
    std::atomic<bool> muted{false};
    std::thread up, down;
};

using namespace relaysocket;

namespace
{

// Seven bytes are the command byte plus the six letters; case is ignored, but "COMMIT;" has eight
// bytes and does not match.
bool isCommit(const std::vector<unsigned char> &payload)
{
    // COM_QUERY (3) whose text is COMMIT.
    if (payload.size() != 7 || payload[0] != 3)
        return false;
    std::string text(payload.begin() + 1, payload.end());
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text == "COMMIT";
}

} // namespace

CommitRelay::CommitRelay(int serverPort) : m_serverPort(serverPort)
{
    m_listen = listenOnLoopback(m_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

CommitRelay::~CommitRelay()
{
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    // Joined before the links are walked, since this thread is the one that adds to them.
    m_acceptor.join();
    ::close(m_listen);
    std::lock_guard lock(m_mutex);
    for (auto &link : m_links) {
        ::shutdown(link->client, SHUT_RDWR);
        ::shutdown(link->server, SHUT_RDWR);
        // The shutdowns above wake threads blocked on the sockets; the descriptors are closed only
        // after both have ended, so neither can touch a reused number.
        link->up.join();
        link->down.join();
        ::close(link->client);
        ::close(link->server);
    }
}

void CommitRelay::onNextCommit(AtCommit what, std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_what = what;
    m_action = std::move(action);
}

void CommitRelay::acceptLoop()
{
    while (!m_stopping) {
        const int client = acceptFrom(m_listen, 200);
        if (client < 0)
            continue;
        const int server = connectToLoopback(m_serverPort);
        if (server < 0) {
            ::close(client);
            continue;
        }
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        // The Link lives on the heap, so this reference stays valid when its unique_ptr moves into
        // m_links.
        Link &l = *link;
        std::lock_guard lock(m_mutex);
        l.up = std::thread([this, &l] { clientToServer(l); });
        l.down = std::thread([this, &l] { serverToClient(l); });
        m_links.push_back(std::move(link));
    }
}

void CommitRelay::clientToServer(Link &link)
{
    unsigned char header[4];
    std::vector<unsigned char> payload;
    while (readAll(link.client, header, 4)) {
        // The length is little-endian: bytes 07 00 00 give 7, and 01 02 00 give 1 + 512 = 513. The
        // fourth byte is not part of it.
        const std::size_t size = header[0] | header[1] << 8 | header[2] << 16;
        payload.resize(size);
        if (!readAll(link.client, payload.data(), size))
            break;
        AtCommit what = AtCommit::Pass;
        std::function<void()> action;
        if (isCommit(payload)) {
            std::lock_guard lock(m_mutex);
            // Taking the action and resetting to Pass under one lock makes it fire once. It then
            // runs outside the lock, on this thread, which holds the COMMIT back until it returns.
            what = std::exchange(m_what, AtCommit::Pass);
            action = std::exchange(m_action, nullptr);
        }
        if (what == AtCommit::RunFirst && action)
            action();
        // Set before the COMMIT is sent; otherwise a quick reply could get through to the client.
        if (what == AtCommit::CutAfterSend)
            link.muted = true;
        if (!sendAll(link.server, header, 4) || !sendAll(link.server, payload.data(), size))
            break;
        if (what == AtCommit::CutAfterSend) {
            if (action)
                action();
            break;
        }
    }
    // Either side gone: the other is cut too.
    ::shutdown(link.client, SHUT_RDWR);
    ::shutdown(link.server, SHUT_RDWR);
}

void CommitRelay::serverToClient(Link &link)
{
    unsigned char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(link.server, buffer, sizeof buffer, 0);
        // A muted link ends at the first bytes from the server, so the client can be cut while the
        // action is still running.
        if (n <= 0 || link.muted)
            break;
        if (!sendAll(link.client, buffer, static_cast<std::size_t>(n)))
            break;
    }
    ::shutdown(link.client, SHUT_RDWR);
    ::shutdown(link.server, SHUT_RDWR);
}
