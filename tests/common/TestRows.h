// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/SQLConnection.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

/// A row as the server holds it, one text per column; nullopt stands for NULL. The one
/// row type of every test folder (the same type the dataset takes rows in memory as).
using ServerRow = std::vector<std::optional<std::string>>;

/// A row written briefly: nullptr stands for NULL.
inline ServerRow row(std::initializer_list<const char *> values)
{
    ServerRow r;
    for (const char *v : values)
        r.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    return r;
}

/// A row from a result's values and lengths (values[i] nullptr: NULL).
inline ServerRow rowOf(const char *const *values, const unsigned long *lengths, std::size_t count)
{
    ServerRow r;
    for (std::size_t i = 0; i < count; ++i)
        r.push_back(values[i] ? std::optional<std::string>(std::string(values[i], lengths[i]))
                              : std::nullopt);
    return r;
}

/// A column as a test compares it (the driver's name pointer lives only with its cursor).
struct TestColumn {
    std::string name;
    dbx::ColumnType type;
    std::uint32_t size;
    bool operator==(const TestColumn &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const TestColumn &c)
{
    return os << c.name << ":" << static_cast<int>(c.type) << "(" << c.size << ")";
}

/// Keeps what a query streams; can be told to throw at a given point.
class CollectingSink : public RowSink
{
  public:
    std::vector<TestColumn> columnList;
    std::vector<ServerRow> rows;
    bool throwOnColumns = false;
    int throwAtRow = -1;

    void columns(const std::vector<dbx::ColumnInfo> &columns) override
    {
        for (const auto &c : columns)
            columnList.push_back({std::string(c.name, c.nameLength), c.type, c.size});
        if (throwOnColumns)
            throw std::runtime_error("columns refused");
    }
    void row(const char *const *values, const unsigned long *lengths) override
    {
        if (static_cast<int>(rows.size()) == throwAtRow)
            throw std::runtime_error("row refused");
        rows.push_back(rowOf(values, lengths, columnList.size()));
    }
};
