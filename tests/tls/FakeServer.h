// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

/// A MySQL-protocol peer on 127.0.0.1 that plays a hostile server for one session: it sends
/// a greeting (with or without the TLS bit), sets up TLS with a given certificate when the
/// client asks, answers the login with a request for another login method, and records
/// every byte the client sends after the greeting (decrypted, the TLS request left out).
class FakeServer
{
  public:
    struct Options {
        bool offerTls = false;
        std::string certFile, keyFile; // what it presents when TLS is set up
        /// The method the login is switched to: "" none (the login is refused), "old" the
        /// bare pre-4.1 request, otherwise the method's name.
        std::string switchTo;
    };

    explicit FakeServer(Options options);
    ~FakeServer();
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    int port() const { return m_port; }
    /// What the client sent once the session is over (waits for it to end).
    std::string received();
    /// Whether TLS was set up with the client.
    bool encrypted();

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
    std::thread m_thread;
};
