// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/SQLConnection.h"

#include <chrono>
#include <optional>
#include <string>

/// What a stored password is found by: the attributes of its keyring item, besides
/// application=quenmarrow.
struct KeyringKey {
    std::string host;
    std::string port;
    std::string user;
    std::string database;
};

/// How long the keyring may take: to answer at all (a service that is not there), and to
/// hand out the secret once it answered (the user may be asked to unlock it).
struct KeyringWait {
    std::chrono::milliseconds reach{3000};
    std::chrono::milliseconds lookup{30000};
};

/// How a question to the keyring ended.
enum class KeyringAnswer {
    NotAsked, // the settings file has the password
    Found,
    NoService, // no session bus, or no secret service on it
    NoEntry,   // nothing stored for this key
    Locked,    // stored, but the keyring stayed locked (the unlock was declined)
    NoAnswer,  // the service did not answer in time
};

struct KeyringResult {
    KeyringAnswer answer = KeyringAnswer::NotAsked;
    std::optional<std::string> password;
};

/// Asks the desktop's secret service (freedesktop Secret Service) for the password stored
/// under key. Only a session bus that already runs is used: none is started. The secret
/// service's client library is loaded on the first question, not before.
KeyringResult keyringPassword(const KeyringKey &key, KeyringWait wait = {});

/// The key for these settings: HostName, Port (dbx::DefaultPort when missing), User_Name,
/// Database.
KeyringKey keyringKeyFor(const ConnectionSettings &settings);

/// A settings file with no (or an empty) Password line takes the keyring's password.
/// Returns how the keyring answered (NotAsked when the file has a password).
KeyringAnswer addKeyringPassword(ConnectionSettings &settings, KeyringWait wait = {});

/// The server's refusal of a login (its error, %1) with why no password came from the
/// keyring; none when the keyring was not asked or gave the password.
std::optional<Problem> keyringRefusal(KeyringAnswer answer, const KeyringKey &key,
                                      const Problem &refusal);
