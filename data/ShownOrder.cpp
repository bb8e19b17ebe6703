// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/ShownOrder.h"

#include "data/FindFoldMatch.h"

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>

namespace
{

/// Whether the name or number of the record at ref matches.
bool recordMatches(const RecordArena &arena, RecordRef ref, const FindFoldMatch &match)
{
    const unsigned char *p = arena.packed(ref);
    const FieldValue name = RecordArena::readPacked(p);
    RecordArena::readPacked(p); // password
    return match.matches(name.bytes, RecordArena::readPacked(p).bytes);
}

} // namespace

/// One request: what to work out, on what, and the result once done.
struct ShownOrder::Job {
    RowSnapshot rows;
    std::uint64_t layout = 0;
    int field = -1;
    SortDirection direction = SortDirection::None;
    bool sortAgain = false; // else `sorted` is the order in force
    std::shared_ptr<NameCollation> collation;
    std::shared_ptr<FindFoldMatch> match; // null: no filter
    std::vector<std::uint32_t> sorted;    // in: the order in force; out: the new one
    std::vector<std::uint32_t> filtered;
    std::vector<std::uint32_t> first; // the first matches, to show until the rest is known
    bool hasFirst = false, firstShown = false;
    std::atomic<bool> cancel{false};
    std::function<void()> onReady;

    std::mutex lock;
    std::condition_variable doneChanged;
    bool done = false;
    bool ok = false;
};

ShownOrder::ShownOrder(const RecordArena &arena) : m_arena(arena) {}

ShownOrder::~ShownOrder()
{
    stopWork();
}

void ShownOrder::updateView()
{
    m_view = m_isFiltered ? &m_filtered : m_isSorted ? &m_sorted : nullptr;
}

std::size_t ShownOrder::memoryUsed() const
{
    return m_rows.memoryUsed() +
           (m_sorted.capacity() + m_filtered.capacity()) * sizeof(std::uint32_t);
}

void ShownOrder::insert(std::size_t pos, RecordRef ref)
{
    ++m_layout;
    if (!m_view) {
        m_rows.insert(pos, ref);
        return;
    }
    const std::size_t shown = m_view->size();
    const auto at = static_cast<std::uint32_t>(pos < shown ? (*m_view)[pos] : m_rows.size());
    m_rows.insert(at, ref);
    auto shift = [at](std::vector<std::uint32_t> &v) {
        for (std::uint32_t &r : v)
            if (r >= at)
                ++r;
    };
    if (m_isSorted) {
        shift(m_sorted);
        // In the sorted order too, before the record it went in before.
        auto before = pos < shown && m_isFiltered
                          ? std::find(m_sorted.begin(), m_sorted.end(), at + 1)
                          : m_sorted.end();
        if (!m_isFiltered && pos < shown)
            before = m_sorted.begin() + static_cast<std::ptrdiff_t>(pos);
        m_sorted.insert(before, at);
    }
    if (m_isFiltered) {
        shift(m_filtered);
        m_filtered.insert(m_filtered.begin() + static_cast<std::ptrdiff_t>(std::min(pos, shown)),
                          at);
    }
}

void ShownOrder::remove(std::size_t pos)
{
    ++m_layout;
    if (!m_view) {
        m_rows.remove(pos);
        return;
    }
    const std::uint32_t at = (*m_view)[pos];
    m_rows.remove(at);
    auto drop = [at](std::vector<std::uint32_t> &v) {
        v.erase(std::remove(v.begin(), v.end(), at), v.end());
        for (std::uint32_t &r : v)
            if (r > at)
                --r;
    };
    if (m_isSorted)
        drop(m_sorted);
    if (m_isFiltered)
        drop(m_filtered);
}

void ShownOrder::clear()
{
    stopWork();
    ++m_layout;
    m_rows.clear();
    std::vector<std::uint32_t>().swap(m_sorted);
    std::vector<std::uint32_t>().swap(m_filtered);
    m_isSorted = m_isFiltered = m_partial = false;
    m_field = -1;
    m_direction = SortDirection::None;
    m_filter.clear();
    updateView();
}

ShownOrder &ShownOrder::operator=(RowOrder &&rows)
{
    stopWork();
    ++m_layout;
    m_rows = std::move(rows);
    std::vector<std::uint32_t>().swap(m_sorted);
    std::vector<std::uint32_t>().swap(m_filtered);
    m_isSorted = m_isFiltered = m_partial = false;
    updateView();
    // New rows are shown in server order until their sort is ready; of a large table,
    // where the filter is on the worker, its first matches show meanwhile.
    if (m_direction != SortDirection::None || !m_filter.empty())
        start(true, true);
    return *this;
}

