// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/DataSetProvider.h"

#include "session/Exceptions.h"
#include "session/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace
{

constexpr const char *Eol = "\r\n";

bool sameValue(const FieldValue &a, const FieldValue &b)
{
    return a.null == b.null && (a.null || a.bytes == b.bytes);
}

} // namespace

TDataSetProvider::TDataSetProvider(TSQLConnection &connection, std::string tableName,
                                   std::vector<Column> columns, TableFacts facts)
    : m_connection(connection), m_table(std::move(tableName)), m_columns(std::move(columns)),
      m_facts(std::move(facts))
{
}

namespace
{

/// Reads the rows of the table-facts query: column name, character set, transactions.
class FactsSink : public RowSink
{
  public:
    struct Row {
        std::optional<std::string> column; // none: the table's own row
        std::optional<std::string> charset;
        std::string transactions;
    };
    std::vector<Row> rows;
    void columns(const std::vector<dbx::ColumnInfo> &) override {}
    void row(const char *const *values, const unsigned long *lengths) override
    {
        auto text = [&](int i) {
            return values[i] ? std::optional(std::string(values[i], lengths[i])) : std::nullopt;
        };
        rows.push_back({text(0), text(1), text(2).value_or("")});
    }
};

/// A character set's name goes into the statement's text: only a plain name is taken.
bool plainName(const std::string &name)
{
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

} // namespace

TDataSetProvider::TableFacts TDataSetProvider::learnTable()
{
    // The table as the users query names it: "db.users" or "users" in the session's
    // database, each part perhaps quoted.
    std::string schema, table = m_table;
    if (const std::size_t dot = table.find('.'); dot != std::string::npos) {
        schema = table.substr(0, dot);
        table = table.substr(dot + 1);
    }
    for (std::string *part : {&schema, &table})
        std::erase(*part, '`');
    // Two reads of one table each, so that the server looks up that table alone (a
    // correlated subquery reads the whole schema, some ten times slower).
    auto where = [&schema](const char *prefix) {
        return std::string(" where ") + prefix +
               "TABLE_SCHEMA = " + (schema.empty() ? "database()" : "?") + " and " + prefix +
               "TABLE_NAME = ?";
    };
    FactsSink sink;
    std::vector<SqlParam> params;
    for (int i = 0; i < 2; ++i) {
        if (!schema.empty())
            params.push_back(SqlParam::ofText(schema));
        params.push_back(SqlParam::ofText(table));
    }
    m_connection.query("select COLUMN_NAME, CHARACTER_SET_NAME, null from "
                       "information_schema.COLUMNS" +
                           where("") +
                           " union all select null, null, e.TRANSACTIONS from "
                           "information_schema.TABLES t left join information_schema.ENGINES e "
                           "on e.ENGINE = t.ENGINE" +
                           where("t."),
                       sink, params);
    TableFacts facts;
    facts.known = true;
    for (const FactsSink::Row &row : sink.rows) {
        if (!row.column) {
            // Aria says NO; an engine the server does not list, or a table it does not
            // show (no such row), counts as one that cannot roll back.
            facts.rollsBack = asciiLowered(row.transactions) == "yes";
            continue;
        }
        for (std::size_t i = 0; i < m_columns.size() && i < facts.charsets.size(); ++i) {
            if (m_columns[i].kind != FieldKind::String || !sameName(*row.column, m_columns[i].name))
                continue;
            if (!row.charset)
                facts.charsets[i] = "binary"; // a byte column: its bytes are the value
            else if (plainName(*row.charset))
                facts.charsets[i] = asciiLowered(*row.charset);
        }
    }
    m_facts = facts;
    return facts;
}

std::string TDataSetProvider::tableOf(const std::string &selectText)
{
    // The word after the last " from ": the users query has no joins or subqueries.
    std::string text = asciiLowered(selectText);
    std::size_t at = std::string::npos;
    for (std::size_t p = text.find("from"); p != std::string::npos; p = text.find("from", p + 1)) {
        bool before = p == 0 || std::isspace(static_cast<unsigned char>(text[p - 1]));
        bool after = p + 4 < text.size() && std::isspace(static_cast<unsigned char>(text[p + 4]));
        if (before && after)
            at = p + 4;
    }
    if (at == std::string::npos)
        return {};
    while (at < selectText.size() && std::isspace(static_cast<unsigned char>(selectText[at])))
        ++at;
    std::size_t end = at;
    while (end < selectText.size() && !std::isspace(static_cast<unsigned char>(selectText[end])) &&
           selectText[end] != ';')
        ++end;
    return selectText.substr(at, end - at);
}

std::string TDataSetProvider::quoted(const std::string &name) const
{
    const std::string &q = m_connection.quoteChar();
    return q + name + q;
}

SqlParam TDataSetProvider::param(const FieldValue &value, FieldKind kind) const
{
    if (value.null)
        return SqlParam::null();
    if (kind == FieldKind::String)
        return SqlParam::ofText(value.bytes);
    const std::optional<std::int32_t> number = parseInt32(value.bytes);
    if (!number)
        throw EDBClient(Problem(ErrorKind::InvalidCachedInteger));
    return SqlParam::ofInt(*number);
}

TDataSetProvider::Condition TDataSetProvider::whereConditions(const RecordValues &old) const
{
    Condition c;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        bool last = i + 1 == m_columns.size();
        c.text += ' ';
        c.text += quoted(m_columns[i].name);
        // "= null" matches nothing: a null old value is found with "is null".
        if (old[i].null) {
            c.text += last ? " is null" : " is null and";
        } else {
            c.text += last ? " = ?" : " = ? and";
            c.params.push_back(param(old[i], m_columns[i].kind));
        }
        c.text += Eol;
    }
    return c;
}

