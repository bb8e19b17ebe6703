// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <cstddef>
#include <optional>

/// The grid's rows over the records: the records in order and, in insert state, the new
/// record at its own row. Rows and records count from 0.
class DisplayRows
{
  public:
    /// newRow: the row of the new record in insert state, else nullopt.
    DisplayRows(std::size_t records, std::optional<std::size_t> newRow)
        : m_records(records), m_newRow(newRow)
    {
    }

    std::size_t count() const { return m_records + (m_newRow ? 1 : 0); }
    bool isNewRecord(std::size_t row) const { return m_newRow && row == *m_newRow; }
    /// The record shown at a row that is not the new record's.
    std::size_t recordAt(std::size_t row) const
    {
        return m_newRow && row > *m_newRow ? row - 1 : row;
    }
    std::size_t rowOf(std::size_t record) const
    {
        return m_newRow && record >= *m_newRow ? record + 1 : record;
    }

  private:
    std::size_t m_records;
    std::optional<std::size_t> m_newRow;
};
