// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/FindFoldMatch.h"

#include "data/FindFold.h"

#include <algorithm>
#include <cstdint>

namespace
{

bool isNumberSeparator(char32_t c)
{
    return c == '-' || c == '.' || c == '(' || c == ')' || c == ' ';
}

/// Byte classes for the ASCII fast path: lower case, and what a field leaves out.
struct AsciiTables {
    char lower[256];
    bool blank[256];
    bool separator[256];
    constexpr AsciiTables() : lower(), blank(), separator()
    {
        for (int c = 0; c < 256; ++c) {
            lower[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            blank[c] = c == ' ' || (c >= '\t' && c <= '\r');
            separator[c] = blank[c] || c == '-' || c == '.' || c == '(' || c == ')';
        }
    }
};
constexpr AsciiTables Ascii;

} // namespace

bool FindFoldMatch::findAscii(std::string_view hay, std::string_view needle, bool number)
{
    const bool(&skip)[256] = number ? Ascii.separator : Ascii.blank;
    const std::size_t n = hay.size();
    const std::size_t m = needle.size();
    if (n < m)
        return false;
    const char first = needle[0];
    for (std::size_t i = 0; i + m <= n; ++i) {
        if (Ascii.lower[static_cast<unsigned char>(hay[i])] != first)
            continue;
        std::size_t j = 1;
        for (std::size_t k = i + 1; j < m; ++k) {
            if (k >= n)
                return false; // a later start has even less left
            const auto c = static_cast<unsigned char>(hay[k]);
            if (skip[c])
                continue;
            if (Ascii.lower[c] != needle[j])
                break;
            ++j;
        }
        if (j == m)
            return true;
    }
    return false;
}

namespace
{

/// Small buffer on the stack for the common short value, on the heap for a long one.
template <typename T, std::size_t N> class ShortBuffer
{
  public:
    void push(T v)
    {
        if (m_size < N)
            m_small[m_size] = v;
        else {
            if (m_size == N)
                m_large.assign(m_small, m_small + N);
            m_large.push_back(v);
        }
        ++m_size;
    }
    const T *data() const { return m_size <= N ? m_small : m_large.data(); }
    std::size_t size() const { return m_size; }

  private:
    T m_small[N];
    std::vector<T> m_large;
    std::size_t m_size = 0;
};

/// The longest prefix of syllable that text starts with (letters a-z only).
int commonPrefix(const FoldedUnit &unit, const char32_t *text, std::size_t length)
{
    const int letters = unit.syllableLength();
    int k = 0;
    while (k < letters && static_cast<std::size_t>(k) < length &&
           text[k] == static_cast<char32_t>(unit.syllableLetter(k)))
        ++k;
    return k;
}

/// Search positions reached so far, as bits; queries of up to 63 units, the usual case.
struct SmallPositions {
    std::uint64_t bits = 0;
    explicit SmallPositions(std::size_t) {}
    void clear() { bits = 0; }
    void set(std::size_t i) { bits |= std::uint64_t{1} << i; }
    bool test(std::size_t i) const { return (bits >> i) & 1; }
    bool any() const { return bits != 0; }
    template <typename F> void forEach(F &&f) const
    {
        for (std::uint64_t b = bits; b; b &= b - 1)
            f(static_cast<std::size_t>(__builtin_ctzll(b)));
    }
};

/// The same for longer queries.
struct LargePositions {
    std::vector<char> bits;
    explicit LargePositions(std::size_t n) : bits(n + 1, 0) {}
    void clear() { std::fill(bits.begin(), bits.end(), 0); }
    void set(std::size_t i) { bits[i] = 1; }
    bool test(std::size_t i) const { return bits[i] != 0; }
    bool any() const { return std::find(bits.begin(), bits.end(), 1) != bits.end(); }
    template <typename F> void forEach(F &&f) const
    {
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i])
                f(i);
    }
};