void TDataSetProvider::appendWhere(UpdateStatement &s, const RecordValues &old) const
{
    Condition c = whereConditions(old);
    s.sql += "where";
    s.sql += Eol;
    s.sql += c.text;
    s.params.insert(s.params.end(), c.params.begin(), c.params.end());
}

UpdateStatement TDataSetProvider::build(const ChangeLog::Entry &entry,
                                        const RecordArena &arena) const
{
    UpdateStatement s;
    switch (entry.kind) {
    case ChangeLog::Kind::Inserted: {
        RecordValues values = arena.values(entry.current);
        std::string names, marks;
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            names += (i ? ", " : "") + quoted(m_columns[i].name);
            marks += i ? ", ?" : "?";
            s.params.push_back(param(values[i], m_columns[i].kind));
        }
        s.sql = "insert into " + quoted(m_table) + Eol + "  (" + names + ")" + Eol + "values" +
                Eol + "  (" + marks + ")" + Eol;
        break;
    }
    case ChangeLog::Kind::Modified: {
        RecordValues values = arena.values(entry.current);
        RecordValues old = arena.values(entry.old);
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            if (!sameValue(values[i], old[i]))
                changed.push_back(i);
        if (changed.empty())
            return s;
        s.sql = "update " + quoted(m_table) + "  set" + Eol;
        for (std::size_t k = 0; k < changed.size(); ++k) {
            std::size_t i = changed[k];
            s.sql += " " + quoted(m_columns[i].name) +
                     (k + 1 == changed.size() ? " = ?" : " = ?,") + Eol;
            s.params.push_back(param(values[i], m_columns[i].kind));
        }
        appendWhere(s, old);
        break;
    }
    case ChangeLog::Kind::Deleted:
        s.sql = "delete from " + quoted(m_table) + " " + Eol;
        appendWhere(s, arena.values(entry.old));
        break;
    }
    return s;
}

namespace
{

/// Rolls back the transaction it guards unless it was committed.
class TransactionGuard
{
  public:
    explicit TransactionGuard(TSQLConnection &connection) : m_connection(connection) {}
    ~TransactionGuard()
    {
        if (!m_committed)
            m_connection.rollbackNoThrow();
    }
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    void commit()
    {
        m_connection.commit();
        m_committed = true;
    }

  private:
    TSQLConnection &m_connection;
    bool m_committed = false;
};

bool lost(const EDatabaseError &e)
{
    return TSQLConnection::isSessionLost(e.serverCode());
}

/// Reads the single row of a count query as numbers (a null sum is 0).
class CountSink : public RowSink
{
  public:
    std::vector<std::int64_t> counts;
    void columns(const std::vector<dbx::ColumnInfo> &) override {}
    void row(const char *const *values, const unsigned long *lengths) override
    {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            std::int64_t n = 0;
            if (values[i])
                std::from_chars(values[i], values[i] + lengths[i], n);
            counts[i] = n;
        }
    }
};

} // namespace

