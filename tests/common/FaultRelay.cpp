#include "tests/common/FaultRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace
{

constexpr unsigned char ComQuery = 0x03;
constexpr unsigned char ComStmtPrepare = 0x16;
constexpr unsigned char ComStmtExecute = 0x17;

bool sendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool startsWithNoCase(const std::string &text, const std::string &prefix)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

void closeHard(int fd)
{
    // A reset, as a dead peer or a dropped route gives, not an orderly goodbye.
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

} // namespace

FaultRelay::FaultRelay(int serverPort) : m_serverPort(serverPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        throw std::runtime_error("the relay cannot listen");
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FaultRelay::~FaultRelay()
{
    m_stop = true;
    m_acceptor.join();
    ::close(m_listener);
    for (std::thread &t : m_pumps)
        t.join();
}

void FaultRelay::cutAt(const std::string &prefix, Cut how, bool execute)
{
    std::lock_guard lock(m_mutex);
    m_rules.push_back({prefix, how, execute});
}

void FaultRelay::cutAll()
{
    ++m_cutAllGeneration;
}

bool FaultRelay::takeRule(const std::string &text, bool execute, Cut &how)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (it->execute == execute && startsWithNoCase(text, it->prefix)) {
            how = it->how;
            m_rules.erase(it);
            return true;
        }
    }
    return false;
}

void FaultRelay::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        if (m_refuse) {
            closeHard(client);
            continue;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(m_serverPort));
        if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(server);
            closeHard(client);
            continue;
        }
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
    while (open && !m_stop && generation == m_cutAllGeneration) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 20) <= 0)
            continue;
        if (p[1].revents) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            if (n <= 0 || !sendAll(client, buffer, static_cast<std::size_t>(n)))
                break;
        }
        if (!p[0].revents)
            continue;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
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
            const bool cut = command && takeRule(text, execute, how);
            if (cut && how == Cut::Before) {
                ++m_cuts;
                open = false;
                break;
            }
            if (!sendAll(server, packet.data(), packet.size())) {
                open = false;
                break;
            }
            if (cut) {
                ++m_cuts;
                // Let the command reach the server before the connection goes.
                ::shutdown(server, SHUT_WR);
                open = false;
            }
        }
    }
    closeHard(client);
    ::close(server);
}
