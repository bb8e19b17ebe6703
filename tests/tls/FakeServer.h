// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <vector>

/// A MySQL-protocol peer on 127.0.0.1 that plays a hostile server for one session: it sends
/// a greeting (with or without the TLS bit, with or without the plugin-login bit), sets up
/// TLS with a given certificate when the client asks, answers the login with a request for
/// another login method, and records every byte the client sends after the greeting
/// (decrypted, the TLS request left out). As a MySQL 8 server it speaks
/// caching_sha2_password, by its fast path or its full authentication.
class FakeServer
{
  public:
    struct Options {
        bool offerTls = false;
        std::string certFile, keyFile; // what it presents when TLS is set up
        /// The method the login is switched to: "" none (the login is refused), "old" the
        /// bare pre-4.1 request, otherwise the method's name.
        std::string switchTo;
        bool pluginLogin = true; // the greeting's CLIENT_PLUGIN_AUTH
        enum class Sha2 { Off, Fast, Full } sha2 = Sha2::Off; // with switchTo caching_sha2_password
        std::string rsaKeyFile; // the private key that a pinned public key belongs to
        int switchDelayMs = 0;  // a pause before the switch request
    };
    static constexpr const char *Nonce = "abcdefghijklmnopqrst"; // the switch's 20 bytes

    explicit FakeServer(Options options);
    ~FakeServer();
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    int port() const { return m_port; }
    /// What the client sent once the session is over (waits for it to end).
    std::string received();
    /// Whether TLS was set up with the client.
    bool encrypted();
    /// What came before TLS was up (the TLS request included), or all of it without TLS.
    std::string plainReceived();
    /// The bodies of the packets that followed the login packet, in order.
    std::vector<std::string> answers();
    /// The password that an answer encrypted to rsaKeyFile carried ("" when none did).
    std::string decryptedPassword();

  private:
    void serve();

    Options m_options;
    int m_listener = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    bool m_encrypted = false;
    std::string m_received;
    std::string m_plain;
    std::vector<std::string> m_answers;
    std::string m_decrypted;
    std::thread m_thread;
};
