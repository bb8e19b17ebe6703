// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/SimpleDataSet.h"

#include "data/DisplayRows.h"
#include "data/Field.h"
#include "data/RecordSearch.h"
#include "data/SimpleDataSetImpl.h"
#include "data/Utf8Text.h"
#include "session/Exceptions.h"
#include "session/Text.h"

#include <algorithm>
#include <array>
#include <charconv>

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

} // namespace

TSimpleDataSet::TSimpleDataSet(std::string name)
    : m_name(std::move(name)), m_connection(std::make_unique<TSQLConnection>("InternalConnection")),
      m_impl(std::make_unique<Impl>(*this))
{
    for (std::size_t i = 0; i < UsersFields.size(); ++i) {
        const FieldDef &def = UsersFields[i];
        m_fields.push_back(std::make_unique<TField>(
            *this, static_cast<int>(i), m_name + def.fieldName, def.fieldName, def.kind, def.size));
    }
    m_impl->calls.busyChanged = [this] {
        try {
            NOTIFY(busyChanged());
        } catch (...) {
            // Links must not throw; the call goes on regardless.
        }
    };
    // From the worker's thread, when a sort or filter it worked out waits to be shown.
    m_impl->order.onReady = [this] {
        if (viewReady)
            viewReady();
    };
}

bool TSimpleDataSet::isBusy() const
{
    return m_impl->calls.busy();
}

void TSimpleDataSet::checkNotBusy() const
{
    if (isBusy())
        throw EDataSetBusy();
}

TSimpleDataSet::BusyHold::BusyHold(TSimpleDataSet &dataSet) : m_dataSet(dataSet)
{
    m_dataSet.m_impl->calls.hold();
}

TSimpleDataSet::BusyHold::~BusyHold()
{
    m_dataSet.m_impl->calls.release();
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
    checkNotBusy();
    m_impl->loader.setRowSource(std::move(source));
}

void TSimpleDataSet::openWithRows(std::vector<MemoryRow> rows)
{
    checkNotBusy();
    m_impl->loader.setMemoryRows(*this, std::move(rows));
    open();
}

void TSimpleDataSet::beginOpen()
{
    checkNotBusy();
    if (active())
        return;
    m_impl->loader.beginOpen(*this, m_impl->calls);
}

void TSimpleDataSet::reread()
{
    DataSetLoader::Rows fresh = m_impl->loader.read(*this, m_impl->calls);
    m_impl->order.stopWork(); // a sort still reading the old rows ends first
    m_impl->arena = std::move(fresh.arena);
    m_impl->order = std::move(fresh.order);
    if (fresh.table.known)
        m_impl->saver.setTable(std::move(fresh.table));
    ++m_rowsVersion;
    m_impl->log.clear();
    // What was in doubt is shown as the server holds it now, and given up with the log.
    m_impl->saver.forgetInDoubt();
}

void TSimpleDataSet::open()
{
    checkNotBusy();
    if (active())
        return;
    reread();
    m_impl->buffer.clear();
    m_impl->cur = 0;
    m_impl->bof = true;
    m_impl->eof = m_impl->empty();
    m_state = DataSetState::Browse;
    m_modified = false;
    m_impl->saver.clearLastError();
    NOTIFY(activeChanged());
    NOTIFY(dataSetChanged());
}

void TSimpleDataSet::close() noexcept
{
    m_impl->loader.cancelOpening(connection(), m_impl->calls);
    if (!active())
        return;
    m_state = DataSetState::Inactive;
    m_modified = false;
    m_impl->order.clear();
    m_impl->arena = RecordArena();
    ++m_rowsVersion;
    m_impl->log.clear();
    m_impl->saver.forgetInDoubt();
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
    checkNotBusy();
    checkActive();
    checkBrowseMode();
    if (const std::size_t pending = changeCount(); pending != 0) {
        if (!confirmDiscardOnRefresh)
            throw EDatabaseError(Problem(ErrorKind::ApplyBeforeRefresh, {m_name}));
        bool discard = false;
        {
            // Nothing changes or moves the dataset while the question is open.
            BusyHold asking(*this);
            discard = confirmDiscardOnRefresh(*this, pending);
        }
        if (!discard)
            throw EAbort();
        giveUpCommitInDoubt();
    }
    rereadInPlace();
}

