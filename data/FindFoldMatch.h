// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

/// A search text, folded once, and the test of a record's name and number against it.
///
/// Both sides are folded the same way (FindFold: NFKC, case, traditional as simplified,
/// whitespace left out). A name matches when the search text is found in it, where a
/// Chinese character of the name is matched either by that character or by any non-empty
/// prefix of its pinyin syllable, so `cml`, `chenmei` and `陈` all find 陳美玲; a
/// Chinese character typed in the search text matches only itself. A number matches when
/// the search text is found in it with the separators ` -.()` left out of both. Safe to
/// use from several threads at once.
class FindFoldMatch
{
  public:
    explicit FindFoldMatch(std::string_view searchText);

    /// True when the text folds to nothing to look for (empty, only whitespace).
    bool empty() const { return m_name.empty() && m_number.empty(); }
    bool matchesName(std::string_view name) const
    {
        // Runs for every row: one pass tells whether the name is plain ASCII and whether
        // the first character sought occurs in it at all; most rows end there.
        bool nonAscii = false;
        const bool first = scan(name, m_nameFirstLower, m_nameFirstUpper, nonAscii);
        if (nonAscii)
            return (first || mayStartIn(name)) && matchesFolded(name);
        return first && m_nameIsAscii && findAscii(name, m_nameAscii, false);
    }
    bool matchesNumber(std::string_view number) const
    {
        bool nonAscii = false;
        const bool first = scan(number, m_numberFirst, m_numberFirst, nonAscii);
        if (nonAscii)
            return matchesFoldedNumber(number);
        return first && m_numberIsAscii && findAscii(number, m_numberAscii, true);
    }
    bool matches(std::string_view name, std::string_view number) const
    {
        return matchesName(name) || matchesNumber(number);
    }

  private:
    bool matchesFolded(std::string_view name) const;
    /// False only when no character of the name can begin a match: none folds to the
    /// first character sought, nor has a syllable beginning with it.
    bool mayStartIn(std::string_view name) const;
    bool matchesFoldedNumber(std::string_view number) const;
    /// Whether needle is in hay (both ASCII), folding case and leaving out blanks (and
    /// for a number the separators).
    static bool findAscii(std::string_view hay, std::string_view needle, bool number);

    /// Whether the byte a or b occurs in text (a word at a time); sets nonAscii when a
    /// byte of 0x80 or more does. Reads only inside text.
    static bool scan(std::string_view text, std::uint64_t a, std::uint64_t b, bool &nonAscii)
    {
        constexpr std::uint64_t Ones = 0x0101010101010101ull;
        constexpr std::uint64_t Highs = 0x8080808080808080ull;
        auto zeroByte = [](std::uint64_t v) { return (v - Ones) & ~v & Highs; };
        const auto *p = reinterpret_cast<const unsigned char *>(text.data());
        const std::size_t n = text.size();
        std::uint64_t high = 0, hit = 0;
        auto word = [&](std::uint64_t w) {
            high |= w;
            hit |= zeroByte(w ^ a) | zeroByte(w ^ b);
        };
        if (n >= 8) {
            // Overlapping words: the last one ends at the end of the text.
            for (std::size_t i = 0; i + 8 < n; i += 8)
                word(load<std::uint64_t>(p + i));
            word(load<std::uint64_t>(p + n - 8));
        } else if (n >= 4) {
            const std::uint64_t lo = load<std::uint32_t>(p);
            const std::uint64_t hi = load<std::uint32_t>(p + n - 4);
            // Both halves filled with real bytes only.
            word(lo | (lo << 32));
            word(hi | (hi << 32));
        } else {
            for (std::size_t i = 0; i < n; ++i)
                word(p[i] * Ones);
        }
        nonAscii = (high & Highs) != 0;
        return hit != 0;
    }
    template <typename T> static std::uint64_t load(const unsigned char *p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    // The first folded byte sought, in every byte of a word (lower and upper case for a
    // letter); a value that never occurs when there is none.
    std::uint64_t m_nameFirstLower = 0, m_nameFirstUpper = 0, m_numberFirst = 0;
    std::u32string m_name;   // folded search text
    std::string m_nameAscii; // the same as bytes, when all of it is ASCII
    bool m_nameIsAscii = false;
    std::u32string m_number; // folded, without separators
    std::string m_numberAscii;
    bool m_numberIsAscii = false;
};