/// Whether the search text q is found in the units of a name, starting at any unit. A
/// unit consumes the next search character when they are equal, or, for a Chinese
/// character, any non-empty prefix of its syllable that the search text continues with.
template <typename Positions>
bool findUnits(const std::u32string &q, const FoldedUnit *units, std::size_t count)
{
    const std::size_t n = q.size();
    Positions state(n), next(n);
    for (std::size_t u = 0; u < count; ++u) {
        state.set(0);
        next.clear();
        const FoldedUnit &unit = units[u];
        bool done = false;
        state.forEach([&](std::size_t i) {
            if (q[i] == unit.cp) {
                next.set(i + 1);
            }
            if (unit.syllable && q[i] >= 'a' && q[i] <= 'z') {
                const int k = commonPrefix(unit, q.data() + i, n - i);
                for (int j = 1; j <= k; ++j)
                    next.set(i + static_cast<std::size_t>(j));
            }
        });
        done = next.test(n);
        if (done)
            return true;
        std::swap(state, next);
    }
    return false;
}

} // namespace

FindFoldMatch::FindFoldMatch(std::string_view searchText)
{
    FindFold &fold = FindFold::instance();
    fold.fold(searchText, [&](const FoldedUnit &u) {
        m_name.push_back(u.cp);
        if (!isNumberSeparator(u.cp))
            m_number.push_back(u.cp);
        return true;
    });
    auto ascii = [](const std::u32string &units, std::string &bytes) {
        for (char32_t c : units) {
            if (c >= 0x80)
                return false;
            bytes.push_back(static_cast<char>(c));
        }
        return true;
    };
    m_nameIsAscii = ascii(m_name, m_nameAscii);
    m_numberIsAscii = ascii(m_number, m_numberAscii);
    // 0x80 in every byte never matches a byte of an ASCII text: no first byte to find.
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    m_nameFirstLower = m_nameFirstUpper = m_numberFirst = 0x80 * Ones;
    if (m_nameIsAscii && !m_nameAscii.empty()) {
        const auto c = static_cast<unsigned char>(m_nameAscii[0]);
        m_nameFirstLower = c * Ones;
        m_nameFirstUpper = (c >= 'a' && c <= 'z' ? c - 32 : c) * Ones;
    }
    if (m_numberIsAscii && !m_numberAscii.empty())
        m_numberFirst = static_cast<unsigned char>(m_numberAscii[0]) * Ones;
}

bool FindFoldMatch::mayStartIn(std::string_view name) const
{
    if (m_name.empty())
        return false;
    const char32_t first = m_name[0];
    FindFold &fold = FindFold::instance();
    auto starts = [&](const FoldedUnit &u) {
        return u.cp == first || (u.syllable && static_cast<char32_t>(u.syllableLetter(0)) == first);
    };
    std::size_t i = 0;
    while (i < name.size()) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x80) {
            ++i;
            if (static_cast<char32_t>(b >= 'A' && b <= 'Z' ? b + 32 : b) == first)
                return true;
            continue;
        }
        const FindFold::Entry e = fold.entry(decodeUtf8(name, i));
        // A composing mark changes its neighbours: only the whole fold can tell.
        if (FindFold::isComposing(e))
            return true;
        if (FindFold::isIgnored(e))
            continue;
        if (FindFold::isExpanded(e)) {
            bool any = false;
            fold.forEachExpanded(e, [&](const FoldedUnit &u) {
                any = any || starts(u);
                return !any;
            });
            if (any)
                return true;
        } else if (starts(FindFold::unitOf(e))) {
            return true;
        }
    }
    return false;
}

bool FindFoldMatch::matchesFolded(std::string_view name) const
{
    if (m_name.empty())
        return false;
    ShortBuffer<FoldedUnit, 48> units;
    FindFold::instance().fold(name, [&](const FoldedUnit &u) {
        units.push(u);
        return true;
    });
    if (m_name.size() < 64)
        return findUnits<SmallPositions>(m_name, units.data(), units.size());
    return findUnits<LargePositions>(m_name, units.data(), units.size());
}

bool FindFoldMatch::matchesFoldedNumber(std::string_view number) const
{
    if (m_number.empty())
        return false;
    ShortBuffer<char32_t, 64> folded;
    FindFold::instance().fold(number, [&](const FoldedUnit &u) {
        if (!isNumberSeparator(u.cp))
            folded.push(u.cp);
        return true;
    });
    return std::u32string_view(folded.data(), folded.size()).find(m_number) !=
           std::u32string_view::npos;
}
