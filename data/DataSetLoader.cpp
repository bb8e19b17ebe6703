// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/DataSetLoader.h"

#include "data/ServerCalls.h"
#include "session/BusyIndicator.h"
#include "session/ConnectionThread.h"
#include "session/Exceptions.h"
#include "session/Text.h"

#include <array>
#include <cstring>

namespace
{

const char *typeName(dbx::ColumnType type)
{
    switch (type) {
    case dbx::ColumnType::String:
        return "String";
    case dbx::ColumnType::Memo:
        return "Memo";
    case dbx::ColumnType::Blob:
        return "Blob";
    case dbx::ColumnType::SmallInt:
        return "SmallInt";
    case dbx::ColumnType::Integer:
        return "Integer";
    case dbx::ColumnType::LargeInt:
        return "LargeInt";
    case dbx::ColumnType::Float:
        return "Float";
    case dbx::ColumnType::BCD:
        return "BCD";
    case dbx::ColumnType::Date:
        return "Date";
    case dbx::ColumnType::Time:
        return "Time";
    case dbx::ColumnType::DateTime:
        return "DateTime";
    case dbx::ColumnType::Other:
        break;
    }
    return "Unknown";
}

/// Rows built in memory, as the server would send them for the users table.
void feedMemoryRows(RowSink &sink, const std::vector<dbx::ColumnInfo> &columns,
                    const std::vector<TSimpleDataSet::MemoryRow> &rows)
{
    sink.columns(columns);
    std::array<const char *, RecordFieldCount> values{};
    std::array<unsigned long, RecordFieldCount> lengths{};
    for (const auto &row : rows) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const bool has = i < row.size() && row[i].has_value();
            values[i] = has ? row[i]->data() : nullptr;
            lengths[i] = has ? row[i]->size() : 0;
        }
        sink.row(values.data(), lengths.data());
    }
}

/// Fills a fresh arena and row order from the rows of one query.
class CacheFiller : public RowSink
{
  public:
    /// request, when given, hears what the read is doing, for the progress window.
    CacheFiller(const TSimpleDataSet &dataSet, RecordArena &arena, RowOrder &order,
                ConnectionRequest *request = nullptr)
        : m_dataSet(dataSet), m_arena(arena), m_order(order), m_request(request)
    {
    }

    void columns(const std::vector<dbx::ColumnInfo> &columns) override
    {
        for (const auto &field : m_dataSet.fields()) {
            const dbx::ColumnInfo *column = nullptr;
            int at = 0;
            for (std::size_t c = 0; c < columns.size() && !column; ++c) {
                if (sameName(std::string_view(columns[c].name, columns[c].nameLength),
                             field->fieldName())) {
                    column = &columns[c];
                    at = static_cast<int>(c);
                }
            }
            if (!column)
                fail(Problem(ErrorKind::FieldNotFound, {field->displayName()}));
            const bool stringField = field->kind() == FieldKind::String;
            const bool fits = stringField ? column->type == dbx::ColumnType::String
                                          : column->type == dbx::ColumnType::SmallInt ||
                                                column->type == dbx::ColumnType::Integer;
            if (!fits)
                fail(Problem(ErrorKind::TypeMismatch,
                             {field->displayName(), stringField ? "String" : "Integer",
                              typeName(column->type)}));
            if (stringField && column->size < static_cast<std::uint32_t>(field->size()))
                fail(Problem(ErrorKind::SizeMismatch,
                             {field->displayName(), std::to_string(field->size()),
                              std::to_string(column->size)}));
            m_columnOf[static_cast<std::size_t>(field->index())] = at;
        }
        m_matched = true;
        if (m_request)
            m_request->setActivity(ConnectionRequest::Activity::ReadingRows);
    }

    void row(const char *const *values, const unsigned long *lengths) override
    {
        if (!m_matched)
            throw EDBClient(Problem(ErrorKind::RowsBeforeColumns));
        // Values are kept as the server sent them, also beyond a field's Size when the
        // column is wider: cutting here would make the row unreachable for an update.
        m_order.pushBack(m_arena.append(values, lengths, m_columnOf.data()));
        if (m_request)
            m_request->setRows(m_order.size());
    }

    bool matched() const { return m_matched; }

  private:
    // A field that does not fit its column is the dataset's error: its name goes in front.
    [[noreturn]] void fail(Problem problem)
    {
        throw EDatabaseError(Problem(ErrorKind::Named, {m_dataSet.name(), std::move(problem)}));
    }

    const TSimpleDataSet &m_dataSet;
    RecordArena &m_arena;
    RowOrder &m_order;
    ConnectionRequest *m_request;
    std::array<int, RecordFieldCount> m_columnOf{};
    bool m_matched = false;
};

