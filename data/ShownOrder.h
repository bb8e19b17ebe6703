// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/RecordCache.h"
#include "data/SortOrder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/// The records as they show: the record cache's rows in server order, and on top of them
/// the user's sort and filter as a mapping from shown position to row. It offers the row
/// order's own operations in shown positions, so that navigation, the grid and find work
/// on what shows; an insert or an edit stays where it is until the next sort, a delete
/// goes. Sorting and filtering many rows run on a worker that reads a snapshot; a newer
/// request overtakes an older one. One thread uses it; onReady is the only call from the
/// worker.
class ShownOrder
{
  public:
    explicit ShownOrder(const RecordArena &arena);
    ~ShownOrder();
    ShownOrder(const ShownOrder &) = delete;
    ShownOrder &operator=(const ShownOrder &) = delete;

    // The row order's operations, in shown positions.
    std::size_t size() const { return m_view ? m_view->size() : m_rows.size(); }
    RecordRef at(std::size_t pos) const { return m_rows.at(row(pos)); }
    void set(std::size_t pos, RecordRef ref) { m_rows.set(row(pos), ref); }
    /// A new record before the one shown at pos (after the last when pos is size()).
    void insert(std::size_t pos, RecordRef ref);
    void remove(std::size_t pos);
    /// No rows, and no sort or filter.
    void clear();
    template <typename F>
    std::size_t visit(std::size_t from, std::size_t to, bool backward, F &&f) const;
    std::size_t memoryUsed() const;
    /// The rows of a new read: the sort and the filter in force apply to them again.
    ShownOrder &operator=(RowOrder &&rows);

    // The sort and the filter.
    /// Sorts by a field (0 name: the user's language; 2 number: natural order); None goes
    /// back to the server's order.
    void sortBy(int field, SortDirection direction);
    /// Shows only the records whose name or number matches text as find matches it; ""
    /// shows every record.
    void filterBy(const std::string &text);
    int sortField() const { return m_field; }
    SortDirection sortDirection() const { return m_direction; }
    const std::string &filterText() const { return m_filter; }
    /// Every record, shown or not.
    std::size_t totalCount() const { return m_rows.size(); }
    /// Whether a sort or a filter is still being worked out.
    bool pending() const { return m_job != nullptr; }
    /// Whether a filter shows only the first of its records while the worker looks
    /// through the rest.
    bool partial() const { return m_partial; }
    /// Called on the worker's thread when its result waits for takeResult.
    std::function<void()> onReady;
    /// Installs what the worker finished, if anything, and moves current and other (shown
    /// positions) to where their records now show: 0 for a record the new order hides;
    /// one past the last (size()) stays one past the last. True when the order changed.
    bool takeResult(std::size_t &current, std::size_t *other = nullptr);
    /// Waits for the worker's result (tests, benchmarks); then takeResult.
    void waitForResult();
    /// Ends the worker's reading: before the arena it reads from is dropped.
    void stopWork();
    /// Rows up to which a sort or filter runs at once instead of on the worker.
    static constexpr std::size_t AtOnceRows = 50000;
    /// A filter on the worker first looks through this many rows at once and shows what
    /// it found there (a screen or more, mostly) until the rest is known.
    static constexpr std::size_t FirstRows = 1 << 16;

  private:
    struct Job;
    std::size_t row(std::size_t pos) const { return m_view ? (*m_view)[pos] : pos; }
    /// Points m_view at what shows, after m_sorted or m_filtered changed.
    void updateView();
    /// Starts the work the settings ask for, or does it at once for few rows. showFirst:
    /// what shows is not the filter's result (the filter or the rows are new), so that the
    /// filter's first matches show meanwhile.
    void start(bool sortAgain, bool showFirst);
    static void run(Job &job);
    /// Tells the running worker to stop; a newer one may start at once.
    void overtake();
    void install(Job &job, std::size_t *current, std::size_t *other);
    /// The first matches of job's filter, found at once; the whole result when they are
    /// all there are.
    void findFirstMatches(Job &job);
    /// Changes what shows with change(), keeping current and other on their records.
    void showAnew(const std::function<void()> &change, std::size_t *current, std::size_t *other);

    const RecordArena &m_arena;
    RowOrder m_rows;                       // server order
    std::vector<std::uint32_t> m_sorted;   // rows in sort order, when sorted
    std::vector<std::uint32_t> m_filtered; // rows shown, when filtered
    bool m_isSorted = false;
    bool m_isFiltered = false;
    bool m_partial = false;                             // m_filtered is only the first matches
    const std::vector<std::uint32_t> *m_view = nullptr; // null: every row in server order
    int m_field = -1;
    SortDirection m_direction = SortDirection::None;
    std::string m_filter;
    std::uint64_t m_layout = 0; // changes when rows come or go
    std::shared_ptr<NameCollation> m_collation;
    std::shared_ptr<Job> m_job;
    std::thread m_worker;
    std::vector<std::pair<std::thread, std::shared_ptr<Job>>> m_overtaken; // older, ending
};

template <typename F>
std::size_t ShownOrder::visit(std::size_t from, std::size_t to, bool backward, F &&f) const
{
    if (!m_view)
        return m_rows.visit(from, to, backward, std::forward<F>(f));
    constexpr std::size_t npos = static_cast<std::size_t>(-1);
    to = std::min(to, m_view->size());
    if (from >= to)
        return npos;
    if (!backward) {
        for (std::size_t pos = from; pos < to; ++pos)
            if (f(pos, m_rows.at((*m_view)[pos])))
                return pos;
        return npos;
    }
    for (std::size_t pos = to; pos-- > from;)
        if (f(pos, m_rows.at((*m_view)[pos])))
            return pos;
    return npos;
}
