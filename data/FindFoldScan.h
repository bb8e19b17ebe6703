// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/FindFoldMatch.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

class TSimpleDataSet;

/// One search over the users dataset, done in steps so that the window can keep painting
/// and drop a search the user has typed past. Every record is looked at once, in order
/// from where the search starts and round past the end; the first match is the result.
/// When the dataset's records change between steps the search starts again.
class FindFoldScan
{
  public:
    enum class Direction {
        FromCurrent, // the current record first (as the user types)
        Next,        // the records after the current one
        Prior,       // the records before it, backward
    };

    FindFoldScan(const TSimpleDataSet &dataSet, std::string_view searchText, Direction direction);

    /// Looks at up to `records` more records; returns true when the search is over.
    bool step(std::size_t records);
    /// Runs the whole search at once.
    void run();

    bool finished() const { return m_finished; }
    /// Nothing to look for: the text folds to nothing.
    bool empty() const { return m_match.empty(); }
    /// The record found (0-based, record order), once finished.
    std::optional<std::size_t> found() const { return m_found; }
    /// The record found lies past the end (backward: before the start) of the table.
    bool wrapped() const { return m_wrapped; }

  private:
    void restart();

    const TSimpleDataSet &m_dataSet;
    FindFoldMatch m_match;
    Direction m_direction;
    std::uint64_t m_version = 0;
    long long m_start = 0;   // where the search starts; may be -1 or recordCount()
    std::size_t m_count = 0; // records to look at
    std::size_t m_done = 0;  // records looked at
    bool m_finished = false;
    bool m_wrapped = false;
    std::optional<std::size_t> m_found;
};
