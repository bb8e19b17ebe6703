// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/SimpleDataSet.h"

#include "session/BusyIndicator.h"
#include "session/ConnectionThread.h"
#include "data/ChangeLog.h"
#include "data/DataSetProvider.h"
#include "data/DataSource.h"
#include "data/FindFoldMatch.h"
#include "session/Exceptions.h"
#include "data/Field.h"
#include "session/Params.h"
#include "data/RecordCache.h"
#include "session/Text.h"
#include "data/Utf8Text.h"

#include <algorithm>
#include <any>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <atomic>
#include <future>
#include <system_error>

namespace
{

struct FieldDef {
    const char *fieldName;
    FieldKind kind;
    int size;
};
constexpr std::array<FieldDef, RecordFieldCount> UsersFields{{
    {"name", FieldKind::String, 12},
    {"password", FieldKind::String, 30},
    {"number", FieldKind::String, 30},
    {"languages", FieldKind::Integer, 0},
    {"control", FieldKind::Integer, 0},
}};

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

/// A signed 32-bit integer written as decimal digits, with an optional sign.
std::optional<std::int32_t> parseInt32(std::string_view s)
{
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-')
            return std::nullopt;
    }
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

/// Rows built in memory, as the server would send them for the users table.
void feedMemoryRows(RowSink &sink, const std::vector<TSimpleDataSet::MemoryRow> &rows)
{
    static const char *const names[] = {"name", "password", "number", "languages", "control"};
    std::vector<dbx::ColumnInfo> columns;
    for (std::size_t i = 0; i < UsersFields.size(); ++i) {
        bool text = UsersFields[i].kind == FieldKind::String;
        columns.push_back(
            dbx::ColumnInfo{names[i], static_cast<std::uint32_t>(std::strlen(names[i])),
                            text ? dbx::ColumnType::String : dbx::ColumnType::Integer,
                            text ? static_cast<std::uint32_t>(UsersFields[i].size) : 0u});
    }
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

} // namespace

struct TSimpleDataSet::Impl {
    RecordArena arena;
    RowOrder order;
    ChangeLog log;
    RecordBuffer buffer;       // the edit buffer
    std::size_t cur = 0;       // position of the current record in order (browse, edit);
                               // in insert state the record that was current before
    std::size_t insertPos = 0; // display row of the new record in insert state
    bool bof = false;
    bool eof = false;
    std::vector<TDataSource *> sources;
    RowSource rowSource;
    /// The read that beginOpen started, and the cache it fills.
    std::shared_ptr<ConnectionRequest> opening;
    bool openingHadSession = false;
    RecordArena openingArena;
    RowOrder openingOrder;
    // Last: it goes first, so no work of its own outlives what the work uses.
    ConnectionThread thread;