void TDataSetProvider::runEntries(const ChangeLog &log, const RecordArena &arena, Result &result,
                                  CommitCheck *check)
{
    OwnRows own;
    try {
        own = lockOwnRows(log, arena, check ? check->tuples : std::vector<CommitCheck::Tuple>{});
    } catch (const EDatabaseError &e) {
        if (lost(e))
            throw;
        result.failed = true;
        result.message = e.problem();
        return;
    }
    // The same read gives the commit check its counts: without the transaction the server
    // holds these rows, with it these and what the transaction changed. Its statements
    // find exactly their own rows (checked below), so nothing else moves them.
    if (check) {
        for (std::size_t i = 0; i < check->tuples.size(); ++i) {
            const std::int64_t before = own.count(check->tuples[i]);
            check->ifCommitted[i] = before + check->ifNotCommitted[i];
            check->ifNotCommitted[i] = before;
        }
    }
    for (const ChangeLog::Entry &entry : log.entries()) {
        if (!entry.live)
            continue;
        UpdateStatement s = build(entry, arena);
        if (s.sql.empty()) {
            ++result.done;
            continue;
        }
        std::int64_t rows = 0;
        try {
            rows = m_connection.execute(s.sql, s.params);
        } catch (const EDatabaseError &e) {
            if (lost(e))
                throw; // not this change's fault: the whole apply failed
            result.failed = true;
            result.message = e.problem();
            return;
        }
        if (rows > 1) {
            result.failed = true;
            result.message = Problem(ErrorKind::MoreThanOneRecord);
            return;
        }
        // With no row of exactly its old values left, the one row matched is a row the
        // collation merely counts as equal ('bob ' for 'bob'): someone else's row.
        if (rows < 1 || (entry.kind != ChangeLog::Kind::Inserted &&
                         !own.take(tupleOf(arena.values(entry.old))))) {
            result.failed = true;
            result.message = Problem(ErrorKind::RecordChanged);
            return;
        }
        ++result.done;
    }
}

TDataSetProvider::Result TDataSetProvider::apply(const ChangeLog &log, const RecordArena &arena)
{
    Result result;
    if (!m_facts.known) {
        const bool hadSession = m_connection.isOpen();
        try {
            learnTable();
        } catch (const EDatabaseError &e) {
            if (!TSQLConnection::isSessionLost(e, hadSession))
                throw;
            learnTable(); // nothing was sent: once more on a new session
        }
    }
    if (!m_facts.rollsBack)
        return applyWithoutRollback(log, arena);
    // Without transactions from the driver nothing is undone either.
    result.kept = !m_connection.supportsTransactions();
    if (m_connection.inTransaction()) {
        runEntries(log, arena, result);
        return result;
    }
    // Loss is found from the error of the first call rather than by asking first, which
    // would cost every apply a round trip. Nothing of the transaction has reached the
    // server then, so it is safe to run it once more on a new session. A session that
    // could not be opened at all is not tried again at once.
    const bool hadSession = m_connection.isOpen();
    try {
        m_connection.beginTransaction();
    } catch (const EDatabaseError &e) {
        if (!TSQLConnection::isSessionLost(e, hadSession))
            throw;
        m_connection.beginTransaction();
    }
    TransactionGuard guard(m_connection);
    CommitCheck check = tally(log, arena);
    runEntries(log, arena, result, &check);
    if (result.failed || !m_connection.inTransaction())
        return result;
    try {
        guard.commit();
    } catch (const ECommitInDoubt &e) {
        result.inDoubt = true;
        result.lostMessage = e.problem();
        result.commit = e.commit();
        result.check = std::move(check);
    }
    return result;
}

