// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/ChangeLog.h"
#include "data/DataSetProvider.h"
#include "session/ErrorKind.h"

#include <cstddef>
#include <string>
#include <vector>

class ConnectionRequest;
class TDataSetProvider;
class TSimpleDataSet;

/// Takes the dataset's change log to the server in one transaction, and settles a commit
/// whose reply was lost before anything is sent again.
class DataSetSaver
{
  public:
    explicit DataSetSaver(TSimpleDataSet &dataSet) : m_ds(dataSet) {}

    /// See TSimpleDataSet::applyUpdates.
    int apply(int maxErrors);
    /// Changes that await apply or a settle.
    std::size_t changeCount() const;
    /// The error of the change that failed in the last apply (empty after a success).
    const Problem &lastError() const { return m_lastError; }
    void clearLastError() { m_lastError = Problem(); }
    /// What the table is (see TDataSetProvider::learnTable); learned at open.
    const TableFacts &table() const { return m_table; }
    void setTable(TableFacts table) { m_table = std::move(table); }

  private:
    TDataSetProvider provider();
    /// Settles the connection's commit in doubt: true when it was committed, false when
    /// not (its changes stay pending). Throws when the server cannot be asked now (still
    /// in doubt) or when its rows can never tell (see applyUpdates).
    bool settleInDoubt();
    /// Rethrows what a server call threw; a cancelled one's error as the cancel message
    /// for its outcome (inDoubt: COMMIT may have gone out).
    static void rethrowServerError(const ConnectionRequest &request, bool inDoubt);
    /// Adds one line per live entry (what it did, its name and number) to lines.
    void describe(const std::vector<ChangeLog::Entry> &entries, Problem &lines) const;

    TSimpleDataSet &m_ds;
    Problem m_lastError;
    TableFacts m_table;
};
