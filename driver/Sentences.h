// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

// The driver's own sentences about logging in, encryption and cancelled connects, in one
// table, so that the program can tell them apart by their fixed parts. "%1" and "%2" stand
// for the details (a setting's value, a method's or a file's name).

#include <initializer_list>
#include <string>
#include <string_view>

namespace sentences
{

constexpr const char *NoTls =
    "The server does not offer encrypted connections (TLS), which SslMode=%1 requires";
constexpr const char *GreetingUnchecked =
    "The server's greeting could not be checked before the login, which SslMode=%1 "
    "requires: nothing of the login was sent";
constexpr const char *OldMethod =
    "The server asked for the login method mysql_old_password, whose weak scramble gives the "
    "password away: it is never used";
constexpr const char *RevealingMethod =
    "The server asked for the login method %1, which sends the password itself: it is used "
    "only over TLS with a certificate verified for the host name (SslMode=verify_identity) or "
    "over the local socket";
constexpr const char *Sha256Method =
    "The server asked for the login method sha256_password, which sends the password itself: "
    "it is used only over TLS with a certificate verified for the host name "
    "(SslMode=verify_identity), over the local socket, or encrypted with the server's public "
    "key: add ServerPublicKey=/path/to/public_key.pem to [Params]";
constexpr const char *UnknownMethod =
    "The server asked for the login method %1, which this program does not use";
constexpr const char *UnnamedMethod =
    "The server asked for a login method that is not allowed here";
constexpr const char *FullAuthentication =
    "The server asked for the password itself (caching_sha2_password full authentication, as "
    "at the first login after a server restart): it is sent only over TLS with a certificate "
    "verified for the host name (SslMode=verify_identity), over the local socket, or "
    "encrypted with the server's public key: add ServerPublicKey=/path/to/public_key.pem to "
    "[Params]";
constexpr const char *NotAPublicKey = "The ServerPublicKey file %1 holds no PEM public key";
constexpr const char *EncryptionFailed =
    "The password could not be encrypted with the key in the ServerPublicKey file %1";
constexpr const char *ConnectCancelled =
    "Lost connection to server: the connection attempt was cancelled";

/// pattern with %1, %2, ... replaced by args in order.
inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < args.size())
                out += *(args.begin() + n);
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace sentences
