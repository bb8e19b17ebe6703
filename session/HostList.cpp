// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/HostList.h"

#include "session/Text.h"

namespace
{

// The position is the entry's place in the list, counted from 1, so the message can point at the
// entry without quoting it.
[[noreturn]] void fail(std::size_t position, ErrorKind what)
{
    throw HostListError(Problem(what, {std::to_string(position)}));
}

unsigned portOf(std::string_view text, std::size_t position)
{
    const std::optional<unsigned> port = numberIn(text, 1, 65535);
    if (!port)
        fail(position, ErrorKind::HostListBadPort);
    return *port;
}

HostAddress entryOf(std::string_view entry, std::size_t position)
{
    HostAddress address;
    if (entry.empty())
        fail(position, ErrorKind::HostListEmptyEntry);
    if (entry.front() == '[') {
        const std::size_t close = entry.find(']');
        // Refuses a bracket that is never closed and one with nothing inside: in "[]" the closing
        // bracket is at index 1.
        if (close == std::string_view::npos || close == 1)
            fail(position, ErrorKind::HostListBadBrackets);
        // For "[::1]:3307" close is 4, so the host is "::1" and the rest is ":3307", whose text
        // after the colon is the port.
        address.host = std::string(entry.substr(1, close - 1));
        std::string_view rest = entry.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                fail(position, ErrorKind::HostListTextAfterBrackets);
            address.port = portOf(rest.substr(1), position);
        }
    } else {
        const std::size_t colon = entry.find(':');
        // More than one colon: an IPv6 address without a port.
        if (colon != std::string_view::npos &&
            entry.find(':', colon + 1) == std::string_view::npos) {
            address.host = std::string(entry.substr(0, colon));
            address.port = portOf(entry.substr(colon + 1), position);
        } else {
            address.host = std::string(entry);
        }
    }
    // Reached by ":3306", where the split leaves nothing before the colon. Only a wholly empty
    // line may mean the default host, and parseHostList answers that without calling here.
    if (address.host.empty())
        fail(position, ErrorKind::HostListNoHost);
    for (char c : address.host)
        if (isBlank(c))
            fail(position, ErrorKind::HostListBlankInName);
    return address;
}

} // namespace

std::vector<HostAddress> parseHostList(std::string_view text)
{
    text = trimmed(text);
    if (text.find(',') == std::string_view::npos) {
        // One server: kept as given, as a single server has always been read.
        if (text.empty())
            return {HostAddress{}};
        return {entryOf(text, 1)};
    }
    std::vector<HostAddress> hosts;
    std::size_t position = 0;
    for (;;) {
        // With no comma left, substr takes the whole remainder as the last entry. "a,,b" fails at
        // position 2, and so does "a,", because the empty piece after the final comma still goes
        // through entryOf.
        const std::size_t comma = text.find(',');
        hosts.push_back(entryOf(trimmed(text.substr(0, comma)), ++position));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return hosts;
}
