// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/Text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A parameter list of name=value lines. Names match without regard to letter case; a
/// line with an empty value counts as missing.
class Params
{
  public:
    Params() = default;
    Params(std::initializer_list<std::pair<std::string, std::string>> lines);
    /// The lines as given, in their order; their names are expected to differ.
    explicit Params(std::vector<std::pair<std::string, std::string>> lines);

    /// The value of the first line of that name, or nullopt when missing or empty.
    std::optional<std::string> value(std::string_view name) const;
    /// Replaces the line of that name in place, or adds it at the end.
    void set(std::string_view name, std::string value);
    void remove(std::string_view name);
    const std::vector<std::pair<std::string, std::string>> &lines() const { return m_lines; }

  private:
    std::vector<std::pair<std::string, std::string>> m_lines;
};
