#include "data/DataSetProvider.h"

#include "data/Exceptions.h"

#include <cctype>
#include <charconv>

namespace
{

constexpr const char *Eol = "\r\n";

bool sameValue(const FieldValue &a, const FieldValue &b)
{
    return a.null == b.null && (a.null || a.bytes == b.bytes);
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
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
    std::string text = lower(selectText);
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

TDataSetProvider::Result TDataSetProvider::apply(const ChangeLog &log, const RecordArena &arena)
{
    Result result;
    const bool own = !m_connection.inTransaction();
    if (own)
        m_connection.beginTransaction();
    bool rolledBack = false;
    try {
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
                result.failed = true;
                result.message = e.message();
                break;
            }
            if (rows > 1) {
                // Rows that agree in every column: the statement must not stay on the server.
                m_connection.rollback();
                rolledBack = true;
                result.failed = true;
                result.message = "Update affected more than 1 record.";
                break;
            }
            if (rows < 1) {
                result.failed = true;
                result.message = "Record not found or changed by another user";
                break;
            }
            ++result.done;
        }
    } catch (...) {
        if (own && !rolledBack && m_connection.inTransaction())
            m_connection.rollbackNoThrow();
        throw;
    }
    if (result.failed) {
        if (own && !rolledBack)
            m_connection.rollback();
        return result;
    }
    if (own) {
        try {
            m_connection.commit();
        } catch (...) {
            if (m_connection.inTransaction())
                m_connection.rollbackNoThrow();
            throw;
        }
    }
    return result;
}
