// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/DriverError.h"

#include <gtest/gtest.h>

namespace
{

// Checks how driverError combines a status, the failed call's own message and the last error's
// text, and how englishText renders the result. A table of TextCase rows feeds one parameterized
// test; plain tests look at the nested kind and at driverStatusText. In the table, the status text
// and the own message each give a line when present, and the last text is used when both are
// missing.
struct TextCase {
    const char *name;
    dbx::Status status;
    const char *own;
    const char *last;
    const char *expected;
};

// googletest finds this by argument-dependent lookup and prints a case by its name in failure
// output; without it the struct would appear as raw bytes.
std::ostream &operator<<(std::ostream &os, const TextCase &c)
{
    return os << c.name;
}

class DriverErrorText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(DriverErrorText, ComposesTheLines)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(englishText(driverError(c.status, Problem(c.own, 1146), Problem(c.last))),
              c.expected);
    EXPECT_EQ(driverError(c.status, Problem(c.own, 1146), Problem(c.last)).serverCode, 1146)
        << "the number of the failed call, also with the last error's text";
}

// The driver's own sentence stays a kind with its arguments inside the composed error.
TEST(DriverError, KeepsTheDriversKind)
{
    const Problem error =
        driverError(dbx::ErrInvalidParam, Problem(ErrorKind::InvalidPort, {"x"}), Problem());
    ASSERT_EQ(error.kind, ErrorKind::Lines);
    // The size is asserted because args[1] is indexed next. With two lines, args[0] is the status
    // text and args[1] the own message, which wraps the InvalidPort problem as its first argument.
    ASSERT_EQ(error.args.size(), 2u);
    EXPECT_EQ(error.args[1].args.at(0).kind, ErrorKind::InvalidPort);
    EXPECT_EQ(englishText(error),
              "dbExpress Error: [0x0007]: Invalid parameter\r\nSQL Server Error: Invalid port: x");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverErrorText,
    ::testing::Values(
        TextCase{"ShortTextAndOwnMessage", dbx::ErrConnectionFailed, "Unknown database 'x'", "",
                 "dbExpress Error: [0x0015]: Connection failed\r\n"
                 "SQL Server Error: Unknown database 'x'"},
        TextCase{"ShortTextOnly", dbx::ErrConnectionFailed, "", "earlier",
                 "dbExpress Error: [0x0015]: Connection failed"},
        TextCase{
            "OtherShortText", dbx::ErrInvalidParam, "Invalid port: x", "",
            "dbExpress Error: [0x0007]: Invalid parameter\r\nSQL Server Error: Invalid port: x"},
        TextCase{"SqlHasNoShortText", dbx::ErrSql, "Table 't.x' doesn't exist", "",
                 "SQL Server Error: Table 't.x' doesn't exist"},
        TextCase{"NeitherFallsBackToLast", dbx::ErrSql, "", "SQL Server Error: before",
                 "SQL Server Error: before"},
        TextCase{"NeitherAndNoLast", dbx::ErrSql, "", "",
                 "dbExpress Error: Unknown Error Code '257'"},
        TextCase{"UnknownCodeInDecimal", 9999, "", "",
                 "dbExpress Error: Unknown Error Code '9999'"},
        TextCase{"UnknownCodeWithOwnMessage", 9999, "odd", "", "SQL Server Error: odd"}),
    [](const auto &info) { return std::string(info.param.name); });

// A missing text is a null pointer, not an empty string, so ErrSql gives no status line and leaves
// the server's message alone.
TEST(DriverStatusText, HasTheHexFormAndNoneForSql)
{
    EXPECT_STREQ(driverStatusText(dbx::ErrConnectionFailed), "[0x0015]: Connection failed");
    EXPECT_STREQ(driverStatusText(dbx::ErrInvalidLogin), "[0x000B]: Invalid username/password");
    EXPECT_EQ(driverStatusText(dbx::ErrSql), nullptr);
    EXPECT_EQ(driverStatusText(dbx::Ok), nullptr);
}

} // namespace