void ShownOrder::sortBy(int field, SortDirection direction)
{
    if (direction == SortDirection::None)
        field = -1;
    // The same sort again is asked for on purpose: what changed since takes its place.
    m_field = field;
    m_direction = direction;
    start(true, false);
}

void ShownOrder::filterBy(const std::string &text)
{
    if (text == m_filter && !m_job)
        return;
    m_filter = text;
    start(false, true);
}

void ShownOrder::start(bool sortAgain, bool showFirst)
{
    // A running job that would sort must still do so for the newer request.
    if ((m_job && m_job->sortAgain) || (m_direction != SortDirection::None && !m_isSorted))
        sortAgain = true;
    overtake();
    auto job = std::make_shared<Job>();
    job->layout = m_layout;
    job->field = m_field;
    job->direction = m_direction;
    job->sortAgain = sortAgain && m_direction != SortDirection::None;
    if (!sortAgain && m_isSorted)
        job->sorted = m_sorted; // the worker's own copy: this one changes with inserts
    if (job->sortAgain && m_field == 0) {
        if (!m_collation)
            m_collation = std::make_shared<NameCollation>(NameCollation::localeFromEnvironment());
        job->collation = m_collation;
    }
    if (!m_filter.empty()) {
        job->match = std::make_shared<FindFoldMatch>(m_filter);
        if (job->match->empty())
            job->match.reset();
    }
    if (!job->sortAgain && m_direction == SortDirection::None && !job->match) {
        // Back to every record in server order: nothing to work out.
        job->done = job->ok = true;
        m_job = job;
        return;
    }
    job->rows.chunks.reserve(m_arena.chunkCount());
    for (std::size_t i = 0; i < m_arena.chunkCount(); ++i)
        job->rows.chunks.push_back(m_arena.chunk(i));
    if (m_arena.chunkCount() > 0)
        job->rows.lastChunkUsed = m_arena.chunkUsed(m_arena.chunkCount() - 1);
    job->rows.refs = Scratch<RecordRef>(m_rows.size());
    m_rows.copyTo(job->rows.refs.data());
    m_job = job;
    if (m_rows.size() <= AtOnceRows) {
        run(*job); // done before takeResult, as if the worker had been quick
        return;
    }
    if (job->match && showFirst) {
        findFirstMatches(*job);
        if (job->done)
            return;
    }
    job->onReady = onReady;
    try {
        m_worker = std::thread([job] { run(*job); });
    } catch (const std::system_error &) {
        run(*job); // no thread to be had: the window waits for it instead
    }
}

void ShownOrder::run(Job &job)
{
    bool ok = true;
    if (job.sortAgain) {
        std::optional<std::vector<std::uint32_t>> order =
            job.field == 0 ? sortByName(job.rows, 0, *job.collation, job.direction, job.cancel)
                           : sortByNumber(job.rows, job.field, job.direction, job.cancel);
        if (order)
            job.sorted = std::move(*order);
        else
            ok = false;
    }
    if (ok && job.match) {
        const bool sorted = job.direction != SortDirection::None;
        std::optional<std::vector<std::uint32_t>> shown =
            filterRows(job.rows, *job.match, sorted ? &job.sorted : nullptr, job.cancel);
        if (shown)
            job.filtered = std::move(*shown);
        else
            ok = false;
    }
    // The snapshot is not needed any more: its refs go before the result is taken.
    job.rows.refs.release();
    std::function<void()> ready;
    {
        std::lock_guard<std::mutex> guard(job.lock);
        job.done = true;
        job.ok = ok && !job.cancel;
        ready = job.ok ? job.onReady : nullptr;
    }
    job.doneChanged.notify_all();
    if (ready)
        ready();
        // What the sort held for a moment goes back to the system rather than staying with
        // the process; after the result is out, so that nobody waits for it.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void ShownOrder::showAnew(const std::function<void()> &change, std::size_t *current,
                          std::size_t *other)
{
    // The rows those positions show, to find them again in the new order; one past the
    // last stays one past the last.
    auto rowAt = [&](const std::size_t *pos) -> std::optional<std::uint32_t> {
        if (pos && *pos < size())
            return static_cast<std::uint32_t>(row(*pos));
        return std::nullopt;
    };
    const std::optional<std::uint32_t> currentRow = rowAt(current), otherRow = rowAt(other);
    const bool otherAtEnd = other && *other >= size();
    change();
    updateView();
    auto shownAt = [&](std::optional<std::uint32_t> r) -> std::size_t {
        if (!r)
            return 0;
        if (!m_view)
            return *r;
        auto found = std::find(m_view->begin(), m_view->end(), *r);
        return found != m_view->end() ? static_cast<std::size_t>(found - m_view->begin()) : 0;
    };
    if (current)
        *current = shownAt(currentRow);
    if (other)
        *other = otherAtEnd ? size() : shownAt(otherRow);
}

