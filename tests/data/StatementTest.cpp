// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/data/DataSetTestSupport.h"

#include "data/DataSetProvider.h"

#include <gtest/gtest.h>

namespace
{

RecordValues toRecord(const ServerRow &v)
{
    RecordValues r;
    // The length comes from the record, so the row must have a value for each field; an empty row
    // may not be passed. A missing value becomes a default FieldValue, which is null.
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = v[i] ? FieldValue{*v[i], false} : FieldValue{};
    return r;
}

// The kind decides which rows are filled: an insert has no old row, a delete no current one, and
// an update needs both.
struct StatementCase {
    const char *name;
    ChangeLog::Kind kind;
    ServerRow old;     // modified, deleted
    ServerRow current; // inserted, modified
    std::string sql;
    std::string params;
};

std::ostream &operator<<(std::ostream &os, const StatementCase &c)
{
    return os << c.name;
}

class StatementTest : public ::testing::TestWithParam<StatementCase>
{
};

TEST_P(StatementTest, BuiltToTheByte)
{
    const StatementCase &c = GetParam();
    TSQLConnection connection; // never opened: no quote character
    TDataSetProvider provider(connection, "users",
                              {{"name", FieldKind::String},
                               {"password", FieldKind::String},
                               {"number", FieldKind::String},
                               {"languages", FieldKind::Integer},
                               {"control", FieldKind::Integer}});
    RecordArena arena;
    // Both refs start at 0 and are replaced below for the rows the case has.
    ChangeLog::Entry entry{c.kind, 0, 0, true};
    if (!c.old.empty())
        entry.old = arena.append(toRecord(c.old));
    // An update puts both rows in the same arena, since build gets a single arena to look up
    // either ref.
    if (!c.current.empty())
        entry.current = arena.append(toRecord(c.current));
    UpdateStatement s = provider.build(entry, arena);
    // Spaces and line ends count too, including the two spaces before set and the closing line
    // break.
    EXPECT_EQ(s.sql, c.sql);
    EXPECT_EQ(render(s.params), c.params);
}

const ServerRow Row{"a", "pw1", "n1", "1", "0"};
// The condition for an old row without nulls, taking five parameters. A case with a null in its
// old row has to spell out its own condition.
const std::string Where = "where\r\n name = ? and\r\n password = ? and\r\n number = ? and\r\n "
                          "languages = ? and\r\n control = ?\r\n";

// Null is treated differently in the two halves of an update. Setting a field to null keeps the
// mark and passes N, but an old null becomes "is null" and takes no parameter. So
// UpdateWithNullOldValue has one new value and four old ones, five in all, where UpdateOneField
// has six. An empty old string is not null and keeps its mark, rendered as a bare T. If nothing
// changed, both the statement and the parameters are empty.
INSTANTIATE_TEST_SUITE_P(
    Entries, StatementTest,
    ::testing::Values(
        StatementCase{"Insert",
                      ChangeLog::Kind::Inserted,
                      {},
                      {"Ann", "pw", "12", "1", "0"},
                      "insert into users\r\n  (name, password, number, languages, "
                      "control)\r\nvalues\r\n  (?, ?, ?, ?, ?)\r\n",
                      "T:Ann T:pw T:12 I:1 I:0"},
        StatementCase{"UpdateOneField",
                      ChangeLog::Kind::Modified,
                      Row,
                      {"a", "pw1", "n9", "1", "0"},
                      "update users  set\r\n number = ?\r\n" + Where,
                      "T:n9 T:a T:pw1 T:n1 I:1 I:0"},
        StatementCase{
            "UpdateWithNullOldValue",
            ChangeLog::Kind::Modified,
            {"a", "pw1", std::nullopt, "1", "0"},
            {"a", "pw1", "n9", "1", "0"},
            "update users  set\r\n number = ?\r\nwhere\r\n name = ? and\r\n password = ? and\r\n"
            " number is null and\r\n languages = ? and\r\n control = ?\r\n",
            "T:n9 T:a T:pw1 I:1 I:0"},
        StatementCase{
            "UpdateNullLastOldValue",
            ChangeLog::Kind::Modified,
            {"a", "pw1", "n1", "1", std::nullopt},
            {"a", "pw1", "n1", "1", "1"},
            "update users  set\r\n control = ?\r\nwhere\r\n name = ? and\r\n password = ? and\r\n"
            " number = ? and\r\n languages = ? and\r\n control is null\r\n",
            "I:1 T:a T:pw1 T:n1 I:1"},
        StatementCase{"UpdateTwoFieldsOneToNull",
                      ChangeLog::Kind::Modified,
                      Row,
                      {"b", "pw1", "n1", "1", std::nullopt},
                      "update users  set\r\n name = ?,\r\n control = ?\r\n" + Where,
                      "T:b N T:a T:pw1 T:n1 I:1 I:0"},
        StatementCase{"EmptyOldValueComparedWithMark",
                      ChangeLog::Kind::Modified,
                      {"", "pw1", "n1", "1", "0"},
                      {"x", "pw1", "n1", "1", "0"},
                      "update users  set\r\n name = ?\r\n" + Where,
                      "T:x T: T:pw1 T:n1 I:1 I:0"},
        StatementCase{"UpdateWithoutChange", ChangeLog::Kind::Modified, Row, Row, "", ""},
        StatementCase{"Delete",
                      ChangeLog::Kind::Deleted,
                      Row,
                      {},
                      "delete from users \r\n" + Where,
                      "T:a T:pw1 T:n1 I:1 I:0"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StatementTest, TableIsTheNameAfterFrom)
{
    EXPECT_EQ(
        TDataSetProvider::tableOf("select name, password, number, languages, control from users"),
        "users");
    // The keyword is found in either case and after a tab as well as a space. The name keeps its
    // own case and ends at the next space.
    EXPECT_EQ(TDataSetProvider::tableOf("SELECT a FROM\tOthers where x"), "Others");
}

} // namespace