    bool empty() const { return order.size() == 0; }
    /// Reads the rows again and drops the change log; a failed read leaves all as it was.
    void reread(TSimpleDataSet &ds);
    /// Runs work on the connection thread while this thread waits (painting goes on);
    /// a cancel cuts the connection. Returns the ended request; rethrows nothing.
    std::shared_ptr<ConnectionRequest> serverCall(TSQLConnection &connection,
                                                  ConnectionRequest::Work work);
    /// Waits for the read that beginOpen started; its interrupt is over once this returns.
    void finishOpening(TSQLConnection &connection) noexcept;
};

std::shared_ptr<ConnectionRequest> TSimpleDataSet::Impl::serverCall(TSQLConnection &connection,
                                                                    ConnectionRequest::Work work)
{
    auto request = thread.run(std::move(work), [&connection] { connection.interrupt(); });
    connection.clearInterrupt();
    return request;
}

void TSimpleDataSet::Impl::finishOpening(TSQLConnection &connection) noexcept
{
    if (!opening)
        return;
    ConnectionThread::await(*opening);
    connection.clearInterrupt();
}

namespace
{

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
                fail("Field '" + field->displayName() + "' not found");
            const bool stringField = field->kind() == FieldKind::String;
            const bool fits = stringField ? column->type == dbx::ColumnType::String
                                          : column->type == dbx::ColumnType::SmallInt ||
                                                column->type == dbx::ColumnType::Integer;
            if (!fits)
                fail("Type mismatch for field '" + field->displayName() + "', expecting: " +
                     (stringField ? "String" : "Integer") + " actual: " + typeName(column->type));
            if (stringField && column->size < static_cast<std::uint32_t>(field->size()))
                fail("Size mismatch for field '" + field->displayName() + "', expecting: " +
                     std::to_string(field->size()) + " actual: " + std::to_string(column->size));
            m_columnOf[static_cast<std::size_t>(field->index())] = at;
        }
        m_matched = true;
        if (m_request)
            m_request->setActivity(ConnectionRequest::Activity::ReadingRows);
    }

    void row(const char *const *values, const unsigned long *lengths) override
    {
        if (!m_matched)
            throw EDBClient("Rows arrived before their columns");
        // Values are kept as the server sent them, also beyond a field's Size when the
        // column is wider: cutting here would make the row unreachable for an update.
        m_order.pushBack(m_arena.append(values, lengths, m_columnOf.data()));
        if (m_request)
            m_request->setRows(m_order.size());
    }

    bool matched() const { return m_matched; }

  private:
    [[noreturn]] void fail(const std::string &message)
    {
        throw EDatabaseError(componentMessage(m_dataSet.name(), message));
    }

    const TSimpleDataSet &m_dataSet;
    RecordArena &m_arena;
    RowOrder &m_order;
    ConnectionRequest *m_request;
    std::array<int, RecordFieldCount> m_columnOf{};
    bool m_matched = false;
};

} // namespace

TSimpleDataSet::TSimpleDataSet(std::string name)
    : m_name(std::move(name)), m_connection(std::make_unique<TSQLConnection>("InternalConnection")),
      m_impl(std::make_unique<Impl>())
{
    for (std::size_t i = 0; i < UsersFields.size(); ++i) {
        const FieldDef &def = UsersFields[i];
        m_fields.push_back(std::make_unique<TField>(
            *this, static_cast<int>(i), m_name + def.fieldName, def.fieldName, def.kind, def.size));
    }
}

TSimpleDataSet::~TSimpleDataSet()
{
    close();
    for (TDataSource *source : m_impl->sources)
        source->m_dataSet = nullptr;
}

TField *TSimpleDataSet::findField(std::string_view fieldName) const
{
    for (const auto &f : m_fields)
        if (sameName(f->fieldName(), fieldName))
            return f.get();
    return nullptr;
}

// ---- notifications ----

template <typename F> void TSimpleDataSet::notify(F &&f)
{
    // A copy: a handler may attach or detach a data source.
    auto sources = m_impl->sources;
    for (TDataSource *source : sources)
        if (std::find(m_impl->sources.begin(), m_impl->sources.end(), source) !=
                m_impl->sources.end() &&
            source->enabled())
            source->forEachLink(f);
}

#define NOTIFY(call) notify([&](TDataLink &link) { link.call; })

void TSimpleDataSet::attachSource(TDataSource *source)
{
    if (std::find(m_impl->sources.begin(), m_impl->sources.end(), source) == m_impl->sources.end())
        m_impl->sources.push_back(source);
}

void TSimpleDataSet::detachSource(TDataSource *source)
{
    auto &s = m_impl->sources;
    s.erase(std::remove(s.begin(), s.end(), source), s.end());
}

// ---- open, close, refresh ----

void TSimpleDataSet::setRowSource(RowSource source)
{
    m_impl->rowSource = std::move(source);
}

void TSimpleDataSet::openWithRows(std::vector<MemoryRow> rows)
{
    auto held = std::make_shared<std::vector<MemoryRow>>(std::move(rows));
    setRowSource([held](RowSink &sink) { feedMemoryRows(sink, *held); });
    open();
}

namespace
{
/// Reads the query's rows into arena and order; on the connection thread when request is
/// given (the server's rows), else on this one (a row source).
void fetchInto(TSimpleDataSet &ds, const TSimpleDataSet::RowSource &source, RecordArena &arena,
               RowOrder &order, ConnectionRequest *request = nullptr)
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
    }
    if (!filler.matched())
        throw EDatabaseError(componentMessage(ds.name(), "No columns returned by the query"));
}
} // namespace

