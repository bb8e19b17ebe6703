// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

// The driver's own sentences, as kinds of error (session/ErrorKind.h) with the details
// filled in (a setting's value, a method's or a file's name): the program words them.

#include "session/ErrorKind.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What a failed call says: one of the driver's own sentences as a kind and what is
/// filled into it, or (kind Text) the server's or the client library's text, args[0]. The
/// program words it; the module has no words of its own.
struct Said {
    ErrorKind kind = ErrorKind::Text;
    std::vector<std::string> args;

    Said() = default;
    Said(std::string text) : args{std::move(text)} {}
    Said(const char *text) : args{text ? text : ""} {}
    Said(ErrorKind k, std::vector<std::string> filled = {}) : kind(k), args(std::move(filled)) {}
};

namespace sentences
{

constexpr ErrorKind NoTls = ErrorKind::NoTlsOffered;
constexpr ErrorKind GreetingUnchecked = ErrorKind::GreetingUnchecked;
constexpr ErrorKind OldMethod = ErrorKind::LoginMethodOld;
constexpr ErrorKind RevealingMethod = ErrorKind::LoginMethodRevealing;
constexpr ErrorKind Sha256Method = ErrorKind::LoginMethodSha256;
constexpr ErrorKind UnknownMethod = ErrorKind::LoginMethodUnknown;
constexpr ErrorKind UnnamedMethod = ErrorKind::LoginMethodNotAllowed;
constexpr ErrorKind FullAuthentication = ErrorKind::FullAuthenticationRefused;
constexpr ErrorKind NotAPublicKey = ErrorKind::NotAPublicKey;
constexpr ErrorKind EncryptionFailed = ErrorKind::PasswordEncryptionFailed;
constexpr ErrorKind ConnectCancelled = ErrorKind::ConnectCancelled;

/// The sentence with its details, in order.
inline Said fill(ErrorKind kind, std::initializer_list<std::string_view> args)
{
    Said said(kind);
    for (std::string_view arg : args)
        said.args.emplace_back(arg);
    return said;
}

} // namespace sentences
