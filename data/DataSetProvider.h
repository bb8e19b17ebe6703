#pragma once

#include "data/ChangeLog.h"
#include "data/Field.h"
#include "data/RecordCache.h"
#include "data/SQLConnection.h"

#include <string>
#include <vector>

/// One statement of an apply: the text with "?" marks and its parameters by position.
/// Values only ever travel as parameters, never in the text.
struct UpdateStatement {
    std::string sql; // empty: nothing to send
    std::vector<SqlParam> params;
};

/// Turns the change log into insert, update and delete statements on one table and runs
/// them in one transaction (InternalProvider).
class TDataSetProvider
{
  public:
    struct Column {
        std::string name;
        FieldKind kind;
    };
    struct Result {
        bool failed = false;
        std::size_t done = 0; // entries done before the failure (all on success)
        std::string message;  // the failed change's message
    };

    TDataSetProvider(TSQLConnection &connection, std::string tableName,
                     std::vector<Column> columns);

    /// The statement for one entry. An update finds its row by all columns compared with
    /// the old values ("is null" for a null one); it sets only the changed columns and is
    /// empty when none changed. Parameter texts point into the arena.
    UpdateStatement build(const ChangeLog::Entry &entry, const RecordArena &arena) const;

    /// Sends every live entry in order inside a transaction (begun here unless one is open)
    /// and stops at the first failed change, which is rolled back and reported in the
    /// result. Throws when the apply itself fails (begin, commit, rollback), after rolling
    /// back what it began.
    Result apply(const ChangeLog &log, const RecordArena &arena);

    /// The table after "from" in a select ("users" in the users query).
    static std::string tableOf(const std::string &selectText);

  private:
    std::string quoted(const std::string &name) const;
    SqlParam param(const FieldValue &value, FieldKind kind) const;
    void appendWhere(UpdateStatement &s, const RecordValues &old) const;

    TSQLConnection &m_connection;
    std::string m_table;
    std::vector<Column> m_columns;
};
