// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/tls/FakeServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace
{

// Plays the server side of one MySQL login so that a test can see what a client gives away. The
// constructor opens a loopback port and starts a thread in serve(), which takes one client, sends
// the greeting, follows it into TLS if asked, steers the login by the options and collects the
// client's bytes in local variables. These move into the members under the mutex at the end, and
// the accessors block until then, so a test connects first and asks for the recordings afterwards.
constexpr std::uint32_t ClientSsl = 0x800;
// What a MySQL 5.7 server offers, TLS left out.
constexpr std::uint32_t Capabilities = 0x1 | 0x2 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x10000 |
                                       0x20000 | 0x40000 | 0x80000 | 0x100000 | 0x200000;
const std::string Scramble = "abcdefghijklmnopqrst";

// Frames a body as a MySQL packet: three length bytes, low byte first, then the sequence number.
// The length leaves out the header, so a 300-byte body (0x12c) starts with 2c 01 00.
std::string packet(std::uint8_t sequence, const std::string &body)
{
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string out{static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                    static_cast<char>((n >> 16) & 0xff), static_cast<char>(sequence)};
    return out + body;
}

constexpr std::uint32_t PluginLogin = 0x80000 | 0x200000; // and its long answers

// The base capability word is 0x3fa20f; offering TLS makes it 0x3faa0f, and leaving out plugin
// login alone makes it 0x17a20f. Without plugin login the method name at the end is dropped as
// well, to match the cleared bits.
std::string greeting(bool offerTls, bool pluginLogin)
{
    std::uint32_t caps = Capabilities | (offerTls ? ClientSsl : 0);
    if (!pluginLogin)
        caps &= ~PluginLogin;
    std::string g(1, '\x0a');
    g += std::string("5.7.99-fake") + '\0';
    // The explicit length keeps the NUL bytes; from the bare literal the string would stop after
    // its first byte.
    g += std::string("\x07\0\0\0", 4);
    g += Scramble.substr(0, 8) + '\0';
    g += static_cast<char>(caps & 0xff);
    g += static_cast<char>((caps >> 8) & 0xff);
    g += '\x2d';                      // character set
    g += std::string("\x02\0", 2);    // status
    g += static_cast<char>((caps >> 16) & 0xff);
    g += static_cast<char>((caps >> 24) & 0xff);
    // 0x15 is 21: the 20 scramble bytes, sent as 8 above and 12 below, plus the closing NUL.
    g += '\x15';                      // scramble length
    g += std::string(10, '\0');
    g += Scramble.substr(8) + '\0';
    if (pluginLogin)
        g += std::string("mysql_native_password") + '\0';
    return packet(0, g);
}

/// The connection, plain or through TLS once that is up.
struct Channel {
    int fd;
    SSL *ssl = nullptr;

    /// Up to n bytes within a second; "" when the peer is gone or silent.
    std::string read(std::size_t n)
    {
        // Bytes that OpenSSL has already decrypted no longer show on the socket, so poll() would
        // wait a full second for data that is at hand.
        if (!ssl || SSL_pending(ssl) == 0) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                return {};
        }
        std::string buffer(n, '\0');
        const int got = ssl ? SSL_read(ssl, buffer.data(), static_cast<int>(n))
                            : static_cast<int>(::read(fd, buffer.data(), n));
        return got > 0 ? buffer.substr(0, static_cast<std::size_t>(got)) : std::string();
    }
    /// One whole packet (header included); "" when none came.
    std::string readPacket()
    {
        std::string p;
        while (p.size() < 4) {
            std::string more = read(4 - p.size());
            if (more.empty())
                return {};
            p += more;
        }
        const std::size_t length = static_cast<unsigned char>(p[0]) |
                                   static_cast<unsigned char>(p[1]) << 8 |
                                   static_cast<unsigned char>(p[2]) << 16;
        while (p.size() < 4 + length) {
            std::string more = read(4 + length - p.size());
            // A body cut short is returned as far as it came, so its bytes are still recorded.
            if (more.empty())
                break;
            p += more;
        }
        return p;
    }
    void write(const std::string &bytes)
    {
        if (ssl)
            SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
        else if (::write(fd, bytes.data(), bytes.size()) < 0)
            return;
    }
};

} // namespace

