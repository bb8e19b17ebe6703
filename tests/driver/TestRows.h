#pragma once

#include "data/SQLConnection.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

using TestRow = std::vector<std::optional<std::string>>;

/// Keeps what a query streams; can be told to throw at a given point.
class CollectingSink : public RowSink
{
  public:
    std::vector<TestColumn> columnList;
    std::vector<TestRow> rows;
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
        TestRow r;
        for (std::size_t i = 0; i < columnList.size(); ++i)
            r.push_back(values[i] ? std::optional<std::string>(std::string(values[i], lengths[i]))
                                  : std::nullopt);
        rows.push_back(std::move(r));
    }
};
