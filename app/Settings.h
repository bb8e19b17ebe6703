// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/SQLConnection.h"

#include <string>
#include <string_view>

/// Where the settings file is looked for: $QUENMARROW_CONFIG, else
/// $XDG_CONFIG_HOME/quenmarrow/connection.ini, else ~/.config/quenmarrow/connection.ini.
std::string settingsFilePath();

/// The connection settings: the window's stored defaults, changed by the INI text.
/// [Connection] sets ConnectionName, DriverName, LibraryName, GetDriverFunc, VendorLib;
/// each line of [Params] replaces the parameter line of that name (names match without
/// regard to case). Values are taken literally, surrounding blanks stripped. Throws
/// Exception naming fileName and the line when a line is not understood; the message
/// never repeats a value, and quotes a name only when it is a short plain name. Linear in
/// the length of the text.
ConnectionSettings parseConnectionSettings(std::string_view text, const std::string &fileName);

/// Reads the settings file at path. A missing file leaves the defaults; one that exists
/// but cannot be read, is not a regular file or is larger than 1 MiB throws Exception
/// naming it, and so does one that another user owns or can change (its mode, or its
/// folder's), naming the chmod that mends it.
ConnectionSettings loadConnectionSettings(const std::string &path);

/// A warning on stderr when LD_LIBRARY_PATH has an empty or relative element.
void warnAboutLibrarySearchPath();

/// warnAboutLibrarySearchPath(), then loadConnectionSettings(settingsFilePath()).
ConnectionSettings loadConnectionSettings();
