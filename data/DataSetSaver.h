// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/ChangeLog.h"
#include "data/DataSetProvider.h"
#include "session/ErrorKind.h"
#include "session/InDoubtCommit.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class ConnectionRequest;
class TSimpleDataSet;

/// Takes the dataset's change log to the server in one transaction, and owns a commit
/// whose reply was lost: it keeps what was sent and settles it before anything is sent
/// again.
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

    bool inDoubt() const { return m_inDoubt.has_value(); }
    /// Before the commit in doubt is given up: ends its session on the server that ran it
    /// (a server call), so that nothing of it can still land later. False, with why, when
    /// that could not be done.
    bool endInDoubtSession(Problem &why);
    /// The rows were read again (or dropped): what was in doubt is shown as the server
    /// holds it now, and given up.
    void forgetInDoubt() noexcept { m_inDoubt.reset(); }

  private:
    TDataSetProvider provider();
    /// Settles the commit in doubt: true when it was committed, false when
    /// not (its changes stay pending). Throws when the server cannot be asked now (still
    /// in doubt) or when its rows can never tell (see applyUpdates).
    bool settleInDoubt();
    /// Rethrows what a server call threw; a cancelled one's error as the cancel message
    /// for its outcome (inDoubt: COMMIT may have gone out).
    static void rethrowServerError(const ConnectionRequest &request, bool inDoubt);
    /// Adds one line per live entry (what it did, its name and number) to lines.
    void describe(const std::vector<ChangeLog::Entry> &entries, Problem &lines) const;

    /// A commit whose reply was lost, with what it carried.
    struct Pending {
        InDoubtCommit commit;
        TDataSetProvider::CommitCheck check;
        std::vector<ChangeLog::Entry> sent;
    };

    TSimpleDataSet &m_ds;
    Problem m_lastError;
    std::optional<Pending> m_inDoubt;
    TableFacts m_table;
};
