// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

// What one login may do and what the server asked of it, and the program's own
// caching_sha2_password login method (the one MySQL 8 and later use by default).

#include "driver/ClientLibrary.h"

#include <openssl/types.h>

#include <string>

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
    std::string asked; // the method the server switched the login to
    enum class FullAuthentication { NotAsked, Refused, EncryptionFailed } full =
        FullAuthentication::NotAsked;
};
inline thread_local LoginWatch *t_login = nullptr;

constexpr const char *CachingSha2Name = "caching_sha2_password";

/// Makes our caching_sha2_password the client library's (once per process); false when
/// the library already had its own loaded, which then must not be used unverified.
bool registerCachingSha2(const ClientLibrary &api);

/// The public key in a PEM file, or nullptr; free with EVP_PKEY_free.
EVP_PKEY *readPublicKey(const std::string &path);
