// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

/// One character of text as find compares it: its folded code point (case folded, NFKC,
/// traditional Chinese as simplified) and, for a Chinese character, its hanyu pinyin
/// syllable without tone (up to six letters a-z, five bits each, first letter lowest).
struct FoldedUnit {
    char32_t cp;
    std::uint32_t syllable; // 0: none

    /// Letters of the syllable (0 when none).
    int syllableLength() const;
    /// The i-th letter of the syllable, 'a'..'z'.
    char syllableLetter(int i) const { return static_cast<char>('a' + ((syllable >> (5 * i)) & 31) - 1); }
};

/// The folding behind find: ICU's NFKC case-folding normalizer, and tables of Chinese
/// characters made from ICU's transliterators when the program is built (traditional to
/// simplified, pinyin). What a code point folds to is worked out when it is first seen
/// and kept (at most 0.5 MiB, only for characters met). Safe to use from several threads.
class FindFold
{
  public:
    static FindFold &instance();

    /// Calls out(FoldedUnit) for each unit of the folded text: NFKC with Unicode case
    /// folding of the whole text, then traditional characters as simplified. Whitespace
    /// is left out. Invalid UTF-8 counts as U+FFFD. Returns false when `out` asked to stop.
    template <typename Out> bool fold(std::string_view utf8, Out &&out);

    FindFold(const FindFold &) = delete;
    FindFold &operator=(const FindFold &) = delete;

    /// Packed result for one code point (see FindFold.cpp).
    using Entry = std::uint64_t;
    Entry entry(char32_t cp)
    {
        if (cp < 0x10000) {
            const Entry e = std::atomic_ref(m_bmp[cp]).load(std::memory_order_acquire);
            if (e)
                return e;
        }
        return compute(cp);
    }
    /// The units an entry that folds to several code points stands for.
    template <typename Out> bool forEachExpanded(Entry e, Out &&out) const;
    static bool isExpanded(Entry e) { return (e >> 62) & 1; }
    static bool isComposing(Entry e) { return (e >> 61) & 1; }
    static bool isIgnored(Entry e) { return (e >> 60) & 1; }
    static FoldedUnit unitOf(Entry e)
    {
        return FoldedUnit{static_cast<char32_t>(e & 0x1FFFFF),
                          static_cast<std::uint32_t>((e >> 21) & 0x3FFFFFFF)};
    }

    /// Whole-text fold for text holding composing characters (combining marks and the
    /// like), which change the code points around them.
    std::u32string normalize(std::string_view utf8) const;

  private:
    FindFold();
    ~FindFold();
    Entry compute(char32_t cp);
    struct Impl;
    Impl *m_impl;
    std::uint64_t *m_bmp;         // one entry per code point below U+10000; 0: not yet
    const std::uint64_t *m_pool; // expanded units, packed as entries
};

/// Decodes one code point of UTF-8 at text[i], advancing i; invalid bytes give U+FFFD.
char32_t decodeUtf8(std::string_view text, std::size_t &i);

/// decodeUtf8 with ASCII, the common case on every hot loop, decoded inline.
inline char32_t nextCodePoint(std::string_view text, std::size_t &i)
{
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    return decodeUtf8(text, i);
}

template <typename Out> bool FindFold::forEachExpanded(Entry e, Out &&out) const
{
    const std::uint64_t *p = m_pool + (e & 0xFFFF);
    for (std::uint64_t n = (e >> 16) & 31; n; --n, ++p)
        if (!(out(unitOf(*p)) != false))
            return false;
    return true;
}

template <typename Out> bool FindFold::fold(std::string_view utf8, Out &&out)
{
    // Text whose characters each fold on their own is folded by table; a composing mark
    // anywhere sends the whole text through the normalizer first.
    std::size_t i = 0;
    bool composing = false;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (isComposing(entry(decodeUtf8(utf8, i)))) {
            composing = true;
            break;
        }
    }
    auto emit = [&](char32_t cp) {
        if (cp < 0x80) {
            if (cp == ' ' || (cp >= '\t' && cp <= '\r'))
                return true;
            const char32_t lower = cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
            return out(FoldedUnit{lower, 0}) != false;
        }
        const Entry e = entry(cp);
        if (isIgnored(e))
            return true;
        if (!isExpanded(e))
            return out(unitOf(e)) != false;
        return forEachExpanded(e, out);
    };
    if (composing) {
        for (char32_t cp : normalize(utf8))
            if (!emit(cp))
                return false;
        return true;
    }
    i = 0;
    while (i < utf8.size()) {
        if (!emit(nextCodePoint(utf8, i)))
            return false;
    }
    return true;
}
