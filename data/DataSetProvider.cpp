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
                                   std::vector<Column> columns)
    : m_connection(connection), m_table(std::move(tableName)), m_columns(std::move(columns))
{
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
    std::int32_t number = 0;
    const char *end = value.bytes.data() + value.bytes.size();
    auto [ptr, ec] = std::from_chars(value.bytes.data(), end, number);
    if (ec != std::errc() || ptr != end)
        throw EDBClient("Invalid integer value in the record cache");
    return SqlParam::ofInt(number);
}

void TDataSetProvider::appendWhere(UpdateStatement &s, const RecordValues &old) const
{
    s.sql += "where";
    s.sql += Eol;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        bool last = i + 1 == m_columns.size();
        s.sql += ' ';
        s.sql += quoted(m_columns[i].name);
        // "= null" matches nothing: a null old value is found with "is null".
        if (old[i].null) {
            s.sql += last ? " is null" : " is null and";
        } else {
            s.sql += last ? " = ?" : " = ? and";
            s.params.push_back(param(old[i], m_columns[i].kind));
        }
        s.sql += Eol;
    }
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

    void commit(InDoubtCommit::Carried carried)
    {
        m_connection.commit(std::move(carried));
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
        result.message = e.message();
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
            result.message = e.message();
            return;
        }
        if (rows > 1) {
            result.failed = true;
            result.message = "Update affected more than 1 record.";
            return;
        }
        // With no row of exactly its old values left, the one row matched is a row the
        // collation merely counts as equal ('bob ' for 'bob'): someone else's row.
        if (rows < 1 || (entry.kind != ChangeLog::Kind::Inserted &&
                         !own.take(tupleOf(arena.values(entry.old))))) {
            result.failed = true;
            result.message = "Record not found or changed by another user";
            return;
        }
        ++result.done;
    }
}

TDataSetProvider::Result TDataSetProvider::apply(const ChangeLog &log, const RecordArena &arena)
{
    Result result;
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
    InDoubtCommit::Carried carried{{}, log.entries()};
    for (std::size_t i = 0; i < check.tuples.size(); ++i)
        carried.tallies.push_back({{check.tuples[i].begin(), check.tuples[i].end()},
                                   check.ifCommitted[i],
                                   check.ifNotCommitted[i]});
    try {
        guard.commit(std::move(carried));
    } catch (const EDatabaseError &e) {
        if (!TSQLConnection::leavesCommitInDoubt(e.serverCode()))
            throw;
        result.inDoubt = true;
        result.lostMessage = e.message();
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

std::vector<std::int64_t> TDataSetProvider::countRows(const std::vector<CommitCheck::Tuple> &tuples,
                                                      const char *suffix)
{
    // Exact bytes, not the column's collation: an update that only changes letter case
    // or trailing blanks must still count as a change. The plain comparison of each text
    // column lets the server use an index.
    std::string match;
    std::vector<SqlParam> matchParams;
    auto matchOf = [&](const CommitCheck::Tuple &t, std::vector<SqlParam> &params) {
        std::string m = "(";
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const std::string name = quoted(m_columns[i].name);
            const SqlParam value = t[i]
                                       ? (m_columns[i].kind == FieldKind::String
                                              ? SqlParam::ofText(*t[i])
                                              : param(FieldValue{*t[i], false}, FieldKind::Integer))
                                       : SqlParam::null();
            if (i)
                m += " and ";
            if (m_columns[i].kind == FieldKind::String) {
                m += name + " <=> ? and cast(" + name + " as binary) <=> ?";
                params.push_back(value);
                params.push_back(value);
            } else {
                m += name + " <=> ?";
                params.push_back(value);
            }
        }
        return m + ")";
    };
    std::string sums, where;
    std::vector<SqlParam> sumParams, whereParams;
    for (std::size_t i = 0; i < tuples.size(); ++i) {
        sums += (i ? ", sum(" : "sum(") + matchOf(tuples[i], sumParams) + ")";
        where += (i ? " or " : "") + matchOf(tuples[i], whereParams);
    }
    sumParams.insert(sumParams.end(), whereParams.begin(), whereParams.end());
    CountSink sink;
    sink.counts.assign(tuples.size(), 0);
    m_connection.query("select " + sums + " from " + quoted(m_table) + " where " + where + suffix,
                       sink, sumParams);
    return sink.counts;
}

TDataSetProvider::Settlement TDataSetProvider::settle(const InDoubtCommit &doubt)
{
    Settlement settled;
    if (!m_connection.endInDoubtSession(settled.why))
        return settled;
    if (doubt.carried.tallies.empty()) {
        settled.outcome = Outcome::Committed; // the table is the same either way
        return settled;
    }
    std::vector<CommitCheck::Tuple> tuples;
    for (const InDoubtCommit::Tally &t : doubt.carried.tallies) {
        CommitCheck::Tuple tuple;
        std::copy_n(t.row.begin(), std::min(t.row.size(), tuple.size()), tuple.begin());
        tuples.push_back(std::move(tuple));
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
        const std::vector<std::int64_t> counts = countRows(tuples, "");
        if (causal)
            m_connection.execute("set session wsrep_sync_wait = default");
        bool committed = true, notCommitted = true;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            committed = committed && counts[i] == doubt.carried.tallies[i].ifCommitted;
            notCommitted = notCommitted && counts[i] == doubt.carried.tallies[i].ifNotCommitted;
        }
        settled.outcome = committed      ? Outcome::Committed
                          : notCommitted ? Outcome::NotCommitted
                                         : Outcome::Unknown;
    } catch (const EDatabaseError &e) {
        // The settle's own session lost, or none to be had: asked again next time.
        settled.why = "the table cannot be read: " + e.message();
    }
    return settled;
}
