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

/// The password the desktop's secret service (freedesktop Secret Service over the session
/// bus) holds for key; nullopt when there is no service, nothing stored, the user declined
/// the unlock, or no answer came in time.
std::optional<std::string> keyringPassword(const KeyringKey &key, KeyringWait wait = {});

/// The key for these settings: HostName, Port (3306 when missing), User_Name, Database.
KeyringKey keyringKeyFor(const ConnectionSettings &settings);

/// A settings file with no (or an empty) Password line takes the keyring's password.
void addKeyringPassword(ConnectionSettings &settings, KeyringWait wait = {});
