// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <cstddef>
#include <string_view>

// The one rule by which text is limited, wherever it enters a field: a limit counts
// characters (code points), the unit in which the server sizes varchar(n), and a cut
// never splits what the user sees as one character (a base letter with its combining
// marks, an emoji sequence, a flag).

/// Characters (code points) in UTF-8 text.
std::size_t utf8Chars(std::string_view text);

/// The longest prefix of text that has at most maxChars characters and ends on a boundary
/// between user-visible characters.
std::string_view cutToChars(std::string_view text, std::size_t maxChars);