void TSimpleDataSet::beginOpen()
{
    if (active() || m_impl->opening || m_impl->rowSource)
        return;
    m_impl->openingArena = RecordArena();
    m_impl->openingOrder.clear();
    TSQLConnection &c = connection();
    m_impl->openingHadSession = c.isOpen();
    m_impl->opening = m_impl->thread.submit(
        [this](ConnectionRequest &request) {
            fetchInto(*this, {}, m_impl->openingArena, m_impl->openingOrder, &request);
        },
        [&c] { c.interrupt(); });
}

void TSimpleDataSet::Impl::reread(TSimpleDataSet &ds)
{
    for (int attempt = 0;; ++attempt) {
        // The read begun at start owns the connection until it has ended.
        const bool begun = attempt == 0 && opening && !rowSource;
        const bool hadSession = begun ? openingHadSession : ds.connection().isOpen();
        // The rows are read into a cache of their own: the window goes on showing the old
        // ones meanwhile, and keeps them when the read fails or is cancelled.
        RecordArena freshArena;
        RowOrder freshOrder;
        try {
            if (rowSource) {
                fetchInto(ds, rowSource, freshArena, freshOrder);
            } else {
                std::shared_ptr<ConnectionRequest> request;
                if (begun) {
                    finishOpening(ds.connection());
                    request = std::move(opening);
                    opening.reset();
                    freshArena = std::move(openingArena);
                    freshOrder = std::move(openingOrder);
                    openingArena = RecordArena();
                    openingOrder.clear();
                } else {
                    request = serverCall(ds.connection(), [&](ConnectionRequest &r) {
                        fetchInto(ds, {}, freshArena, freshOrder, &r);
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
            if (attempt == 0 && !rowSource && TSQLConnection::isSessionLost(e, hadSession))
                continue;
            throw;
        }
        arena = std::move(freshArena);
        order = std::move(freshOrder);
        ++ds.m_rowsVersion;
        log.clear();
        // What was in doubt is shown as the server holds it now, and given up with the log.
        ds.connection().clearInDoubt();
        return;
    }
}

void TSimpleDataSet::open()
{
    if (active())
        return;
    m_impl->reread(*this);
    m_impl->buffer.clear();
    m_impl->cur = 0;
    m_impl->bof = true;
    m_impl->eof = m_impl->empty();
    m_state = DataSetState::Browse;
    m_modified = false;
    m_lastApplyError.clear();
    NOTIFY(activeChanged());
    NOTIFY(dataSetChanged());
}

void TSimpleDataSet::close() noexcept
{
    if (m_impl->opening) {
        // Nobody waits for that read any more.
        m_impl->opening->cancel();
        m_impl->finishOpening(connection());
        m_impl->opening.reset();
    }
    if (!active())
        return;
    m_state = DataSetState::Inactive;
    m_modified = false;
    m_impl->arena = RecordArena();
    m_impl->order.clear();
    ++m_rowsVersion;
    m_impl->log.clear();
    m_connection->clearInDoubt();
    m_impl->buffer.clear();
    m_impl->cur = 0;
    m_impl->bof = m_impl->eof = false;
    try {
        NOTIFY(activeChanged());
        NOTIFY(dataSetChanged());
    } catch (...) {
        // Links must not throw; closing goes on regardless.
    }
}

void TSimpleDataSet::refresh()
{
    checkActive();
    checkBrowseMode();
    if (const std::size_t pending = changeCount(); pending != 0) {
        if (!confirmDiscardOnRefresh)
            throw EDatabaseError(
                componentMessage(m_name, "Must apply updates before refreshing data"));
        if (!confirmDiscardOnRefresh(*this, pending))
            throw EAbort();
    }
    rereadInPlace();
}

void TSimpleDataSet::rereadInPlace()
{
    // The changes go only once the new rows are in: a failed read keeps them.
    const std::size_t number = recNo();
    m_impl->reread(*this);
    const std::size_t count = m_impl->order.size();
    // Fewer rows than before: the last one becomes current.
    m_impl->cur = count == 0 ? 0 : std::min(number == 0 ? 1 : number, count) - 1;
    m_impl->bof = m_impl->eof = false;
    NOTIFY(dataSetChanged());
}

// ---- reading ----

bool TSimpleDataSet::isEmpty() const
{
    return !active() || (m_impl->empty() && m_state != DataSetState::Insert);
}

bool TSimpleDataSet::bof() const
{
    return active() && (m_impl->bof || isEmpty());
}

bool TSimpleDataSet::eof() const
{
    return active() && (m_impl->eof || isEmpty());
}

std::size_t TSimpleDataSet::recordCount() const
{
    return active() ? m_impl->order.size() : 0;
}

std::size_t TSimpleDataSet::recNo() const
{
    if (!active())
        return 0;
    if (m_state == DataSetState::Insert)
        return m_impl->insertPos + 1;
    return m_impl->empty() ? 0 : m_impl->cur + 1;
}

bool TSimpleDataSet::fieldIsNull(int index) const
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_impl->buffer.null[static_cast<std::size_t>(index)];
    if (!active() || m_impl->empty())
        return true;
    return m_impl->arena.value(m_impl->order.at(m_impl->cur), index).null;
}

std::string_view TSimpleDataSet::fieldText(int index) const
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        auto i = static_cast<std::size_t>(index);
        return m_impl->buffer.null[i] ? std::string_view{}
                                      : std::string_view{m_impl->buffer.text[i]};
    }
    if (!active() || m_impl->empty())
        return {};
    return m_impl->arena.value(m_impl->order.at(m_impl->cur), index).bytes;
}

std::size_t TSimpleDataSet::changeCount() const
{
    // A commit in doubt counts until it is settled, even once its records were changed or
    // deleted again here: giving it up unasked could lose what it carried.
    std::size_t count = m_impl->log.count();
    if (const auto &doubt = m_connection->inDoubt()) {
        if (const auto *sent =
                std::any_cast<std::vector<ChangeLog::Entry>>(&doubt->carried.changes)) {
            const auto live = std::count_if(sent->begin(), sent->end(),
                                            [](const ChangeLog::Entry &e) { return e.live; });
            count = std::max(count, static_cast<std::size_t>(live));
        }
    }
    return count;
}

std::size_t TSimpleDataSet::cacheMemoryUsed() const
{
    return m_impl->arena.memoryUsed() + m_impl->order.memoryUsed();
}

// ---- find ----

std::optional<std::size_t> TSimpleDataSet::findInRange(const FindFoldMatch &match,
                                                       std::size_t from, std::size_t to,
                                                       bool backward) const
{
    to = std::min(to, recordCount());
    if (from >= to || match.empty())
        return std::nullopt;
    const RecordArena &arena = m_impl->arena;
    const RowOrder &order = m_impl->order;
    auto scan = [&](std::size_t a, std::size_t b,
                    const std::atomic<bool> *stop) -> std::optional<std::size_t> {
        const std::size_t at = order.visit(a, b, backward, [&](std::size_t, RecordRef ref) {
            const unsigned char *p = arena.packed(ref);
            const FieldValue name = RecordArena::readPacked(p);
            RecordArena::readPacked(p); // password
            const FieldValue number = RecordArena::readPacked(p);
            if (match.matches(name.bytes, number.bytes))
                return true;
            return stop && stop->load(std::memory_order_relaxed);
        });
        return at == static_cast<std::size_t>(-1) ? std::nullopt : std::optional(at);
    };
    // Worth a second thread only when its start costs little beside the scan.
    constexpr std::size_t SplitFrom = 1 << 15;
    if (to - from < SplitFrom)
        return scan(from, to, nullptr);
    const std::size_t mid = from + (to - from) / 2;
    // Each half on its own core; the half met first in the direction of the scan wins,
    // and once it has a match the other half stops.
    std::atomic<bool> firstFound{false};
    std::future<std::optional<std::size_t>> later;
    try {
        later = std::async(std::launch::async, [&] {
            return backward ? scan(from, mid, &firstFound) : scan(mid, to, &firstFound);
        });
    } catch (const std::system_error &) {
        return scan(from, to, nullptr); // no thread to be had: one core does it all
    }
    std::optional<std::size_t> first = backward ? scan(mid, to, nullptr) : scan(from, mid, nullptr);
    if (first)
        firstFound = true;
    std::optional<std::size_t> second = later.get();
    if (first)
        return first;
    // A stopped half reports where it stopped; only a real match counts.
    return second;
}

std::size_t TSimpleDataSet::findStart() const
{
    if (!active())
        return 0;
    return m_state == DataSetState::Insert ? m_impl->insertPos : m_impl->cur;
}

std::size_t TSimpleDataSet::displayRowOf(std::size_t record) const
{
    return m_state == DataSetState::Insert && record >= m_impl->insertPos ? record + 1 : record;
}

// ---- the grid's view ----

std::size_t TSimpleDataSet::displayCount() const
{
    if (!active())
        return 0;
    return m_impl->order.size() + (m_state == DataSetState::Insert ? 1 : 0);
}

std::size_t TSimpleDataSet::currentRow() const
{
    if (!active())
        return 0;
    if (m_state == DataSetState::Insert)
        return m_impl->insertPos;
    return m_impl->cur;
}

std::string_view TSimpleDataSet::displayText(std::size_t row, int fieldIndex, bool *isNull) const
{
    auto result = [&](std::string_view text, bool null) {
        if (isNull)
            *isNull = null;
        return text;
    };
    if (!active() || row >= displayCount() || fieldIndex < 0 || fieldIndex >= RecordFieldCount)
        return result({}, true);
    std::size_t record = row;
    if (m_state == DataSetState::Insert) {
        if (row == m_impl->insertPos)
            return result(fieldText(fieldIndex), fieldIsNull(fieldIndex));
        if (row > m_impl->insertPos)
            --record;
    } else if (m_state == DataSetState::Edit && row == m_impl->cur) {
        return result(fieldText(fieldIndex), fieldIsNull(fieldIndex));
    }
    FieldValue v = m_impl->arena.value(m_impl->order.at(record), fieldIndex);
    return result(v.bytes, v.null);
}

void TSimpleDataSet::moveToRow(std::size_t row)
{
    checkActive();
    // Already there: a click into another cell of the current row keeps the edit going.
    if (row == currentRow())
        return;
    std::size_t target = row;
    if (m_state == DataSetState::Insert) {
        const std::size_t insertPos = m_impl->insertPos;
        // Name the target as a record of the order, whatever the implicit post does with
        // the new record.
        if (row > insertPos)
            --target;
        const std::size_t before = m_impl->order.size();
        checkBrowseMode();
        if (m_impl->order.size() > before && target >= insertPos)
            ++target;
    } else {
        checkBrowseMode();
    }
    if (m_impl->empty())
        return;
    target = std::min(target, m_impl->order.size() - 1);
    moveBy(static_cast<long>(target) - static_cast<long>(m_impl->cur));
}

// ---- moving ----

void TSimpleDataSet::checkActive() const
{
    if (!active())
        throw EDatabaseError(
            componentMessage(m_name, "Cannot perform this operation on a closed dataset"));
}

void TSimpleDataSet::checkBrowseMode()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    NOTIFY(updateData());
    if (m_modified)
        postRecord(false);
    else
        cancel();
}

