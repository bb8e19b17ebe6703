// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/DataSetSaver.h"

#include "data/DataSetProvider.h"
#include "data/SimpleDataSetImpl.h"
#include "session/BusyIndicator.h"
#include "session/Exceptions.h"
#include "session/Text.h"

#include <algorithm>

TDataSetProvider DataSetSaver::provider()
{
    std::vector<TDataSetProvider::Column> columns;
    for (const auto &f : m_ds.fields())
        columns.push_back({f->fieldName(), f->kind()});
    return TDataSetProvider(m_ds.connection(), TDataSetProvider::tableOf(m_ds.commandText),
                            std::move(columns), m_table);
}

void DataSetSaver::describe(const std::vector<ChangeLog::Entry> &entries, Problem &lines) const
{
    for (const ChangeLog::Entry &entry : entries) {
        if (!entry.live)
            continue;
        const bool deleted = entry.kind == ChangeLog::Kind::Deleted;
        const RecordValues values = m_ds.m_impl->arena.values(deleted ? entry.old : entry.current);
        auto text = [&](int field) {
            const FieldValue &v = values[static_cast<std::size_t>(field)];
            return v.null ? Problem(ErrorKind::EmptyValue)
                          : Problem("\"" + std::string(v.bytes) + "\"");
        };
        const ErrorKind kind = entry.kind == ChangeLog::Kind::Inserted ? ErrorKind::ChangeAdded
                               : deleted                               ? ErrorKind::ChangeDeleted
                                                                       : ErrorKind::ChangeChanged;
        lines.args.push_back(Problem(
            kind, {m_ds.field(0).fieldName(), text(0), m_ds.field(2).fieldName(), text(2)}));
    }
}

std::size_t DataSetSaver::changeCount() const
{
    // A commit in doubt counts until it is settled, even once its records were changed or
    // deleted again here: giving it up unasked could lose what it carried.
    std::size_t count = m_ds.m_impl->log.count();
    if (m_inDoubt) {
        const auto &sent = m_inDoubt->sent;
        const auto live = std::count_if(sent.begin(), sent.end(),
                                        [](const ChangeLog::Entry &e) { return e.live; });
        count = std::max(count, static_cast<std::size_t>(live));
    }
    return count;
}

bool DataSetSaver::settleInDoubt()
{
    TSimpleDataSet::Impl &d = *m_ds.m_impl;
    TSQLConnection &connection = m_ds.connection();
    // A copy: what the settle decides is applied to the log below.
    const Pending doubt = *m_inDoubt;
    const std::vector<ChangeLog::Entry> &sent = doubt.sent;
    TDataSetProvider::Settlement settled;
    const auto request = d.calls.run(connection, [&](ConnectionRequest &) {
        settled = provider().settle(doubt.commit, doubt.check);
    });
    rethrowServerError(*request, true);
    // Undecided because the user cut the wait short: said as such.
    if (request->cancelled() && settled.outcome == TDataSetProvider::Outcome::Undecided)
        throw EDatabaseError(Problem(TSimpleDataSet::CancelledInDoubtMessage));
    switch (settled.outcome) {
    case TDataSetProvider::Outcome::Committed:
        d.log.acceptSent(sent);
        m_inDoubt.reset();
        m_ds.NOTIFY(recordChanged(nullptr));
        return true;
    case TDataSetProvider::Outcome::NotCommitted:
        m_inDoubt.reset();
        return false;
    case TDataSetProvider::Outcome::Undecided:
        // Stays in doubt: nothing is sent, and the next apply asks again.
        {
            Problem said(ErrorKind::Lines, {Problem(ErrorKind::InDoubtUnknown, {settled.why}),
                                            Problem(ErrorKind::InDoubtNothingResent)});
            describe(sent, said);
            throw EDatabaseError(said);
        }
    case TDataSetProvider::Outcome::Unknown:
        break;
    }
    // Never guess, and never send twice: what was in doubt is not sent again. Changes made
    // since stay pending, as changes from what the commit would have left.
    ChangeLog later = d.log;
    later.acceptSent(sent);
    if (later.count() == 0) {
        Problem said(ErrorKind::Lines, {Problem(ErrorKind::InDoubtReread)});
        describe(sent, said);
        m_ds.rereadInPlace();
        throw EDatabaseError(said);
    }
    Problem message(ErrorKind::Lines, {Problem(ErrorKind::InDoubtNotResent)});
    describe(sent, message);
    message.args.push_back(Problem(ErrorKind::InDoubtKeptSince));
    describe(later.entries(), message);
    d.log = std::move(later);
    m_inDoubt.reset();
    m_ds.NOTIFY(recordChanged(nullptr));
    throw EDatabaseError(message);
}

