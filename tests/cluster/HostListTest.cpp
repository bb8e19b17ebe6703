// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Reading the HostName line: one server or a list of them.
#include "session/HostList.h"

#include <gtest/gtest.h>

namespace
{

// Table-driven checks of parseHostList: one table pairs accepted texts with the exact servers
// expected, the other pairs faulty texts with the exact error message. Each row becomes a test of
// its own, named by the row's first field, which therefore has to be unique within its table and
// valid in a test name.
struct ListCase {
    const char *name;
    const char *text;
    std::vector<HostAddress> hosts;
};

// Lets GoogleTest print a case by its name rather than as raw bytes.
std::ostream &operator<<(std::ostream &os, const ListCase &c)
{
    return os << c.name;
}

class HostListRead : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(HostListRead, GivesTheServersInOrder)
{
    // Compares the whole vector, so a missing, extra or reordered server fails as well.
    EXPECT_EQ(parseHostList(GetParam().text), GetParam().hosts);
}

// An empty text gives one server with an empty name, not an empty list. Blanks and tabs around a
// server are dropped. An IPv6 address needs brackets to carry a port, since a bare "::1" is read
// as address only.
INSTANTIATE_TEST_SUITE_P(
    Lists, HostListRead,
    ::testing::Values(ListCase{"Empty", "", {{"", std::nullopt}}},
                      ListCase{"OneHost", "localhost", {{"localhost", std::nullopt}}},
                      ListCase{
                          "OneHostWithPort", "db.example.org:3307", {{"db.example.org", 3307}}},
                      ListCase{"BareIpv6", "::1", {{"::1", std::nullopt}}},
                      ListCase{"BracketedIpv6WithPort", "[fe80::1]:3310", {{"fe80::1", 3310}}},
                      ListCase{"Three",
                               " 10.0.0.1 ,10.0.0.2:3307,\t[::1]:3308 ",
                               {{"10.0.0.1", std::nullopt}, {"10.0.0.2", 3307}, {"::1", 3308}}},
                      ListCase{"SameHostTwoPorts",
                               "127.0.0.1:4001,127.0.0.1:4002",
                               {{"127.0.0.1", 4001}, {"127.0.0.1", 4002}}}),
    [](const auto &info) { return std::string(info.param.name); });

struct BadCase {
    const char *name;
    const char *text;
    const char *message;
};

// Serves the same purpose for the refused cases.
std::ostream &operator<<(std::ostream &os, const BadCase &c)
{
    return os << c.name;
}

class HostListRefused : public ::testing::TestWithParam<BadCase>
{
};

TEST_P(HostListRefused, NamesTheFaultyServer)
{
    try {
        parseHostList(GetParam().text);
        // Reached only if no exception came; FAIL records the failure and returns from the test.
        FAIL() << "accepted";
    } catch (const HostListError &e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// Servers are counted from 1, and an empty piece counts too: "a,b," splits into "a", "b" and "",
// so server 3 is at fault. The port rows sit just outside the range on both sides, 0 and 65536. A
// blank is refused only inside a name, unlike the padding accepted above.
INSTANTIATE_TEST_SUITE_P(
    Lists, HostListRefused,
    ::testing::Values(
        BadCase{"TrailingComma", "a,b,", "server 3 of the list is empty"},
        BadCase{"EmptyBetween", "a, ,b", "server 2 of the list is empty"},
        BadCase{"PortNotNumber", "a,b:x", "server 2 of the list has no valid port (1-65535)"},
        BadCase{"PortZero", "a:0", "server 1 of the list has no valid port (1-65535)"},
        BadCase{"PortTooLarge", "a,b:65536", "server 2 of the list has no valid port (1-65535)"},
        BadCase{"PortEmpty", "a:", "server 1 of the list has no valid port (1-65535)"},
        BadCase{"NoHost", "a,:3306", "server 2 of the list has no host name"},
        BadCase{"BlankInside", "my host,b", "server 1 of the list has a blank inside its name"},
        BadCase{"UnclosedBracket", "[::1:3306",
                "server 1 of the list has an unclosed or empty "
                "[address]"},
        BadCase{"JunkAfterBracket", "[::1]3306",
                "server 1 of the list has text after its "
                "[address]"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