void TDataSetProvider::lockTable()
{
    // The wait for the lock is the session's, kept below ReadTimeout when it opened.
    try {
        m_connection.execute("lock tables " + quoted(m_table) + " write");
    } catch (const EDatabaseError &e) {
        if (!dbx::isPrivilegeMissing(e.serverCode()))
            throw;
        throw EDatabaseError(
            Problem(ErrorKind::NoRollbackCannotLock, {m_table, e.problem()}, e.serverCode()));
    }
}

namespace
{
/// Unlocks what LOCK TABLES locked, on every way out; a lost session took its locks along.
class TableLock
{
  public:
    explicit TableLock(TSQLConnection &connection) : m_connection(connection) {}
    ~TableLock()
    {
        if (!m_connection.isOpen())
            return;
        try {
            m_connection.execute("unlock tables");
        } catch (...) {
            // A session that cannot unlock is gone, and its locks with it.
        }
    }
    TableLock(const TableLock &) = delete;
    TableLock &operator=(const TableLock &) = delete;

  private:
    TSQLConnection &m_connection;
};
} // namespace

TDataSetProvider::Result TDataSetProvider::applyWithoutRollback(const ChangeLog &log,
                                                                const RecordArena &arena)
{
    Result result;
    result.kept = true;
    // LOCK TABLES would commit the caller's transaction behind its back.
    if (m_connection.inTransaction())
        throw EDBClient(Problem(ErrorKind::NoRollbackInTransaction, {m_table}));
    const bool hadSession = m_connection.isOpen();
    try {
        lockTable();
    } catch (const EDatabaseError &e) {
        if (!TSQLConnection::isSessionLost(e, hadSession))
            throw;
        lockTable(); // nothing was sent: once more on a new session
    }
    TableLock lock(m_connection);
    auto fail = [&result](Problem message) {
        result.failed = true;
        result.message = std::move(message);
        return result;
    };
    for (const ChangeLog::Entry &entry : log.entries()) {
        if (!entry.live)
            continue;
        UpdateStatement s;
        try {
            s = build(entry, arena);
        } catch (const EDatabaseError &e) {
            return fail(e.problem()); // what was done before stays done, and said
        }
        if (s.sql.empty()) {
            ++result.done;
            continue;
        }
        const bool hasOld = entry.kind != ChangeLog::Kind::Inserted;
        const bool hasNew = entry.kind != ChangeLog::Kind::Deleted;
        const CommitCheck::Tuple oldTuple =
            hasOld ? tupleOf(arena.values(entry.old)) : CommitCheck::Tuple{};
        const CommitCheck::Tuple newTuple =
            hasNew ? tupleOf(arena.values(entry.current)) : CommitCheck::Tuple{};
        std::int64_t rows = 0;
        try {
            // Nothing can be undone here, so nothing runs that could touch a second row:
            // the rows its own where part finds, and the rows of exactly the old values,
            // must each be one. The lock keeps them so until the statement has run.
            std::vector<Condition> conditions;
            if (hasOld) {
                conditions.push_back(whereConditions(arena.values(entry.old)));
                conditions.push_back(exactMatch(oldTuple));
            }
            if (hasNew)
                conditions.push_back(exactMatch(newTuple));
            const std::vector<std::int64_t> counts = countMatches(conditions, "");
            if (hasOld && counts[0] > 1)
                return fail(Problem(ErrorKind::MoreThanOneRecord));
            if (hasOld && (counts[0] < 1 || counts[1] < 1))
                return fail(Problem(ErrorKind::RecordChanged));
            // What a settle needs should the reply of this statement never come.
            CommitCheck check;
            if (hasOld) {
                check.tuples.push_back(oldTuple);
                check.ifCommitted.push_back(counts[1] - 1);
                check.ifNotCommitted.push_back(counts[1]);
            }
            if (hasNew) {
                const std::int64_t now = counts.back();
                check.tuples.push_back(newTuple);
                check.ifCommitted.push_back(now + 1);
                check.ifNotCommitted.push_back(now);
            }
            // The log as it stands once the entries done have left it, with only this
            // entry live: what the dataset accepts when the settle finds it saved.
            ChangeLog after = log;
            after.acceptFirst(result.done);
            std::vector<ChangeLog::Entry> sent = after.entries();
            bool first = true;
            for (ChangeLog::Entry &e : sent) {
                if (e.live && !first)
                    e.live = false;
                first = first && !e.live;
            }
            try {
                rows = m_connection.executeKept(s.sql, s.params);
            } catch (const ECommitInDoubt &e) {
                result.inDoubt = true;
                result.lostMessage = e.problem();
                result.commit = e.commit();
                result.check = std::move(check);
                result.sent = std::move(sent);
                return result;
            }
        } catch (const EDatabaseError &e) {
            if (!lost(e))
                return fail(e.problem());
            // Lost before the statement went out: what was done stays done.
            if (result.done == 0)
                throw;
            return fail(e.problem());
        }
        if (rows > 1)
            return fail(Problem(ErrorKind::MoreThanOneRecord));
        if (rows < 1)
            return fail(Problem(ErrorKind::RecordChanged));
        ++result.done;
    }
    return result;
}