void TSimpleDataSet::first()
{
    checkActive();
    checkBrowseMode();
    const std::size_t previous = currentRow();
    m_impl->cur = 0;
    m_impl->bof = true;
    m_impl->eof = false;
    NOTIFY(scrolled(previous));
}

void TSimpleDataSet::last()
{
    checkActive();
    checkBrowseMode();
    const std::size_t previous = currentRow();
    m_impl->cur = m_impl->empty() ? 0 : m_impl->order.size() - 1;
    m_impl->bof = false;
    m_impl->eof = true;
    NOTIFY(scrolled(previous));
}

void TSimpleDataSet::next()
{
    moveBy(1);
}

void TSimpleDataSet::prior()
{
    moveBy(-1);
}

long TSimpleDataSet::moveBy(long n)
{
    checkActive();
    checkBrowseMode();
    if (n == 0)
        return 0;
    const std::size_t previous = currentRow();
    const long count = static_cast<long>(m_impl->order.size());
    const long from = static_cast<long>(m_impl->cur);
    const long to = count == 0 ? 0 : std::clamp(from + n, 0L, count - 1);
    const long moved = to - from;
    m_impl->cur = static_cast<std::size_t>(to);
    // A step that finds no record in its direction marks that end; a full move clears both.
    m_impl->bof = moved != n && n < 0;
    m_impl->eof = moved != n && n > 0;
    NOTIFY(scrolled(previous));
    return moved;
}

