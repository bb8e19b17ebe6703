// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/Params.h"

#include <algorithm>
#include <utility>

// Keeps the lines in a vector and searches it from the front, comparing names with sameName.
// Duplicate names given here are not merged: value and set stop at the first match, while remove
// erases every one.
Params::Params(std::initializer_list<std::pair<std::string, std::string>> lines) : m_lines(lines) {}

Params::Params(std::vector<std::pair<std::string, std::string>> lines) : m_lines(std::move(lines))
{
}

std::optional<std::string> Params::value(std::string_view name) const
{
    // An empty first match ends the search; a later line of that name is not tried.
    for (const auto &[n, v] : m_lines)
        if (sameName(n, name))
            return v.empty() ? std::nullopt : std::optional<std::string>(v);
    return std::nullopt;
}

void Params::set(std::string_view name, std::string value)
{
    for (auto &line : m_lines)
        if (sameName(line.first, name)) {
            line.second = std::move(value);
            return;
        }
    m_lines.emplace_back(std::string(name), std::move(value));
}

void Params::remove(std::string_view name)
{
    std::erase_if(m_lines, [&](const auto &line) { return sameName(line.first, name); });
}
