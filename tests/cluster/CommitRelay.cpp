#include "tests/cluster/CommitRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <utility>

struct CommitRelay::Link {
    int client = -1;
    int server = -1;
    std::atomic<bool> muted{false};
    std::thread up, down;
};

namespace
{

bool writeAll(int fd, const unsigned char *data, std::size_t size)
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

bool readAll(int fd, unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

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

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

CommitRelay::CommitRelay(int serverPort) : m_serverPort(serverPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        throw std::runtime_error("relay: cannot listen on 127.0.0.1");
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

CommitRelay::~CommitRelay()
{
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    m_acceptor.join();
    ::close(m_listen);
    std::lock_guard lock(m_mutex);
    for (auto &link : m_links) {
        ::shutdown(link->client, SHUT_RDWR);
        ::shutdown(link->server, SHUT_RDWR);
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
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int server = connectTo(m_serverPort);
        if (server < 0) {
            ::close(client);
            continue;
        }
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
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
        const std::size_t size = header[0] | header[1] << 8 | header[2] << 16;
        payload.resize(size);
        if (!readAll(link.client, payload.data(), size))
            break;
        AtCommit what = AtCommit::Pass;
        std::function<void()> action;
        if (isCommit(payload)) {
            std::lock_guard lock(m_mutex);
            what = std::exchange(m_what, AtCommit::Pass);
            action = std::exchange(m_action, nullptr);
        }
        if (what == AtCommit::RunFirst && action)
            action();
        if (what == AtCommit::CutAfterSend)
            link.muted = true;
        if (!writeAll(link.server, header, 4) || !writeAll(link.server, payload.data(), size))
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
        if (n <= 0 || link.muted)
            break;
        if (!writeAll(link.client, buffer, static_cast<std::size_t>(n)))
            break;
    }
    ::shutdown(link.client, SHUT_RDWR);
    ::shutdown(link.server, SHUT_RDWR);
}