// ---- changing ----

void TSimpleDataSet::startInsert(bool atEnd)
{
    checkActive();
    checkBrowseMode();
    const std::size_t previous = currentRow();
    m_impl->insertPos = atEnd || m_impl->empty() ? m_impl->order.size() : m_impl->cur;
    m_impl->buffer.clear();
    m_state = DataSetState::Insert;
    m_modified = false;
    m_impl->bof = m_impl->eof = false;
    const std::size_t row = m_impl->insertPos;
    NOTIFY(rowInserted(row));
    NOTIFY(stateChanged());
    // The record that was current moved down a row when the new one went in before it.
    NOTIFY(scrolled(atEnd ? previous : previous + 1));
    if (afterInsert)
        afterInsert(*this);
}

void TSimpleDataSet::insert()
{
    startInsert(false);
}

void TSimpleDataSet::append()
{
    startInsert(true);
}

void TSimpleDataSet::edit()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_impl->empty()) {
        insert();
        return;
    }
    m_impl->buffer.assign(m_impl->arena.values(m_impl->order.at(m_impl->cur)));
    m_state = DataSetState::Edit;
    m_modified = false;
    NOTIFY(stateChanged());
}

void TSimpleDataSet::post()
{
    postRecord(true);
}

void TSimpleDataSet::postRecord(bool askLinks)
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw EDatabaseError(componentMessage(m_name, "Dataset not in edit or insert mode"));
    if (askLinks)
        NOTIFY(updateData());
    for (const auto &field : m_fields) {
        if (field->required() && m_impl->buffer.null[static_cast<std::size_t>(field->index())]) {
            bool taken = false;
            notify([&](TDataLink &link) {
                if (!taken)
                    taken = link.focusControl(*field);
            });
            throw EDatabaseError("Field '" + field->displayName() + "' must have a value");
        }
    }
    const RecordRef posted = m_impl->arena.append(m_impl->buffer.values());
    ++m_rowsVersion;
    if (m_state == DataSetState::Edit) {
        const RecordRef current = m_impl->order.at(m_impl->cur);
        m_impl->log.recordEdited(current, posted);
        m_impl->order.set(m_impl->cur, posted);
    } else {
        m_impl->log.recordInserted(posted);
        m_impl->order.insert(m_impl->insertPos, posted);
        m_impl->cur = m_impl->insertPos;
    }
    m_state = DataSetState::Browse;
    m_modified = false;
    m_impl->bof = m_impl->eof = false;
    NOTIFY(stateChanged());
    NOTIFY(recordChanged(nullptr));
    if (afterPost)
        afterPost(*this);
}

