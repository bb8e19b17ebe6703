// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/RecordCache.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

/// The changes that await apply: one entry per changed record, holding the record's net
/// change, in the order in which each record was first changed. Sending them in that
/// order keeps a record's delete ahead of a later insert that reuses its values.
class ChangeLog
{
  public:
    enum class Kind { Inserted, Modified, Deleted };
    struct Entry {
        Kind kind;
        RecordRef current; // inserted, modified: the values as posted
        RecordRef old;     // modified, deleted: the values as the server holds them
        bool live;
    };

    /// Entries awaiting apply.
    std::size_t count() const { return m_live; }
    /// Every entry in order, dropped ones included (skip those not live).
    const std::vector<Entry> &entries() const { return m_entries; }

    /// The visible record `current` was posted from edit state; its new values are at
    /// `posted`, which takes its place in the row order.
    void recordEdited(RecordRef current, RecordRef posted);
    /// A new record was posted.
    void recordInserted(RecordRef posted);
    /// The visible record `current` was deleted.
    void recordDeleted(RecordRef current);

    /// After a successful apply: the current values become the old ones, nothing pending.
    void acceptAll();
    /// Accepts the first n live entries only (an apply without transactions that failed
    /// part-way: what the server kept must not be sent twice).
    void acceptFirst(std::size_t n);
    /// Accepts what the server holds after an apply of `sent` (the entries as they were
    /// then) was committed: entries unchanged since leave the log; a record changed again
    /// since keeps only what the server does not hold yet. Entries added since stay.
    void acceptSent(const std::vector<Entry> &sent);
    void clear();

  private:
    void rebuild(std::vector<Entry> rest);

    std::vector<Entry> m_entries;
    std::unordered_map<RecordRef, std::size_t> m_byCurrent; // visible changed records
    std::size_t m_live = 0;
};