TDataSetProvider::CommitCheck::Tuple TDataSetProvider::tupleOf(const RecordValues &values)
{
    CommitCheck::Tuple t;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].null)
            t[i] = std::string(values[i].bytes);
    return t;
}

std::int64_t TDataSetProvider::OwnRows::count(const CommitCheck::Tuple &tuple) const
{
    for (std::size_t i = 0; i < tuples.size(); ++i)
        if (tuples[i] == tuple)
            return counts[i];
    return 0;
}

bool TDataSetProvider::OwnRows::take(const CommitCheck::Tuple &tuple)
{
    for (std::size_t i = 0; i < tuples.size(); ++i) {
        if (tuples[i] == tuple) {
            if (counts[i] < 1)
                return false;
            --counts[i];
            return true;
        }
    }
    return false;
}

TDataSetProvider::OwnRows TDataSetProvider::lockOwnRows(const ChangeLog &log,
                                                        const RecordArena &arena,
                                                        const std::vector<CommitCheck::Tuple> &also)
{
    OwnRows own;
    own.tuples = also;
    for (const ChangeLog::Entry &entry : log.entries()) {
        if (!entry.live || entry.kind == ChangeLog::Kind::Inserted)
            continue;
        if (entry.kind == ChangeLog::Kind::Modified && build(entry, arena).sql.empty())
            continue;
        CommitCheck::Tuple t = tupleOf(arena.values(entry.old));
        if (std::find(own.tuples.begin(), own.tuples.end(), t) == own.tuples.end())
            own.tuples.push_back(std::move(t));
    }
    if (own.tuples.empty())
        return own;
    // Locked until the transaction ends, so no other client can remove or change them
    // between this count and the statements that find them. Read before the statements:
    // what an update or delete removed cannot be counted after it.
    own.counts = countRows(own.tuples, " for update");
    return own;
}

TDataSetProvider::CommitCheck TDataSetProvider::tally(const ChangeLog &log,
                                                      const RecordArena &arena) const
{
    // ifNotCommitted holds each tuple's net change until the apply's first read turns it
    // into a count.
    CommitCheck check;
    auto add = [&](RecordRef ref, std::int64_t delta) {
        CommitCheck::Tuple t = tupleOf(arena.values(ref));
        for (std::size_t i = 0; i < check.tuples.size(); ++i) {
            if (check.tuples[i] == t) {
                check.ifNotCommitted[i] += delta;
                return;
            }
        }
        check.tuples.push_back(std::move(t));
        check.ifNotCommitted.push_back(delta);
    };
    for (const ChangeLog::Entry &entry : log.entries()) {
        if (!entry.live)
            continue;
        switch (entry.kind) {
        case ChangeLog::Kind::Inserted:
            add(entry.current, +1);
            break;
        case ChangeLog::Kind::Modified:
            if (build(entry, arena).sql.empty())
                break;
            add(entry.old, -1);
            add(entry.current, +1);
            break;
        case ChangeLog::Kind::Deleted:
            add(entry.old, -1);
            break;
        }
    }
    // A value the transaction left as many times as it found tells nothing.
    CommitCheck telling;
    for (std::size_t i = 0; i < check.tuples.size(); ++i) {
        if (check.ifNotCommitted[i] != 0) {
            telling.tuples.push_back(std::move(check.tuples[i]));
            telling.ifNotCommitted.push_back(check.ifNotCommitted[i]);
        }
    }
    telling.ifCommitted.resize(telling.tuples.size());
    return telling;
}