void TSimpleDataSet::cancel()
{
    if (m_state == DataSetState::Edit) {
        m_state = DataSetState::Browse;
        m_modified = false;
        m_impl->bof = m_impl->eof = false;
        NOTIFY(stateChanged());
        NOTIFY(recordChanged(nullptr));
    } else if (m_state == DataSetState::Insert) {
        // The new record never entered the order; the one current before is current again.
        const std::size_t row = m_impl->insertPos;
        m_state = DataSetState::Browse;
        m_modified = false;
        m_impl->bof = m_impl->eof = false;
        NOTIFY(rowRemoved(row));
        NOTIFY(stateChanged());
        NOTIFY(scrolled(row));
    }
}

void TSimpleDataSet::deleteRecord()
{
    checkActive();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_impl->empty())
        throw EDatabaseError(
            componentMessage(m_name, "Cannot perform this operation on an empty dataset"));
    const bool wasEditing = m_state == DataSetState::Edit;
    const std::size_t row = m_impl->cur;
    m_impl->log.recordDeleted(m_impl->order.at(row));
    m_impl->order.remove(row);
    ++m_rowsVersion;
    // The record that followed becomes current, else the one before it.
    if (m_impl->cur >= m_impl->order.size() && m_impl->cur > 0)
        --m_impl->cur;
    m_state = DataSetState::Browse;
    m_modified = false;
    m_impl->bof = m_impl->eof = false;
    NOTIFY(rowRemoved(row));
    if (wasEditing)
        NOTIFY(stateChanged());
    NOTIFY(scrolled(row));
    if (afterDelete)
        afterDelete(*this);
}

