// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/ChangeLog.h"
#include "data/Field.h"
#include "session/Exceptions.h"
#include "session/SQLConnection.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DataSetSaver;
class DisplayRows;
enum class SortDirection;
class FindFoldMatch;
class TDataSource;
class TDataSetProvider;

enum class DataSetState { Inactive, Browse, Edit, Insert };

/// A request that reached the dataset while it was busy (see TSimpleDataSet::isBusy): it
/// was refused before it changed anything. Silent, like any aborted request.
class EDataSetBusy : public EAbort
{
  public:
    EDataSetBusy() : EAbort("The dataset is waiting for the server") {}
    const char *className() const override { return "EDataSetBusy"; }
};

/// The users dataset (SimpleDataSet1): every row of the query held in a record cache, one
/// current record, an edit buffer and a change log that applyUpdates writes to the server.
/// Dataset errors are EDatabaseError with "SimpleDataSet1: " in front; field errors have
/// no prefix. Not thread-safe: one thread uses it.
class TSimpleDataSet
{
  public:
    using Event = std::function<void(TSimpleDataSet &)>;
    /// Feeds rows to the dataset instead of the server: calls sink.columns once, then
    /// sink.row for each row (tests and benchmarks; no connection is used).
    using RowSource = std::function<void(RowSink &sink)>;
    /// A row built in memory, values in field order; nullopt is null.
    using MemoryRow = std::vector<std::optional<std::string>>;

    explicit TSimpleDataSet(std::string name = "SimpleDataSet1");
    ~TSimpleDataSet();
    TSimpleDataSet(const TSimpleDataSet &) = delete;
    TSimpleDataSet &operator=(const TSimpleDataSet &) = delete;

    const std::string &name() const { return m_name; }
    TSQLConnection &connection() { return *m_connection; } // InternalConnection
    std::string commandText = "select name, password, number, languages, control from users";

    // Fields, in field order: name, password, number, languages, control.
    const std::vector<std::unique_ptr<TField>> &fields() const { return m_fields; }
    TField &field(int index) const { return *m_fields[static_cast<std::size_t>(index)]; }
    /// nullptr when no field has that name (compared without regard to case).
    TField *findField(std::string_view fieldName) const;

    // One operation at a time. While a server call of the dataset runs (its window keeps
    // painting and answering, so timers, a screen reader or a queued request could ask for
    // more), or while a question holds it, the dataset is busy: every request that changes
    // or moves it (edit, insert, delete, post, cancel, moves, refresh, find's move, sort,
    // filter) and every server call is refused with EDataSetBusy, changing nothing. The
    // links hear busyChanged when it begins and ends. Reading (display, fields) goes on.
    bool isBusy() const;
    /// Throws EDataSetBusy while busy; a request of its own (sort, filter) calls it first.
    void checkNotBusy() const;
    /// Holds the dataset busy for as long as it lives: for a question asked in the middle
    /// of a request, so that the request acts on the record that was current when it was
    /// asked (the delete's confirmation).
    class BusyHold
    {
      public:
        explicit BusyHold(TSimpleDataSet &dataSet);
        ~BusyHold();
        BusyHold(const BusyHold &) = delete;
        BusyHold &operator=(const BusyHold &) = delete;

      private:
        TSimpleDataSet &m_dataSet;
    };

    // Events. An error thrown by a handler reaches the caller; the operation stands.
    Event afterInsert, afterPost, afterDelete;
    /// Asked by refresh when changes are pending, with their number: true discards them
    /// and reads the table again, false leaves everything (a silent EAbort). Without it,
    /// refresh refuses with "Must apply updates before refreshing data". The dataset is
    /// busy while it is asked.
    std::function<bool(TSimpleDataSet &, std::size_t pending)> confirmDiscardOnRefresh;

    /// Runs the query and fetches every row in one pass; the first becomes current. Opens
    /// the connection first when it is closed. Throws EDatabaseError ("Field '%s' not
    /// found", type or size mismatch, or the driver's error); the dataset stays inactive.
    void open();
    /// Starts connecting and reading the server's rows on the connection thread and
    /// returns at once; open() then waits for that read and takes its rows (or its error).
    /// Nothing may use the dataset's connection meanwhile.
    void beginOpen();
    /// From now on open and refresh read their rows from source instead of the server;
    /// an empty function goes back to the server.
    void setRowSource(RowSource source);
    /// Opens on rows built in memory, as if the server had returned them from the columns
    /// of the users table (varchar 12, 30, 30, int, int). Refresh reads the same rows.
    void openWithRows(std::vector<MemoryRow> rows);
    /// Drops the edit buffer, the cache and the change log; no event, nothing sent (the
    /// links hear activeChanged and dataSetChanged).
    void close() noexcept;
    bool active() const { return m_state != DataSetState::Inactive; }

    DataSetState state() const { return m_state; }
    bool bof() const; // at-first
    bool eof() const; // at-end
    bool isEmpty() const;
    std::size_t recordCount() const;
    /// 1-based position of the current record; 0 when none.
    std::size_t recNo() const;
    bool canModify() const { return active(); }
    bool modified() const { return m_modified; }

    void first();
    void prior();
    void next();
    void last();
    /// Moves by n records (negative: backwards); returns how far it moved.
    long moveBy(long n);
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    void refresh();
    /// The implicit post: in edit or insert state the links write their changes, then
    /// the record is posted if modified, else cancelled (an untouched new record goes).
    void checkBrowseMode();

