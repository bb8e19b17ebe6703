// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/RecordCache.h"
#include "data/Scratch.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;
class FindFoldMatch;

enum class SortDirection { None, Ascending, Descending };

/// The records to sort or filter, as a worker may read them while the window goes on:
/// the arena's chunks (records never move, and the owner waits for the worker before it
/// drops them) and a copy of the records' refs in server order. Positions count from 0.
struct RowSnapshot {
    std::vector<const unsigned char *> chunks;
    /// Bytes of the last chunk written when the snapshot was taken: the arena may write
    /// after them meanwhile, so that nothing there is read.
    std::size_t lastChunkUsed = 0;
    Scratch<RecordRef> refs; // filled once, not zeroed first

    std::size_t size() const { return refs.size(); }
    /// How far bytes may be read in the chunk of the record at pos.
    const unsigned char *readableEnd(std::size_t pos) const
    {
        const std::size_t c = refs[pos] >> RecordArena::ChunkBits;
        return chunks[c] + (c + 1 == chunks.size() ? lastChunkUsed : RecordArena::ChunkSize);
    }
    /// The packed values of the record at pos.
    const unsigned char *record(std::size_t pos) const
    {
        const RecordRef ref = refs[pos];
        return chunks[ref >> RecordArena::ChunkBits] + (ref & (RecordArena::ChunkSize - 1));
    }
    /// The bytes of a field of the record at pos ("" for null). Inline: the sorts call it
    /// for every record.
    std::string_view text(std::size_t pos, int field) const
    {
        const unsigned char *p = record(pos);
        for (int i = 0; i < field; ++i)
            RecordArena::readPacked(p);
        return RecordArena::readPacked(p).bytes;
    }
};

/// Names in the order of the user's language, with ICU's collators: stroke count under
/// zh_TW, zh_HK and zh_MO, pinyin under zh_CN and zh_SG (and plain zh), the locale's own
/// collation otherwise, Unicode's root collation under C and POSIX. Safe to use from
/// several threads at once.
class NameCollation
{
  public:
    /// The ICU locale for the language the C library would collate in: the first set of
    /// LC_ALL, LC_COLLATE and LANG ("" for the root collation).
    static std::string localeFor(const char *lcAll, const char *lcCollate, const char *lang);
    /// From this process's environment.
    static std::string localeFromEnvironment();

    explicit NameCollation(const std::string &icuLocale);
    ~NameCollation();
    NameCollation(const NameCollation &) = delete;
    NameCollation &operator=(const NameCollation &) = delete;

    const std::string &locale() const { return m_locale; }
    /// <0, 0 or >0 as a sorts before, with or after b.
    int compare(std::string_view a, std::string_view b) const;
    const UCollator *collator() const { return m_collator; }
    /// Characters that may take part in a contraction after its first character (or in
    /// a rule that looks at the one before): text holding one is collated whole by ICU.
    bool contractionTrail(char32_t cp) const;
    /// False when an option of the locale (French accents, alternate handling, numeric
    /// order) keeps the weights of a character from standing on their own.
    bool plainWeights() const { return m_plainWeights; }

  private:
    std::string m_locale;
    UCollator *m_collator = nullptr;
    std::vector<char32_t> m_trails; // sorted
    bool m_plainWeights = true;
};

/// Numbers in natural order: runs of digits compared by their value (9 before 10), the
/// separators that find leaves out ignored, other characters folded as find folds them.
int compareNatural(std::string_view a, std::string_view b);

/// The positions of the snapshot's records in order: stable (equal values keep the server's
/// order in both directions), empty and null first ascending. Both run on two cores.
/// nullopt when cancel was set meanwhile.
std::optional<std::vector<std::uint32_t>> sortByName(const RowSnapshot &rows, int field,
                                                     const NameCollation &collation,
                                                     SortDirection direction,
                                                     const std::atomic<bool> &cancel);
std::optional<std::vector<std::uint32_t>> sortByNumber(const RowSnapshot &rows, int field,
                                                       SortDirection direction,
                                                       const std::atomic<bool> &cancel);

/// The entries of `within` (positions of the snapshot, kept in their order) whose name or
/// number matches; all of them when within is null (then in server order). Two cores.
std::optional<std::vector<std::uint32_t>> filterRows(const RowSnapshot &rows,
                                                     const FindFoldMatch &match,
                                                     const std::vector<std::uint32_t> *within,
                                                     const std::atomic<bool> &cancel);