FakeServer::FakeServer(Options options) : m_options(std::move(options))
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 in the zeroed address, so bind() picks a free one and getsockname() below
    // reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        listen(m_listener, 1) != 0)
        throw std::runtime_error("the fake server cannot listen");
    socklen_t len = sizeof a;
    getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FakeServer::~FakeServer()
{
    // Wakes serve() if it still waits for a client; accept4() then fails and the thread runs to
    // its end. The descriptor is closed after the join because the thread uses it until then.
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
}

std::string FakeServer::received()
{
    // Blocks as long as the session lasts: up to 30 seconds if nobody connects. A client that
    // falls silent is given up after reads that time out after one second each.
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_done; });
    return m_received;
}

std::string FakeServer::plainReceived()
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_done; });
    return m_plain;
}

std::vector<std::string> FakeServer::answers()
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_done; });
    return m_answers;
}

std::string FakeServer::decryptedPassword()
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_done; });
    return m_decrypted;
}

namespace
{

// The password inside an answer encrypted to the key in keyFile ("" when it is not one).
std::string decrypt(const std::string &keyFile, const std::string &sealed)
{
    std::FILE *file = std::fopen(keyFile.c_str(), "r");
    if (!file)
        return {};
    EVP_PKEY *key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!key)
        return {};
    std::string plain(sealed.size(), '\0');
    std::size_t length = plain.size();
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new(key, nullptr);
    const bool ok = context && EVP_PKEY_decrypt_init(context) > 0 &&
                    EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) > 0 &&
                    EVP_PKEY_decrypt(context, reinterpret_cast<unsigned char *>(plain.data()),
                                     &length,
                                     reinterpret_cast<const unsigned char *>(sealed.data()),
                                     sealed.size()) > 0;
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
    if (!ok)
        return {};
    plain.resize(length);
    // The client mixes the password with the nonce before sealing it, and the same XOR undoes
    // that. The nonce repeats, so byte 20 is undone with Nonce[0] again. The NUL that closes the
    // password is dropped below.
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(plain[i] ^ FakeServer::Nonce[i % 20]);
    if (!plain.empty() && plain.back() == '\0')
        plain.pop_back();
    return plain;
}

} // namespace

bool FakeServer::encrypted()
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_done; });
    return m_encrypted;
}

