#pragma once

#include <string>
#include <string_view>

/// Blank: space, tab, line feed, vertical tab, form feed, carriage return (the C
/// locale's white space). One idea of blank for settings, parameters and typed numbers.
bool isBlank(char c);

/// s without blanks at either end.
std::string_view trimmed(std::string_view s);

/// The full path of the running program ("" when the system does not tell).
std::string executablePath();
