// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <string>
#include <string_view>

/// text made safe to print on a terminal: control characters (C0 but line feed and tab, a
/// carriage return not followed by a line feed, DEL, C1) and bytes that are not UTF-8 are
/// written as \xNN or \u00NN, so text from a file can neither move the cursor nor send the
/// terminal commands. Valid UTF-8 passes unchanged.
std::string terminalSafe(std::string_view text);