    /// Changes that await apply or a settle; 0 exactly when nothing does.
    std::size_t changeCount() const;
    /// Writes the change log to the server in one transaction (maxErrors 0: stops at the
    /// first failure, rolls back and keeps the log; other values are refused). Returns the
    /// number of failed changes; lastApplyError() has the failed change's message.
    /// Throws when the apply itself fails (no connection, begin or commit refused, the
    /// session lost during the transaction); the log is kept. A commit whose reply was
    /// lost is settled against the server's rows: committed, it counts as a success; not
    /// committed, the error is thrown and the log kept. When the server cannot be asked
    /// now, it stays in doubt (counted by changeCount, nothing sent) and the next apply
    /// asks again. When the rows can never tell, it is not sent again and the error names
    /// it; changes made since stay pending (with none, the table is read again).
    int applyUpdates(int maxErrors);
    /// A commit whose reply was lost awaits its settle: its changes may have been written.
    bool commitInDoubt() const;
    /// Gives the commit in doubt up (refresh and close do, once the user agreed): first
    /// its session is ended on the server that ran it, so that nothing of it can still
    /// land later. A server call; nothing when none is in doubt.
    void giveUpCommitInDoubt();
    /// Thrown by an apply the user cancelled, before and after its COMMIT went out.
    static constexpr ErrorKind CancelledPendingMessage = ErrorKind::CancelledPending;
    static constexpr ErrorKind CancelledInDoubtMessage = ErrorKind::CancelledInDoubt;

    /// The error of the change that failed in the last apply (an empty Text after a success).
    const Problem &lastApplyError() const;
    /// False when the table read at open cannot roll back (MyISAM, Aria): each change is
    /// then saved for good, one exact row at a time. True before a read from the server.
    bool tableRollsBack() const;

    // The grid's view: display rows are the records, plus the new record in insert state.
    // Rows count from 0. A model over it keeps its own row count and changes it only on
    // dataSetChanged (reset), rowInserted and rowRemoved, which come after the change.
    std::size_t displayCount() const;
    /// The display row of the current record (or of the new record); 0 when empty.
    std::size_t currentRow() const;
    /// The text of a field in a display row (the edit buffer for the current row in edit
    /// or insert state); isNull tells a null from "".
    std::string_view displayText(std::size_t row, int fieldIndex, bool *isNull = nullptr) const;
    /// Makes the record at a display row current (an implicit post first).
    void moveToRow(std::size_t row);

    // Used by TField and TDataSource.
    bool fieldIsNull(int index) const;
    std::string_view fieldText(int index) const;
    void setFieldText(int index, std::string_view text, bool isNull);
    void attachSource(TDataSource *source);
    void detachSource(TDataSource *source);

    // Find. Records count from 0 in record order; in insert state the new record is not
    // one of them. findInRange looks at the records [from, to) in order (backward: from
    // the last), using both cores for a long range, and returns the first whose name or
    // number matches.
    std::optional<std::size_t> findInRange(const FindFoldMatch &match, std::size_t from,
                                           std::size_t to, bool backward) const;
    /// The record find starts at: the current one; in insert state the record after the
    /// new one (recordCount() when there is none).
    std::size_t findStart() const;
    /// The display row of a record.
    std::size_t displayRowOf(std::size_t record) const;
    /// Changes whenever records are added, replaced, removed or read again.
    std::uint64_t rowsVersion() const { return m_rowsVersion; }

    /// Bytes the record cache holds (chunks and row order), for benchmarks.
    std::size_t cacheMemoryUsed() const;

    // Sort and filter: which records show, in which order; nothing of it reaches the
    // server, and the change log keeps every change, shown or not. Record numbers, counts,
    // rows and find above are those of the shown records. Both begin with the implicit
    // post; on a large table the new order comes from a worker: viewReady is called on its
    // thread, and takeView then installs it on this one, the current record kept.
    /// Sorts by name (0) or number (2); SortDirection::None goes back to the server's order.
    void sortBy(int fieldIndex, SortDirection direction);
    int sortField() const;
    SortDirection sortDirection() const;
    /// Shows only the records whose name or number matches text as find does; "" all.
    void filterBy(const std::string &text);
    const std::string &filterText() const;
    /// Every record, shown or not.
    std::size_t totalCount() const;
    /// Whether a sort or filter asked for is still being worked out.
    bool viewPending() const;
    /// Whether a filter shows only its first records while the rest is looked for:
    /// recordCount() is then only a lower bound.
    bool viewPartial() const;
    std::function<void()> viewReady;
    /// Installs a finished sort or filter; while the dataset is busy it waits (call again).
    void takeView();
    /// Waits for the worker, then takeView (tests and benchmarks).
    void waitForView();

  private:
    struct Impl;
    friend class DataSetSaver;
    template <typename F> void notify(F &&f);
    void checkActive() const;
    void startInsert(bool atEnd);
    void postRecord(bool askLinks);
    /// Reads the rows again and drops the change log; a failed read leaves all as it was.
    void reread();
    /// Reads the table again keeping the current record number.
    void rereadInPlace();
    DisplayRows displayRows() const;
    /// Installs a finished sort or filter; tellLinks: notify the links. True when it changed.
    bool installView(bool tellLinks);
    std::string m_name;
    std::unique_ptr<TSQLConnection> m_connection;
    std::vector<std::unique_ptr<TField>> m_fields;
    DataSetState m_state = DataSetState::Inactive;
    bool m_modified = false;
    std::uint64_t m_rowsVersion = 0;
    std::unique_ptr<Impl> m_impl;
};
