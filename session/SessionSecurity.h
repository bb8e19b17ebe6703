// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <string>

/// What protects the open session, as the driver reported it at the login.
struct SessionSecurity {
    enum class Kind {
        None,      // plain text (or no session)
        Encrypted, // TLS, the server's name not checked
        Verified,  // TLS with the certificate checked for verifiedHost
    };
    Kind kind = Kind::None;
    std::string verifiedHost;
    bool localSocket = false; // the local socket: nothing crosses a network
    bool fellBackToPlain = false; // preferred ended in plain text across a network
    bool open = false;        // a session is open

    bool operator==(const SessionSecurity &) const = default;
};
