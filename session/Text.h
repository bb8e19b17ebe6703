// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Blank: space, tab, line feed, vertical tab, form feed, carriage return (the C
/// locale's white space). One idea of blank for settings, parameters and typed numbers.
bool isBlank(char c);

/// s without blanks at either end: the one trim of settings, parameters and typed text.
std::string_view trimmed(std::string_view s);

/// Names of settings, parameters, sections and columns match without regard to letter
/// case, ASCII only: the one case-insensitive compare of the program.
bool sameName(std::string_view a, std::string_view b);
/// s with ASCII letters made lower case, as sameName compares them (a lookup key).
std::string asciiLowered(std::string_view s);

/// text as a whole number from low to high: digits only, nothing before or after them.
std::optional<unsigned> numberIn(std::string_view text, unsigned low, unsigned high);

/// The full path of the running program ("" when the system does not tell).
std::string executablePath();