void FakeServer::serve()
{
    std::string got, plain;
    std::vector<std::string> answers;
    std::string decrypted;
    bool encrypted = false;
    pollfd p{m_listener, POLLIN, 0};
    // Without a client this is -1 and the session is skipped, but the end of the method still
    // marks it as done.
    const int client =
        poll(&p, 1, 30000) > 0 ? accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(nullptr, SSL_CTX_free);
    Channel channel{client};
    if (client >= 0) {
        channel.write(greeting(m_options.offerTls, m_options.pluginLogin));
        std::string login = channel.readPacket();
        // Copied before login is overwritten: once TLS is up, this holds just the TLS request. The
        // capability word starts at byte 4, so the TLS bit 0x800 is bit 0x08 of byte 5.
        plain = login;
        // A TLS request is the login's first 32 bytes with the TLS bit; the login follows
        // inside TLS.
        if (m_options.offerTls && login.size() == 4 + 32 && (login[5] & (ClientSsl >> 8))) {
            context.reset(SSL_CTX_new(TLS_server_method()));
            SSL_CTX_use_certificate_chain_file(context.get(), m_options.certFile.c_str());
            SSL_CTX_use_PrivateKey_file(context.get(), m_options.keyFile.c_str(), SSL_FILETYPE_PEM);
            channel.ssl = SSL_new(context.get());
            SSL_set_fd(channel.ssl, client);
            encrypted = SSL_accept(channel.ssl) == 1;
            login = encrypted ? channel.readPacket() : std::string();
        }
        got += login;
        if (!login.empty() && m_options.switchTo == "caching_sha2_password") {
            // As a MySQL 8 server: the account's method with a fresh nonce.
            auto next = static_cast<std::uint8_t>(login[3] + 1);
            channel.write(packet(next, "\xfe" + m_options.switchTo + '\0' + Nonce + '\0'));
            // Records one client packet and moves next past its sequence number. In plain text the
            // greeting is 0, the login 1, the switch 2, the scramble 3 and the verdict 4; on the
            // full path the password is 5 and the OK 6. A TLS request shifts the login and all
            // after it by one.
            const auto answer = [&] {
                const std::string p = channel.readPacket();
                got += p;
                if (p.size() < 4)
                    return false;
                answers.push_back(p.substr(4));
                next = static_cast<std::uint8_t>(p[3] + 1);
                return true;
            };
            if (answer()) {
                const std::string ok("\x00\x00\x00\x02\x00\x00\x00", 7);
                // On the fast path 03 says that the scramble was enough, and the OK follows at
                // once. On the full path 04 asks for the password, and the OK waits for an answer,
                // so a client that refuses gets none.
                if (m_options.sha2 == Options::Sha2::Fast) {
                    channel.write(packet(next++, "\x01\x03"));
                    channel.write(packet(next, ok));
                } else {
                    channel.write(packet(next, "\x01\x04"));
                    if (answer()) {
                        // A password sent bare inside TLS is no sealed block, so decrypted stays
                        // empty for it.
                        if (!m_options.rsaKeyFile.empty())
                            decrypted = decrypt(m_options.rsaKeyFile, answers.back());
                        channel.write(packet(next, ok));
                    }
                }
            }
            for (std::string more = channel.read(4096); !more.empty(); more = channel.read(4096))
                got += more;
        } else if (!login.empty()) {
            const auto next = static_cast<std::uint8_t>(login[3] + 1);
            if (m_options.switchDelayMs > 0)
                poll(nullptr, 0, m_options.switchDelayMs);
            // The error number goes low byte first: 15 04 is 0x0415, 1045. None of these replies
            // is followed by an OK, so a login on this branch cannot succeed.
            if (m_options.switchTo.empty())
                channel.write(packet(next, "\xff\x15\x04#28000Access denied"));
            else if (m_options.switchTo == "old")
                channel.write(packet(next, "\xfe"));
            else
                channel.write(packet(next, "\xfe" + m_options.switchTo + '\0' + Nonce + '\0'));
            // sha256_password with a key: the first answer is the sealed password.
            if (m_options.switchTo == "sha256_password" && !m_options.rsaKeyFile.empty()) {
                const std::string p = channel.readPacket();
                got += p;
                if (p.size() > 4) {
                    answers.push_back(p.substr(4));
                    decrypted = decrypt(m_options.rsaKeyFile, answers.back());
                }
            }
            // Whatever the client answers, until it goes.
            for (std::string more = channel.read(4096); !more.empty(); more = channel.read(4096))
                got += more;
        }
        // Tests the pointer and not encrypted, so that a failed handshake frees its session too.
        if (channel.ssl) {
            SSL_shutdown(channel.ssl);
            SSL_free(channel.ssl);
        }
        close(client);
    }
    std::lock_guard lock(m_mutex);
    m_received = std::move(got);
    m_plain = encrypted ? std::move(plain) : got;
    m_answers = std::move(answers);
    m_decrypted = std::move(decrypted);
    m_encrypted = encrypted;
    // Set under the mutex, with or without a client, because the accessors wait for nothing else.
    m_done = true;
    m_ended.notify_all();
}
