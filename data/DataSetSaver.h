// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/ChangeLog.h"
#include "data/DataSetProvider.h"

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
    /// The message of the change that failed in the last apply ("" after a success).
    const std::string &lastError() const { return m_lastError; }
    void clearLastError() { m_lastError.clear(); }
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
    /// One line per change: what it did, with its name and number.
    std::string describe(const std::vector<ChangeLog::Entry> &entries) const;

    TSimpleDataSet &m_ds;
    std::string m_lastError;
    TableFacts m_table;
};