void TSimpleDataSet::setFieldText(int index, std::string_view text, bool isNull)
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw EDatabaseError(componentMessage(m_name, "Dataset not in edit or insert mode"));
    const TField &f = field(index);
    const auto i = static_cast<std::size_t>(index);
    RecordBuffer &buffer = m_impl->buffer;
    if (f.kind() == FieldKind::String) {
        // An emptied editor leaves the field null, not "": a required field the user
        // cleared must be refused by the post, and the display shows both alike anyway.
        if (isNull || text.empty()) {
            buffer.null[i] = true;
            buffer.text[i].clear();
        } else {
            // A value another client stored in a wider column may stay as long as it is:
            // shortening it must not cut it down to the field's size behind the user's back.
            const std::size_t held = buffer.null[i] ? 0 : utf8Chars(buffer.text[i]);
            const std::size_t limit = std::max(static_cast<std::size_t>(f.size()), held);
            buffer.text[i].assign(cutToChars(text, limit));
            buffer.null[i] = false;
        }
    } else {
        std::string_view digits = isNull ? std::string_view{} : trimmed(text);
        if (digits.empty()) {
            buffer.null[i] = true;
            buffer.text[i].clear();
        } else {
            std::optional<std::int32_t> value = parseInt32(digits);
            if (!value)
                throw EDatabaseError("'" + std::string(text) +
                                     "' is not a valid integer value for field '" +
                                     f.displayName() + "'");
            // Kept as canonical decimal text, the form the server sends.
            char out[16];
            auto end = std::to_chars(out, out + sizeof out, *value).ptr;
            buffer.text[i].assign(out, end);
            buffer.null[i] = false;
        }
    }
    m_modified = true;
    NOTIFY(recordChanged(&f));
}

// ---- applying ----

TDataSetProvider TSimpleDataSet::provider()
{
    std::vector<TDataSetProvider::Column> columns;
    for (const auto &f : m_fields)
        columns.push_back({f->fieldName(), f->kind()});
    return TDataSetProvider(connection(), TDataSetProvider::tableOf(commandText),
                            std::move(columns));
}

std::string TSimpleDataSet::describe(const std::vector<ChangeLog::Entry> &entries) const
{
    std::string lines;
    for (const ChangeLog::Entry &entry : entries) {
        if (!entry.live)
            continue;
        const bool deleted = entry.kind == ChangeLog::Kind::Deleted;
        const RecordValues values = m_impl->arena.values(deleted ? entry.old : entry.current);
        auto text = [&](int field) {
            const FieldValue &v = values[static_cast<std::size_t>(field)];
            return v.null ? std::string("(empty)") : "\"" + std::string(v.bytes) + "\"";
        };
        lines += "\r\n";
        lines += entry.kind == ChangeLog::Kind::Inserted ? "added"
                 : deleted                               ? "deleted"
                                                         : "changed";
        lines += " " + field(0).fieldName() + " " + text(0) + ", " + field(2).fieldName() + " " +
                 text(2);
    }
    return lines;
}

