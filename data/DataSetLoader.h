// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/DataSetProvider.h"
#include "data/RecordCache.h"
#include "data/SimpleDataSet.h"

#include <memory>

class ConnectionRequest;
class ServerCalls;

/// Reads the dataset's rows: from the server (the read begun at start included, and one
/// more try after a lost session) or from a row source, into a cache of their own.
class DataSetLoader
{
  public:
    struct Rows {
        RecordArena arena;
        RowOrder order;
        TableFacts table; // learned with the server's rows
    };

    void setRowSource(TSimpleDataSet::RowSource source) { m_rowSource = std::move(source); }
    bool hasRowSource() const { return static_cast<bool>(m_rowSource); }
    /// Opens on rows built in memory, as the server would send them for the users table.
    void setMemoryRows(const TSimpleDataSet &ds, std::vector<TSimpleDataSet::MemoryRow> rows);

    /// Starts reading the server's rows on the connection thread; read() takes them.
    void beginOpen(TSimpleDataSet &ds, ServerCalls &calls);
    bool opening() const { return static_cast<bool>(m_opening); }
    /// Gives up the read begun at start and waits for it to end.
    void cancelOpening(TSQLConnection &connection, ServerCalls &calls) noexcept;

    /// Reads every row of the query; a failed read throws and changes nothing (a cancelled
    /// one throws EAbort).
    Rows read(TSimpleDataSet &ds, ServerCalls &calls);

  private:
    TSimpleDataSet::RowSource m_rowSource;
    /// The read that beginOpen started, and the cache it fills.
    std::shared_ptr<ConnectionRequest> m_opening;
    bool m_openingHadSession = false;
    Rows m_openingRows;
};