void ShownOrder::install(Job &job, std::size_t *current, std::size_t *other)
{
    showAnew(
        [&] {
            m_isSorted = job.direction != SortDirection::None;
            m_sorted = m_isSorted ? std::move(job.sorted) : std::vector<std::uint32_t>{};
            m_isFiltered = job.match != nullptr;
            m_filtered = m_isFiltered ? std::move(job.filtered) : std::vector<std::uint32_t>{};
            m_partial = false;
        },
        current, other);
}

void ShownOrder::findFirstMatches(Job &job)
{
    auto matches = [&](RecordRef ref) { return recordMatches(m_arena, ref, *job.match); };
    const std::size_t n = m_rows.size(), scan = std::min(n, FirstRows);
    std::vector<std::uint32_t> found;
    // In the order in force; rows still to be sorted (a refresh) show in server order
    // until they are.
    if (m_isSorted && !job.sortAgain) {
        for (std::size_t i = 0; i < scan; ++i)
            if (matches(m_rows.at(m_sorted[i])))
                found.push_back(m_sorted[i]);
    } else {
        m_rows.visit(0, scan, false, [&](std::size_t pos, RecordRef ref) {
            if (matches(ref))
                found.push_back(static_cast<std::uint32_t>(pos));
            return false;
        });
    }
    if (scan == n && !job.sortAgain) {
        // All there is: no worker needed.
        job.filtered = std::move(found);
        job.done = job.ok = true;
        return;
    }
    job.first = std::move(found);
    job.hasFirst = true;
}

bool ShownOrder::takeResult(std::size_t &current, std::size_t *other)
{
    if (!m_job)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_job->lock);
        if (!m_job->done) {
            if (!m_job->hasFirst || m_job->firstShown)
                return false;
            // The first matches show meanwhile, the current record among them when it
            // matches too: it stays current once the rest is known.
            m_job->firstShown = true;
            Job &job = *m_job;
            showAnew(
                [&] {
                    m_filtered = job.first;
                    if (current < size()) {
                        const auto currentRow = static_cast<std::uint32_t>(row(current));
                        if (std::find(m_filtered.begin(), m_filtered.end(), currentRow) ==
                                m_filtered.end() &&
                            recordMatches(m_arena, m_rows.at(currentRow), *job.match))
                            m_filtered.push_back(currentRow);
                    }
                    m_isFiltered = true;
                    m_partial = true;
                },
                &current, other);
            return true;
        }
    }
    std::shared_ptr<Job> job = std::move(m_job);
    // It may still be giving memory back: joined later, before the arena goes.
    if (m_worker.joinable())
        m_overtaken.emplace_back(std::move(m_worker), job);
    m_job.reset();
    if (!job->ok)
        return false;
    if (job->layout != m_layout) {
        // Records came or went meanwhile: the positions are out of date; once more (done
        // at once when the table became small).
        start(job->sortAgain, job->hasFirst);
        return takeResult(current, other);
    }
    install(*job, &current, other);
    return true;
}

void ShownOrder::waitForResult()
{
    if (!m_job)
        return;
    std::unique_lock<std::mutex> guard(m_job->lock);
    m_job->doneChanged.wait(guard, [this] { return m_job->done; });
}

void ShownOrder::overtake()
{
    if (m_job) {
        m_job->cancel = true;
        if (m_worker.joinable())
            m_overtaken.emplace_back(std::move(m_worker), m_job);
        m_job.reset();
    }
    // Those that have ended are joined now; the others end soon, as they were told.
    auto ended = [](std::pair<std::thread, std::shared_ptr<Job>> &w) {
        std::lock_guard<std::mutex> guard(w.second->lock);
        return w.second->done;
    };
    for (auto it = m_overtaken.begin(); it != m_overtaken.end();) {
        if (ended(*it)) {
            it->first.join();
            it = m_overtaken.erase(it);
        } else {
            ++it;
        }
    }
}

void ShownOrder::stopWork()
{
    overtake();
    // An overtaken worker may still read the arena.
    for (auto &w : m_overtaken)
        w.first.join();
    m_overtaken.clear();
}