void DataSetSaver::rethrowServerError(const ConnectionRequest &request, bool inDoubt)
{
    try {
        request.rethrow();
        return;
    } catch (const EDatabaseError &) {
        if (!request.cancelled())
            throw;
    }
    // Said in words of the outcome: the driver's "lost connection" would not tell the
    // user whether anything was saved.
    throw EDatabaseError(Problem(inDoubt ? TSimpleDataSet::CancelledInDoubtMessage
                                         : TSimpleDataSet::CancelledPendingMessage));
}

bool DataSetSaver::endInDoubtSession(Problem &why)
{
    if (!m_inDoubt)
        return true;
    bool ended = false;
    const auto request = m_ds.m_impl->calls.run(m_ds.connection(), [&](ConnectionRequest &) {
        ended = m_ds.connection().endInDoubtSession(m_inDoubt->commit, why);
    });
    try {
        request->rethrow();
    } catch (const EDatabaseError &e) {
        why = e.problem();
        return false;
    }
    if (request->cancelled() && !ended)
        why = Problem(TSimpleDataSet::CancelledInDoubtMessage);
    return ended;
}

int DataSetSaver::apply(int maxErrors)
{
    // Only the program's case is supported: stop at the first failure (maxErrors 0).
    if (maxErrors != 0)
        throw EDatabaseError(Problem(ErrorKind::MaxErrorsNotZero, {m_ds.name()}));
    m_lastError = Problem();
    if (!m_ds.active())
        return 0;
    TSimpleDataSet::Impl &d = *m_ds.m_impl;
    TSQLConnection &connection = m_ds.connection();
    BusyScope busy;
    // What an earlier apply left in doubt is settled before anything is sent again.
    if (m_inDoubt)
        settleInDoubt();
    if (d.log.count() == 0)
        return 0;
    // The window paints from the log and the cache meanwhile: the apply only reads them.
    TDataSetProvider::Result result;
    const auto request = d.calls.run(connection, [&](ConnectionRequest &) {
        TDataSetProvider p = provider();
        result = p.apply(d.log, d.arena);
        m_table = p.tableFacts();
    });
    rethrowServerError(*request, false);
    // What a table that cannot roll back has written stays written: it leaves the log at
    // once, whatever follows, and is never sent again.
    Problem written(ErrorKind::Lines);
    if (result.kept && result.done > 0) {
        std::vector<ChangeLog::Entry> done;
        for (const ChangeLog::Entry &e : d.log.entries())
            if (e.live && done.size() < result.done)
                done.push_back(e);
        describe(done, written);
        d.log.acceptFirst(result.done);
        m_ds.NOTIFY(recordChanged(nullptr));
    }
    if (result.inDoubt) {
        m_inDoubt = Pending{std::move(result.commit), std::move(result.check),
                            result.sent.empty() ? d.log.entries() : std::move(result.sent)};
        // The user stopped waiting: the settle waits for the next apply.
        if (request->cancelled())
            throw EDatabaseError(Problem(TSimpleDataSet::CancelledInDoubtMessage));
        if (!settleInDoubt())
            throw EDatabaseError(result.lostMessage); // nothing reached the table: pending
        return 0;
    }
    if (!result.failed) {
        d.log.acceptAll();
        m_ds.NOTIFY(recordChanged(nullptr));
        return 0;
    }
    m_lastError = result.message;
    if (!written.args.empty()) {
        written.args.insert(written.args.begin(),
                            {result.message, Problem(ErrorKind::SavedBeforeFailure)});
        m_lastError = std::move(written);
    }
    m_ds.NOTIFY(recordChanged(nullptr));
    return 1;
}
