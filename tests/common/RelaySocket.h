// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <cstddef>

/// The socket plumbing of the tests' TCP relays (the fault relay, the cluster's commit
/// relay): everything on 127.0.0.1, every descriptor close-on-exec.
namespace relaysocket
{

/// A socket listening on 127.0.0.1 at a port the system picks, which `port` receives.
/// Throws std::runtime_error when it cannot listen.
int listenOnLoopback(int &port);
/// A connection to 127.0.0.1:port with Nagle off, or -1 when nothing answers there.
int connectToLoopback(int port);
/// A connection taken from the listener with Nagle off, or -1 when none waits (polls
/// `waitMs` first).
int acceptFrom(int listener, int waitMs);
/// Sends every byte; false once the peer is gone.
bool sendAll(int fd, const void *data, std::size_t size);
/// Reads exactly size bytes; false when the peer is gone first.
bool readAll(int fd, void *data, std::size_t size);
/// Closes with a reset, as a dead peer or a dropped route gives, not an orderly goodbye.
void closeHard(int fd);

} // namespace relaysocket
