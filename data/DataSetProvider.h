// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/ChangeLog.h"
#include "data/Field.h"
#include "data/RecordCache.h"
#include "session/SQLConnection.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// One statement of an apply: the text with "?" marks and its parameters by position.
/// Values only ever travel as parameters, never in the text.
struct UpdateStatement {
    std::string sql; // empty: nothing to send
    std::vector<SqlParam> params;
};

/// What the table is, learned when it is opened: whether its engine can roll back,
/// and the character set of each text column ("binary" for a byte column, "" where it
/// is not known: the value's own bytes are compared then).
struct TableFacts {
    bool known = false;
    bool rollsBack = false;
    std::array<std::string, RecordFieldCount> charsets;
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
    /// The counts that settle a commit whose reply was lost: each row value that the
    /// transaction added or removed, and how many rows of that exact value the server
    /// holds with and without the transaction. The table has no key and may hold identical
    /// rows, so counts, not presence, decide. Kept by the dataset with a commit in doubt.
    struct CommitCheck {
        using Tuple = std::array<std::optional<std::string>, RecordFieldCount>;
        std::vector<Tuple> tuples;
        std::vector<std::int64_t> ifCommitted;
        std::vector<std::int64_t> ifNotCommitted;
    };
    /// How a commit whose reply was lost ended. Unknown: the server's rows match neither
    /// outcome (another client changed the same rows meanwhile), and never will. Undecided:
    /// the server cannot be asked now (unreachable, the session that sent it still there,
    /// no session to read the rows); it may be asked again later.
    enum class Outcome { Committed, NotCommitted, Unknown, Undecided };
    struct Settlement {
        Outcome outcome = Outcome::Undecided;
        Problem why; // for Undecided
    };

    struct Result {
        bool failed = false;
        std::size_t done = 0; // entries done before the failure (all on success)
        Problem message;      // the failed change's error
        /// Set when the session was lost after COMMIT went out: nothing may be sent again
        /// until it is settled, from commit (who ran it) and check (the counts that tell).
        /// lostMessage is the driver's error.
        bool inDoubt = false;
        Problem lostMessage;
        InDoubtCommit commit;
        CommitCheck check;
        /// The log as it was sent, for the settle to accept; empty: the log as given.
        std::vector<ChangeLog::Entry> sent;
        /// The entries done stay on the server whatever happens next (a table that cannot
        /// roll back, or a driver without transactions): they must leave the log, and
        /// nothing else of the apply reached the server but the one in doubt.
        bool kept = false;
    };

    using TableFacts = ::TableFacts;

    /// facts unknown: learned at the first apply.
    TDataSetProvider(TSQLConnection &connection, std::string tableName, std::vector<Column> columns,
                     TableFacts facts = {});

    /// Reads the table's engine and its columns' character sets from the server's
    /// information schema. An engine the server does not list, Aria among them (it
    /// reports no transactions), or a table it does not show counts as one that cannot
    /// roll back. Throws EDatabaseError.
    TableFacts learnTable();
    const TableFacts &tableFacts() const { return m_facts; }

    /// The statement for one entry. An update finds its row by all columns compared with
    /// the old values ("is null" for a null one); it sets only the changed columns and is
    /// empty when none changed. Parameter texts point into the arena.
    UpdateStatement build(const ChangeLog::Entry &entry, const RecordArena &arena) const;

    /// On a table that cannot roll back the table is locked instead (LOCK TABLES), and
    /// each statement runs only when its own where part and the exact match each find
    /// exactly one row; what is done stays done (kept), and a session lost while a
    /// statement runs leaves that statement in doubt like a COMMIT.
    /// Sends every live entry in order inside a transaction and stops at the first failed
    /// change, reported in the result. A transaction begun here is committed only when
    /// every change was done and rolled back otherwise; one the caller opened is never
    /// ended here, whatever happens: the caller commits or rolls it back. A session found
    /// gone when the transaction begins is replaced and the apply runs once more on the
    /// new one. Throws when the apply itself fails (no session, a session lost during the
    /// transaction: the server rolled it back). A session lost after COMMIT went out
    /// leaves the result in doubt, with what a settle needs.
    Result apply(const ChangeLog &log, const RecordArena &arena);

    /// Decides from the server's rows whether an in-doubt commit was committed: first
    /// the session that sent it is ended on the server that ran it, then the rows are
    /// counted on a session of the connection. Never throws a server's error: what keeps
    /// it from deciding is Undecided, with why.
    Settlement settle(const InDoubtCommit &doubt, const CommitCheck &check);

    /// The table after "from" in a select ("users" in the users query).
    static std::string tableOf(const std::string &selectText);

  private:
    /// A condition with its parameters, by position.
    struct Condition {
        std::string text;
        std::vector<SqlParam> params;
    };
    /// The row whose every column holds exactly the tuple's bytes, in the column's own
    /// character set; params point into the tuple.
    Condition exactMatch(const CommitCheck::Tuple &tuple) const;
    /// How many rows meet each condition, in one read.
    std::vector<std::int64_t> countMatches(const std::vector<Condition> &conditions,
                                           const char *suffix);
    Result applyWithoutRollback(const ChangeLog &log, const RecordArena &arena);
    void lockTable();
    /// Rows of exactly each old value that updates and deletes will look for, locked; each
    /// statement takes one.
    struct OwnRows {
        std::vector<CommitCheck::Tuple> tuples;
        std::vector<std::int64_t> counts;
        /// False when no row of exactly these values is left for the statement.
        bool take(const CommitCheck::Tuple &tuple);
        std::int64_t count(const CommitCheck::Tuple &tuple) const;
    };
    /// Counts (and locks) the rows of each old value and of each tuple in also.
    OwnRows lockOwnRows(const ChangeLog &log, const RecordArena &arena,
                        const std::vector<CommitCheck::Tuple> &also);
    static CommitCheck::Tuple tupleOf(const RecordValues &values);
    std::vector<std::int64_t> countRows(const std::vector<CommitCheck::Tuple> &tuples,
                                        const char *suffix);
    /// check, when given, gets its counts from the read that precedes the statements.
    void runEntries(const ChangeLog &log, const RecordArena &arena, Result &result,
                    CommitCheck *check = nullptr);
    CommitCheck tally(const ChangeLog &log, const RecordArena &arena) const;
    std::string quoted(const std::string &name) const;
    SqlParam param(const FieldValue &value, FieldKind kind) const;
    void appendWhere(UpdateStatement &s, const RecordValues &old) const;
    /// The lines of the where part after "where", as appendWhere writes them.
    Condition whereConditions(const RecordValues &old) const;

    TSQLConnection &m_connection;
    std::string m_table;
    std::vector<Column> m_columns;
    TableFacts m_facts;
};
