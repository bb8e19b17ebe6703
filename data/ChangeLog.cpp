// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/ChangeLog.h"

void ChangeLog::recordEdited(RecordRef current, RecordRef posted)
{
    auto it = m_byCurrent.find(current);
    if (it == m_byCurrent.end()) {
        m_byCurrent.emplace(posted, m_entries.size());
        m_entries.push_back(Entry{Kind::Modified, posted, current, true});
        ++m_live;
        return;
    }
    // Already changed: it stays one entry (an insert stays an insert) with the new values.
    std::size_t index = it->second;
    m_byCurrent.erase(it);
    m_entries[index].current = posted;
    m_byCurrent.emplace(posted, index);
}

void ChangeLog::recordInserted(RecordRef posted)
{
    m_byCurrent.emplace(posted, m_entries.size());
    m_entries.push_back(Entry{Kind::Inserted, posted, posted, true});
    ++m_live;
}

void ChangeLog::recordDeleted(RecordRef current)
{
    auto it = m_byCurrent.find(current);
    if (it == m_byCurrent.end()) {
        m_entries.push_back(Entry{Kind::Deleted, current, current, true});
        ++m_live;
        return;
    }
    Entry &entry = m_entries[it->second];
    m_byCurrent.erase(it);
    if (entry.kind == Kind::Inserted) {
        // The server never saw it: nothing to send.
        entry.live = false;
        --m_live;
    } else {
        entry.kind = Kind::Deleted; // keeps the old values it was modified from
    }
}

void ChangeLog::acceptAll()
{
    clear();
}

void ChangeLog::acceptFirst(std::size_t n)
{
    std::vector<Entry> rest;
    std::size_t seen = 0;
    for (const Entry &e : m_entries) {
        if (!e.live)
            continue;
        if (seen++ >= n)
            rest.push_back(e);
    }
    rebuild(std::move(rest));
}

void ChangeLog::acceptSent(const std::vector<Entry> &sent)
{
    std::vector<Entry> rest;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &now = m_entries[i];
        if (i >= sent.size() || !sent[i].live) {
            if (now.live)
                rest.push_back(now);
            continue;
        }
        const Entry &then = sent[i];
        if (then.kind == Kind::Deleted)
            continue; // a deleted record cannot change again
        // The server holds the values as sent; anything newer is a change from them.
        if (!now.live) // an insert deleted again before it was confirmed
            rest.push_back(Entry{Kind::Deleted, then.current, then.current, true});
        else if (now.kind == Kind::Deleted)
            rest.push_back(Entry{Kind::Deleted, now.current, then.current, true});
        else if (now.current != then.current)
            rest.push_back(Entry{Kind::Modified, now.current, then.current, true});
    }
    rebuild(std::move(rest));
}

void ChangeLog::rebuild(std::vector<Entry> rest)
{
    clear();
    for (const Entry &e : rest) {
        if (e.kind != Kind::Deleted)
            m_byCurrent.emplace(e.current, m_entries.size());
        m_entries.push_back(e);
        ++m_live;
    }
}

void ChangeLog::clear()
{
    m_entries.clear();
    m_byCurrent.clear();
    m_live = 0;
}