bool TSimpleDataSet::commitInDoubt() const
{
    return m_impl->saver.inDoubt();
}

void TSimpleDataSet::giveUpCommitInDoubt()
{
    checkNotBusy();
    // Ended first: a COMMIT still queued on the server could otherwise land after the
    // rows were read again, or after the program ended. When it cannot be ended the
    // user was told the changes may have been written; what stands then is the table.
    Problem why;
    m_impl->saver.endInDoubtSession(why);
    m_impl->saver.forgetInDoubt();
}

void TSimpleDataSet::rereadInPlace()
{
    // The changes go only once the new rows are in: a failed read keeps them.
    const std::size_t number = recNo();
    reread();
    installView(false); // the sort and filter of a small table are there at once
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
    return m_impl->saver.changeCount();
}

int TSimpleDataSet::applyUpdates(int maxErrors)
{
    checkNotBusy();
    return m_impl->saver.apply(maxErrors);
}

const Problem &TSimpleDataSet::lastApplyError() const
{
    return m_impl->saver.lastError();
}

bool TSimpleDataSet::tableRollsBack() const
{
    const TableFacts &table = m_impl->saver.table();
    return !table.known || table.rollsBack;
}

std::size_t TSimpleDataSet::cacheMemoryUsed() const
{
    return m_impl->arena.memoryUsed() + m_impl->order.memoryUsed();
}

// ---- find ----

std::optional<std::size_t> TSimpleDataSet::findInRange(const FindFoldMatch &match, std::size_t from,
                                                       std::size_t to, bool backward) const
{
    if (!active())
        return std::nullopt;
    return searchRecords(m_impl->arena, m_impl->order, match, from, to, backward);
}

std::size_t TSimpleDataSet::findStart() const
{
    if (!active())
        return 0;
    return m_state == DataSetState::Insert ? m_impl->insertPos : m_impl->cur;
}

DisplayRows TSimpleDataSet::displayRows() const
{
    return DisplayRows(active() ? m_impl->order.size() : 0, m_state == DataSetState::Insert
                                                                ? std::optional(m_impl->insertPos)
                                                                : std::nullopt);
}

std::size_t TSimpleDataSet::displayRowOf(std::size_t record) const
{
    return displayRows().rowOf(record);
}

// ---- the grid's view ----

std::size_t TSimpleDataSet::displayCount() const
{
    return displayRows().count();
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
    const DisplayRows rows = displayRows();
    if (!active() || row >= rows.count() || fieldIndex < 0 || fieldIndex >= RecordFieldCount)
        return result({}, true);
    // The row being edited shows the edit buffer.
    if (rows.isNewRecord(row) || (m_state == DataSetState::Edit && row == m_impl->cur))
        return result(fieldText(fieldIndex), fieldIsNull(fieldIndex));
    FieldValue v = m_impl->arena.value(m_impl->order.at(rows.recordAt(row)), fieldIndex);
    return result(v.bytes, v.null);
}

void TSimpleDataSet::moveToRow(std::size_t row)
{
    checkNotBusy();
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
        throw EDatabaseError(Problem(ErrorKind::ClosedDataSet, {m_name}));
}

void TSimpleDataSet::checkBrowseMode()
{
    checkNotBusy();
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
    checkNotBusy();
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
    checkNotBusy();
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
    checkNotBusy();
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
    checkNotBusy();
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
    checkNotBusy();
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
    checkNotBusy();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw EDatabaseError(Problem(ErrorKind::NotEditing, {m_name}));
    if (askLinks)
        NOTIFY(updateData());
    for (const auto &field : m_fields) {
        if (field->required() && m_impl->buffer.null[static_cast<std::size_t>(field->index())]) {
            bool taken = false;
            notify([&](TDataLink &link) {
                if (!taken)
                    taken = link.focusControl(*field);
            });
            throw EDatabaseError(Problem(ErrorKind::FieldRequired, {field->displayName()}));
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
    checkNotBusy();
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
    checkNotBusy();
    checkActive();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_impl->empty())
        throw EDatabaseError(Problem(ErrorKind::EmptyDataSet, {m_name}));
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
    checkNotBusy();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw EDatabaseError(Problem(ErrorKind::NotEditing, {m_name}));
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
                throw EDatabaseError(
                    Problem(ErrorKind::InvalidIntegerValue, {std::string(text), f.displayName()}));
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
