// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/ErrorKind.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// One server of the HostName line.
struct HostAddress {
    std::string host;             // empty: the client library's default (the local socket)
    std::optional<unsigned> port; // none: the Port line, else the client's default

    bool operator==(const HostAddress &) const = default;
};

/// Why a HostName line cannot be read; it names the fault, never the value.
class HostListError : public std::invalid_argument
{
  public:
    explicit HostListError(Problem problem)
        : std::invalid_argument(englishText(problem)), m_problem(std::move(problem))
    {
    }
    const Problem &problem() const { return m_problem; }

  private:
    Problem m_problem;
};

/// Reads a HostName line: servers separated by commas, each `host` or `host:port`, an
/// IPv6 address bare or as `[address]:port`; blanks around each are ignored. An empty line
/// is one server with an empty host, as a single server has always been read. Throws
/// HostListError for an empty entry, a blank inside a name or a port outside 1-65535.
std::vector<HostAddress> parseHostList(std::string_view text);