TDataSetProvider::Condition TDataSetProvider::exactMatch(const CommitCheck::Tuple &t) const
{
    // Exact bytes, not the column's collation: an update that only changes letter case
    // or trailing blanks must still count as a change, and 'bob ' is not 'bob'. The
    // value is compared in the column's own character set, the bytes the column holds;
    // a _bin collation would still pad. The plain comparison of each text column lets
    // the server use an index.
    Condition c{"(", {}};
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const std::string name = quoted(m_columns[i].name);
        const SqlParam value = t[i] ? (m_columns[i].kind == FieldKind::String
                                           ? SqlParam::ofText(*t[i])
                                           : param(FieldValue{*t[i], false}, FieldKind::Integer))
                                    : SqlParam::null();
        if (i)
            c.text += " and ";
        if (m_columns[i].kind == FieldKind::String) {
            const std::string &charset = i < m_facts.charsets.size() ? m_facts.charsets[i] : "";
            c.text += name + " <=> ? and cast(" + name + " as binary) <=> " +
                      (charset.empty() ? std::string("cast(? as binary)")
                                       : "cast(convert(? using " + charset + ") as binary)");
            c.params.push_back(value);
            c.params.push_back(value);
        } else {
            c.text += name + " <=> ?";
            c.params.push_back(value);
        }
    }
    c.text += ")";
    return c;
}

std::vector<std::int64_t> TDataSetProvider::countMatches(const std::vector<Condition> &conditions,
                                                         const char *suffix)
{
    std::string sums, where;
    std::vector<SqlParam> sumParams, whereParams;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        sums += (i ? ", sum(" : "sum(") + conditions[i].text + ")";
        where += (i ? " or (" : "(") + conditions[i].text + ")";
        sumParams.insert(sumParams.end(), conditions[i].params.begin(), conditions[i].params.end());
        whereParams.insert(whereParams.end(), conditions[i].params.begin(),
                           conditions[i].params.end());
    }
    sumParams.insert(sumParams.end(), whereParams.begin(), whereParams.end());
    CountSink sink;
    sink.counts.assign(conditions.size(), 0);
    m_connection.query("select " + sums + " from " + quoted(m_table) + " where " + where + suffix,
                       sink, sumParams);
    return sink.counts;
}

std::vector<std::int64_t> TDataSetProvider::countRows(const std::vector<CommitCheck::Tuple> &tuples,
                                                      const char *suffix)
{
    if (!m_facts.known)
        learnTable();
    std::vector<Condition> conditions;
    for (const CommitCheck::Tuple &t : tuples)
        conditions.push_back(exactMatch(t));
    return countMatches(conditions, suffix);
}

TDataSetProvider::Settlement TDataSetProvider::settle(const InDoubtCommit &doubt,
                                                       const CommitCheck &check)
{
    Settlement settled;
    if (!m_connection.endInDoubtSession(doubt, settled.why))
        return settled;
    if (check.tuples.empty()) {
        settled.outcome = Outcome::Committed; // the table is the same either way
        return settled;
    }
    try {
        m_connection.open();
        // On a cluster node, read only once the node has applied everything committed
        // anywhere before; a server without that setting just reads.
        bool causal = true;
        try {
            m_connection.execute("set session wsrep_sync_wait = 1");
        } catch (const EDatabaseError &e) {
            if (lost(e))
                throw;
            causal = false; // not a cluster node: every read is causal there already
        }
        const std::vector<std::int64_t> counts = countRows(check.tuples, "");
        if (causal)
            m_connection.execute("set session wsrep_sync_wait = default");
        bool committed = true, notCommitted = true;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            committed = committed && counts[i] == check.ifCommitted[i];
            notCommitted = notCommitted && counts[i] == check.ifNotCommitted[i];
        }
        settled.outcome = committed      ? Outcome::Committed
                          : notCommitted ? Outcome::NotCommitted
                                         : Outcome::Unknown;
    } catch (const EDatabaseError &e) {
        // The settle's own session lost, or none to be had: asked again next time.
        settled.why = Problem(ErrorKind::InDoubtTableUnreadable, {e.problem()});
    }
    return settled;
}