/// Reads the query's rows into arena and order; on the connection thread when request is
/// given (the server's rows), else on this one (a row source).
void fetchInto(TSimpleDataSet &ds, const TSimpleDataSet::RowSource &source, RecordArena &arena,
               RowOrder &order, ConnectionRequest *request = nullptr, TableFacts *table = nullptr)
{
    CacheFiller filler(ds, arena, order, request);
    if (source) {
        source(filler);
    } else {
        BusyScope busy;
        TSQLConnection &connection = ds.connection();
        if (!connection.isOpen())
            connection.open();
        connection.query(ds.commandText, filler);
        // Whether the table can roll back, and its columns' character sets, decide how
        // its changes are saved.
        if (table && filler.matched()) {
            std::vector<TDataSetProvider::Column> columns;
            for (const auto &f : ds.fields())
                columns.push_back({f->fieldName(), f->kind()});
            *table = TDataSetProvider(connection, TDataSetProvider::tableOf(ds.commandText),
                                      std::move(columns))
                         .learnTable();
        }
    }
    if (!filler.matched())
        throw EDatabaseError(Problem(ErrorKind::NoColumns, {ds.name()}));
}

} // namespace

void DataSetLoader::setMemoryRows(const TSimpleDataSet &ds,
                                  std::vector<TSimpleDataSet::MemoryRow> rows)
{
    std::vector<dbx::ColumnInfo> columns;
    for (const auto &field : ds.fields()) {
        const bool text = field->kind() == FieldKind::String;
        const std::string &name = field->fieldName();
        // The field's name outlives the source: the dataset owns both.
        columns.push_back(dbx::ColumnInfo{name.c_str(), static_cast<std::uint32_t>(name.size()),
                                          text ? dbx::ColumnType::String : dbx::ColumnType::Integer,
                                          text ? static_cast<std::uint32_t>(field->size()) : 0u});
    }
    auto held = std::make_shared<std::vector<TSimpleDataSet::MemoryRow>>(std::move(rows));
    m_rowSource = [held, columns](RowSink &sink) { feedMemoryRows(sink, columns, *held); };
}

void DataSetLoader::beginOpen(TSimpleDataSet &ds, ServerCalls &calls)
{
    if (m_opening || m_rowSource)
        return;
    m_openingRows = Rows();
    TSQLConnection &c = ds.connection();
    m_openingHadSession = c.isOpen();
    m_opening = calls.submit(c, [this, &ds](ConnectionRequest &request) {
        fetchInto(ds, {}, m_openingRows.arena, m_openingRows.order, &request, &m_openingRows.table);
    });
}

void DataSetLoader::cancelOpening(TSQLConnection &connection, ServerCalls &calls) noexcept
{
    if (!m_opening)
        return;
    // Nobody waits for that read any more.
    m_opening->cancel();
    calls.await(connection, *m_opening);
    m_opening.reset();
}

DataSetLoader::Rows DataSetLoader::read(TSimpleDataSet &ds, ServerCalls &calls)
{
    for (int attempt = 0;; ++attempt) {
        // The read begun at start owns the connection until it has ended.
        const bool begun = attempt == 0 && m_opening && !m_rowSource;
        const bool hadSession = begun ? m_openingHadSession : ds.connection().isOpen();
        // The rows are read into a cache of their own: the window goes on showing the old
        // ones meanwhile, and keeps them when the read fails or is cancelled.
        Rows fresh;
        try {
            if (m_rowSource) {
                fetchInto(ds, m_rowSource, fresh.arena, fresh.order);
            } else {
                std::shared_ptr<ConnectionRequest> request;
                if (begun) {
                    calls.await(ds.connection(), *m_opening);
                    request = std::move(m_opening);
                    m_opening.reset();
                    fresh = std::move(m_openingRows);
                    m_openingRows = Rows();
                } else {
                    request = calls.run(ds.connection(), [&](ConnectionRequest &r) {
                        fetchInto(ds, {}, fresh.arena, fresh.order, &r, &fresh.table);
                    });
                }
                try {
                    request->rethrow();
                } catch (const EDatabaseError &) {
                    // The user gave up waiting: nothing changes, and nothing to report.
                    if (request->cancelled())
                        throw EAbort();
                    throw;
                }
            }
        } catch (const EDatabaseError &e) {
            // A read changes nothing on the server: after a lost session it runs once more
            // on a new one.
            if (attempt == 0 && !m_rowSource && TSQLConnection::isSessionLost(e, hadSession))
                continue;
            throw;
        }
        return fresh;
    }
}
