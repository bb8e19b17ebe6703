// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

// What one login may do and what the server asked of it, and the program's own versions of
// the login methods that can hand over the password itself: caching_sha2_password (what
// MySQL 8 and later use by default), sha256_password, mysql_clear_password and dialog.
// Each decides on the session it runs in, and names itself when it refuses.

#include "driver/ClientLibrary.h"

#include <openssl/types.h>

#include <string>
#include <vector>

/// Found by the login methods through the connecting thread: the client library runs a
/// login on the caller's thread.
struct LoginWatch {
    const ClientLibrary *api = nullptr;
    bool needsTls = false;
    bool offeredTls = false;   // the greeting's word
    bool refusedPlain = false; // the greeting offered no TLS, so nothing was sent
    bool localSocket = false;  // the session does not cross the network
    bool verifiesName = false; // TLS, once up, was checked for the host name
    EVP_PKEY *serverKey = nullptr; // the pinned key (ServerPublicKey), when given
    std::string serverKeyPath;
    std::string asked;      // the method the server switched the login to, as the gate saw it
    std::string switchedTo; // the last switch request seen on the socket (plain text only)
    std::string refused;    // the method one of ours refused to run
    enum class FullAuthentication { NotAsked, Refused, EncryptionFailed } full =
        FullAuthentication::NotAsked;
};
// In the thread's static TLS block: the loader's blocks for a module opened later are
// allocated and freed behind ThreadSanitizer's back, which then reports races on them.
inline thread_local LoginWatch *t_login __attribute__((tls_model("initial-exec"))) = nullptr;

constexpr const char *CachingSha2Name = "caching_sha2_password";

/// Makes our versions of these methods the client library's (once per process); returns
/// the names it took. A name the library already had loaded stays its own, which must then
/// not be used unless the peer was proved.
std::vector<std::string> registerOwnMethods(const ClientLibrary &api);

/// The public key in a PEM file, or nullptr; free with EVP_PKEY_free.
EVP_PKEY *readPublicKey(const std::string &path);
