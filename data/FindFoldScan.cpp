// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/FindFoldScan.h"

#include "data/SimpleDataSet.h"

#include <algorithm>

// Walks the dataset's records once as a circle, from the place the direction sets, and stops at
// the first match. restart() fixes the start, the count and the rows version; step() turns the
// progress made so far into contiguous ranges for the dataset to search. The constructor ends in
// restart(), so a scan can be stepped at once.
FindFoldScan::FindFoldScan(const TSimpleDataSet &dataSet, std::string_view searchText,
                           Direction direction)
    : m_dataSet(dataSet), m_match(searchText), m_direction(direction)
{
    restart();
}

void FindFoldScan::restart()
{
    m_version = m_dataSet.rowsVersion();
    m_count = m_dataSet.recordCount();
    const auto start = static_cast<long long>(m_dataSet.findStart());
    const bool inserting = m_dataSet.state() == DataSetState::Insert;
    switch (m_direction) {
    case Direction::FromCurrent:
        m_start = start;
        break;
    case Direction::Next:
        // The new record is no record yet: the one after it is next.
        m_start = inserting ? start : start + 1;
        break;
    case Direction::Prior:
        m_start = start - 1;
        break;
    }
    m_done = 0;
    m_found.reset();
    m_wrapped = false;
    m_finished = m_count == 0 || m_match.empty();
}

bool FindFoldScan::step(std::size_t records)
{
    if (m_finished)
        return true;
    // A finished search has returned above, so its result stays even if the rows change later.
    if (m_dataSet.rowsVersion() != m_version)
        restart();
    const bool backward = m_direction == Direction::Prior;
    const auto n = static_cast<long long>(m_count);
    while (records > 0 && m_done < m_count) {
        // Where the search stands, and how far it can go before it passes an end.
        const long long logical = backward ? m_start - static_cast<long long>(m_done)
                                           : m_start + static_cast<long long>(m_done);
        // m_start may lie one outside the table and % keeps the sign: with 10 records, -1 becomes
        // 9 and 10 becomes 0. With no records the loop is not entered, so n is not zero here.
        const long long pos = ((logical % n) + n) % n;
        const std::size_t left = m_count - m_done;
        std::size_t span = backward ? static_cast<std::size_t>(pos) + 1
                                    : static_cast<std::size_t>(n - pos);
        span = std::min({span, left, records});
        const auto p = static_cast<std::size_t>(pos);
        // Ranges are half open: backward from p = 4 with span 3 covers records 2 to 4.
        const std::optional<std::size_t> hit =
            backward ? m_dataSet.findInRange(m_match, p + 1 - span, p + 1, true)
                     : m_dataSet.findInRange(m_match, p, p + span, false);
        m_done += span;
        records -= span;
        if (hit) {
            m_found = hit;
            const auto at = static_cast<long long>(*hit);
            // Compared with the unreduced m_start: going back from record 0 it is -1, so any hit
            // counts as wrapped.
            m_wrapped = backward ? at > m_start : at < m_start;
            m_finished = true;
            return true;
        }
    }
    m_finished = m_done >= m_count;
    return m_finished;
}

void FindFoldScan::run()
{
    // The largest size_t as budget lets one step cover all records left.
    while (!step(static_cast<std::size_t>(-1))) {
    }
}