bool TSimpleDataSet::settleInDoubt()
{
    const InDoubtCommit doubt = *m_connection->inDoubt();
    const auto *sentLog = std::any_cast<std::vector<ChangeLog::Entry>>(&doubt.carried.changes);
    const std::vector<ChangeLog::Entry> sent = sentLog ? *sentLog : std::vector<ChangeLog::Entry>{};
    TDataSetProvider::Settlement settled;
    const auto request = m_impl->serverCall(
        connection(), [&](ConnectionRequest &) { settled = provider().settle(doubt); });
    rethrowServerError(*request, true);
    // Undecided because the user cut the wait short: said as such.
    if (request->cancelled() && settled.outcome == TDataSetProvider::Outcome::Undecided)
        throw EDatabaseError(CancelledInDoubtMessage);
    switch (settled.outcome) {
    case TDataSetProvider::Outcome::Committed:
        m_impl->log.acceptSent(sent);
        m_connection->clearInDoubt();
        NOTIFY(recordChanged(nullptr));
        return true;
    case TDataSetProvider::Outcome::NotCommitted:
        m_connection->clearInDoubt();
        return false;
    case TDataSetProvider::Outcome::Undecided:
        // Stays in doubt: nothing is sent, and the next apply asks again.
        throw EDatabaseError("The connection to the server was lost while changes were being "
                             "saved, and whether they were saved cannot be told yet: " +
                             settled.why +
                             "\r\nNothing has been sent again; the next post asks again. "
                             "The changes in doubt:" +
                             describe(sent));
    case TDataSetProvider::Outcome::Unknown:
        break;
    }
    // Never guess, and never send twice: what was in doubt is not sent again. Changes made
    // since stay pending, as changes from what the commit would have left.
    ChangeLog later = m_impl->log;
    later.acceptSent(sent);
    std::string message = "The connection to the server was lost while changes were being "
                          "saved, and other changes to the same rows since then hide whether "
                          "they were saved. ";
    if (later.count() == 0) {
        message += "The table has been read again; please check:" + describe(sent);
        rereadInPlace();
        throw EDatabaseError(message);
    }
    message += "They are not sent again; please check:" + describe(sent) +
               "\r\nThe changes made since are kept and will be saved with the next post:" +
               describe(later.entries());
    m_impl->log = std::move(later);
    m_connection->clearInDoubt();
    NOTIFY(recordChanged(nullptr));
    throw EDatabaseError(message);
}

void TSimpleDataSet::rethrowServerError(const ConnectionRequest &request, bool inDoubt)
{
    try {
        request.rethrow();
        return;
    } catch (const EDatabaseError &) {
        if (!request.cancelled())
            throw;
    }
    // Said in words of the outcome: the driver's "lost connection" would not tell the
    // user whether anything was saved.
    throw EDatabaseError(inDoubt ? CancelledInDoubtMessage : CancelledPendingMessage);
}

int TSimpleDataSet::applyUpdates(int maxErrors)
{
    // Only the program's case is supported: stop at the first failure (maxErrors 0).
    if (maxErrors != 0)
        throw EDatabaseError(
            componentMessage(m_name, "Only a maximum error count of 0 is supported"));
    m_lastApplyError.clear();
    if (!active())
        return 0;
    BusyScope busy;
    // What an earlier apply left in doubt is settled before anything is sent again.
    if (m_connection->inDoubt())
        settleInDoubt();
    if (m_impl->log.count() == 0)
        return 0;
    // The window paints from the log and the cache meanwhile: the apply only reads them.
    TDataSetProvider::Result result;
    const auto request = m_impl->serverCall(connection(), [&](ConnectionRequest &) {
        result = provider().apply(m_impl->log, m_impl->arena);
    });
    rethrowServerError(*request, false);
    if (result.inDoubt) {
        // The user stopped waiting: the settle waits for the next apply.
        if (request->cancelled())
            throw EDatabaseError(CancelledInDoubtMessage);
        if (!settleInDoubt())
            throw EDatabaseError(result.lostMessage); // nothing reached the table: pending
        return 0;
    }
    if (!result.failed) {
        m_impl->log.acceptAll();
        NOTIFY(recordChanged(nullptr));
        return 0;
    }
    // Without transactions the statements before the failure stayed on the server: they
    // must not be sent again.
    if (!connection().supportsTransactions())
        m_impl->log.acceptFirst(result.done);
    m_lastApplyError = result.message;
    NOTIFY(recordChanged(nullptr));
    return 1;
}
