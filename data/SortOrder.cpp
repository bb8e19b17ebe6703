// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/SortOrder.h"

#include "data/FindFold.h"
#include "data/FindFoldMatch.h"
#include "data/Scratch.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace
{

constexpr std::size_t TwoCoresFrom = 1 << 14;

/// Where onTwoCores splits n: the first part's end.
std::size_t firstPartEnd(std::size_t n)
{
    return n < TwoCoresFrom ? n : n / 2;
}

void onTwoCores(std::size_t n, const std::function<void(int, std::size_t, std::size_t)> &f)
{
    if (n < TwoCoresFrom) {
        f(0, 0, n);
        return;
    }
    const std::size_t mid = firstPartEnd(n);
    std::thread other;
    try {
        other = std::thread([&] { f(1, mid, n); });
    } catch (const std::system_error &) {
        f(0, 0, n); // no thread to be had: one core does it all
        return;
    }
    f(0, 0, mid);
    other.join();
}

/// Runs work on this thread and, for n items worth it, on a second one at once: work
/// takes its share itself (from a counter both read).
void bothCores(std::size_t n, const std::function<void()> &work)
{
    std::thread other;
    if (n >= TwoCoresFrom) {
        try {
            other = std::thread(work);
        } catch (const std::system_error &) {
            // one core does it all
        }
    }
    work();
    if (other.joinable())
        other.join();
}

/// Sorts v with less on two cores: each half on its own, then one merge.
template <typename T, typename Less> void sortOnTwoCores(std::vector<T> &v, Less less)
{
    if (v.size() < TwoCoresFrom) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::thread other;
    try {
        other = std::thread([&] { std::sort(mid, v.end(), less); });
    } catch (const std::system_error &) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    std::sort(v.begin(), mid, less);
    other.join();
    std::vector<T> merged(v.size());
    std::merge(v.begin(), mid, mid, v.end(), merged.begin(), less);
    v.swap(merged);
}

/// Turns an ascending order into the descending one: runs of equal values (same[i]: the
/// entry i equals the one before) keep their server order.
void reverseRuns(std::vector<std::uint32_t> &order, const std::vector<std::uint8_t> &same)
{
    std::vector<std::uint32_t> out;
    out.reserve(order.size());
    std::size_t end = order.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && same[begin])
            --begin;
        out.insert(out.end(), order.begin() + static_cast<std::ptrdiff_t>(begin),
                   order.begin() + static_cast<std::ptrdiff_t>(end));
        end = begin;
    }
    order.swap(out);
}

bool stopped(const std::atomic<bool> &cancel)
{
    return cancel.load(std::memory_order_relaxed);
}

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode e = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &e);
    out.resize(U_SUCCESS(e) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::string sortKey(const UCollator *collator, std::string_view utf8)
{
    const std::u16string text = toUtf16(utf8);
    std::string key(64, '\0');
    for (;;) {
        const int32_t n = ucol_getSortKey(collator, reinterpret_cast<const UChar *>(text.data()),
                                          static_cast<int32_t>(text.size()),
                                          reinterpret_cast<uint8_t *>(key.data()),
                                          static_cast<int32_t>(key.size()));
        if (n <= static_cast<int32_t>(key.size())) {
            key.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            return key;
        }
        key.resize(static_cast<std::size_t>(n));
    }
}

/// How a name's primary ranks are packed into an item's key: `bits` to a rank (enough for
/// the ranks present), as many to a word as fit, the first rank highest, so that keys
/// compare as their ranks do. Rank 0 ends a name.
struct RankPacking {
    int bits = 16;
    int perWord = 4;
    int held = 12; // ranks the key holds
    std::uint64_t mask = 0xFFFF;

    RankPacking(std::size_t rankCount, int words)
        : bits(std::max(1, static_cast<int>(std::bit_width(rankCount)))), perWord(64 / bits),
          held(words * perWord), mask((std::uint64_t{1} << bits) - 1)
    {
        // Looked up, not divided: this runs for every rank of every name.
        for (int k = 0; k < held; ++k)
            m_slots[static_cast<std::size_t>(k)] = {
                static_cast<std::uint8_t>(k / perWord),
                static_cast<std::uint8_t>(64 - bits * (k % perWord + 1))};
    }
    std::size_t rankAt(const std::uint64_t *key, int k) const
    {
        const Slot slot = m_slots[static_cast<std::size_t>(k)];
        return static_cast<std::size_t>((key[slot.word] >> slot.shift) & mask);
    }
    void put(std::uint64_t *key, int k, std::uint64_t rank) const
    {
        const Slot slot = m_slots[static_cast<std::size_t>(k)];
        key[slot.word] |= rank << slot.shift;
    }

  private:
    struct Slot {
        std::uint8_t word, shift;
    };
    std::array<Slot, 64> m_slots{};
};

constexpr std::uint32_t WholeMark = 0xFFFFFFFF; // in an item's ranks: collated whole by ICU

/// Sorts items into buckets by their first ranks (the first two when there are few ranks,
/// so that the buckets are small), then each bucket with less, the buckets shared between
/// two cores: small sorts that stay in the cache.
template <typename Item, typename Less>
void sortByFirstRanks(Scratch<Item> &items, std::size_t rankCount, const RankPacking &packing,
                      Less less)
{
    const std::size_t radix = rankCount + 1; // ranks count from 1; 0 ends a name
    const bool two = radix * radix <= (std::size_t{1} << 20);
    const std::size_t Buckets = two ? radix * radix : radix;
    auto bucketOf = [&](const Item &it) -> std::size_t {
        const std::size_t first = packing.rankAt(it.key, 0);
        return two ? first * radix + packing.rankAt(it.key, 1) : first;
    };
    // Counted and put in place by both cores, each for its half: the second half's items
    // of a bucket go after the first half's.
    std::array<std::vector<std::uint32_t>, 2> counts;
    onTwoCores(items.size(), [&](int part, std::size_t begin, std::size_t end) {
        auto &c = counts[static_cast<std::size_t>(part)];
        c.assign(Buckets, 0);
        for (std::size_t i = begin; i < end; ++i)
            if (items[i].ranks != WholeMark)
                ++c[bucketOf(items[i])];
    });
    std::vector<std::uint32_t> start(Buckets + 1, 0);
    std::array<std::vector<std::uint32_t>, 2> next;
    next[0].resize(Buckets);
    if (!counts[1].empty())
        next[1].resize(Buckets);
    for (std::size_t b = 0; b < Buckets; ++b) {
        next[0][b] = start[b];
        const std::uint32_t first = counts[0][b];
        if (!counts[1].empty())
            next[1][b] = start[b] + first;
        start[b + 1] = start[b] + first + (counts[1].empty() ? 0 : counts[1][b]);
    }
    counts = {};
    Scratch<Item> sorted(start[Buckets]);
    onTwoCores(items.size(), [&](int part, std::size_t begin, std::size_t end) {
        auto &at = next[static_cast<std::size_t>(part)];
        for (std::size_t i = begin; i < end; ++i)
            if (items[i].ranks != WholeMark)
                sorted[at[bucketOf(items[i])]++] = items[i];
    });
    items.release();
    // Each core takes the next bucket while the other works on its own. A large bucket is
    // put in smaller ones by the next rank, as the buckets were, and so on down the ranks
    // the items hold: the order is the same (less orders by the ranks first), the sorts at
    // the end much shorter, for names that share a long beginning too.
    const int ranksHeld = packing.held;
    auto rankAt = [&](const Item &it, int k) { return packing.rankAt(it.key, k); };
    struct Range {
        Item *first;
        std::size_t size;
        int rank; // the rank that tells its items apart next
    };
    std::atomic<std::size_t> nextBucket{0};
    // Every pass keeps the items of a rank in the order they came in, which is the
    // server's: names found equal need no sort after it.
    auto work = [&] {
        std::vector<std::uint32_t> subStart, head;
        std::vector<Range> ranges;
        Scratch<Item> spare; // a range's items on their way to their place
        for (std::size_t b; (b = nextBucket.fetch_add(1)) < Buckets;) {
            ranges.push_back(Range{sorted.data() + start[b], start[b + 1] - start[b], two ? 2 : 1});
            while (!ranges.empty()) {
                const Range range = ranges.back();
                ranges.pop_back();
                Item *const first = range.first;
                const std::size_t size = range.size;
                if (size <= 1)
                    continue;
                if (size < 64 || range.rank >= ranksHeld || radix > 8 * size) {
                    std::sort(first, first + size, less);
                    continue;
                }
                const int k = range.rank;
                subStart.assign(radix + 1, 0);
                for (std::size_t i = 0; i < size; ++i)
                    ++subStart[rankAt(first[i], k) + 1];
                if (std::find(subStart.begin(), subStart.end(), size) != subStart.end()) {
                    // One rank for all: nothing to move. Names that ended (rank 0) are
                    // equal, in server order already.
                    if (subStart[1] != size)
                        ranges.push_back(Range{first, size, k + 1});
                    continue;
                }
                for (std::size_t r = 1; r <= radix; ++r)
                    subStart[r] += subStart[r - 1];
                if (spare.size() < size)
                    spare = Scratch<Item>(std::max(size, 2 * spare.size()));
                head.assign(subStart.begin(), subStart.end() - 1);
                for (std::size_t i = 0; i < size; ++i)
                    spare[head[rankAt(first[i], k)]++] = first[i];
                std::copy(spare.data(), spare.data() + size, first);
                // subStart[r + 1] is where rank r's items end; rank 0's ended, equal.
                for (std::size_t r = 1; r < radix; ++r) {
                    const std::size_t from = subStart[r], to = subStart[r + 1];
                    if (to - from > 1)
                        ranges.push_back(Range{first + from, to - from, k + 1});
                }
            }
        }
    };
    bothCores(sorted.size(), work);
    items = std::move(sorted);
}

// ---- names ----
//
// ICU makes a sort key in about half a microsecond, too slow for millions of names. Most
// characters stand on their own, though: their collation elements are the same wherever
// they stand. For those, the primary weights are looked up once per character and ranked,
// and a name's first ranks (twelve at least) make a key that sorts as ICU's primary level
// does. Names equal at that level (letter case, accents) are ordered by letter case when
// they are plain ASCII, else by ICU's full key, worked out only for the distinct spellings
// involved; names holding a character that depends on its neighbours are collated whole by
// ICU and merged in.

/// What a character contributes to the primary level: its primary weights as ranks.
struct CharWeights {
    enum : std::uint16_t { Unknown = 0xFFFF };
    std::uint16_t count = Unknown; // 0: ignorable at the primary level
    std::uint16_t first = 0;       // the only rank, or the index of the first in the pool
    /// With one rank: which of the characters of that rank it is (they differ in case or
    /// accents), so that rank and variant name the character; NoVariant otherwise.
    std::uint8_t variant = NoVariant;
    static constexpr std::uint8_t NoVariant = 0xFF;
};

class PrimaryTable
{
  public:
    /// Builds the table for the characters present; false when the ranks do not fit.
    bool build(const NameCollation &collation, const std::vector<char32_t> &present)
    {
        UErrorCode e = U_ZERO_ERROR;
        std::vector<std::vector<std::uint32_t>> weights(present.size());
        std::vector<bool> safe(present.size(), false);
        std::vector<std::uint32_t> all;
        UCollationElements *it = ucol_openElements(collation.collator(), nullptr, 0, &e);
        if (U_FAILURE(e))
            return false;
        std::unique_ptr<UCollationElements, void (*)(UCollationElements *)> closer(
            it, ucol_closeElements);
        for (std::size_t i = 0; i < present.size(); ++i) {
            const char32_t cp = present[i];
            if (!standsAlone(collation, cp))
                continue;
            UChar text[2];
            int32_t length = 0;
            U16_APPEND_UNSAFE(text, length, static_cast<UChar32>(cp));
            e = U_ZERO_ERROR;
            ucol_setText(it, text, length, &e);
            if (U_FAILURE(e))
                continue;
            for (;;) {
                const int32_t ce = ucol_next(it, &e);
                if (ce == UCOL_NULLORDER || U_FAILURE(e))
                    break;
                const auto c = static_cast<std::uint32_t>(ce);
                // A long primary comes as two elements, the second marked as continuing.
                if ((c & 0xC0) == 0xC0) {
                    if (!weights[i].empty())
                        weights[i].back() |= c >> 16;
                } else if (c >> 16) {
                    weights[i].push_back(c & 0xFFFF0000u);
                }
                // An element without a primary weight (a voicing mark's, a case's) counts
                // only after the primary level, where ICU's full key decides.
            }
            if (U_FAILURE(e))
                continue;
            safe[i] = true;
        }
        // Script reordering (Han first under zh, kana under ja) changes the lead byte of
        // a primary when it is compared; the element iterator gives it unchanged. A
        // character's primary sort key starts with the lead byte as compared.
        if (!reorderLeads(collation, present, weights, safe))
            return false;
        for (std::size_t i = 0; i < present.size(); ++i)
            if (safe[i])
                all.insert(all.end(), weights[i].begin(), weights[i].end());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        if (all.size() >= 0xFFFF)
            return false;
        m_rankCount = all.size();
        auto rankOf = [&](std::uint32_t w) {
            return static_cast<std::uint16_t>(std::lower_bound(all.begin(), all.end(), w) -
                                              all.begin() + 1);
        };
        std::vector<std::uint8_t> variants(all.size() + 1, 0);
        for (std::size_t i = 0; i < present.size(); ++i) {
            if (!safe[i])
                continue;
            CharWeights cw;
            cw.count = static_cast<std::uint16_t>(weights[i].size());
            if (cw.count == 1) {
                cw.first = rankOf(weights[i][0]);
                std::uint8_t &used = variants[cw.first];
                if (used < 31)
                    cw.variant = used++;
            } else if (cw.count > 1) {
                cw.first = static_cast<std::uint16_t>(m_pool.size());
                for (std::uint32_t w : weights[i])
                    m_pool.push_back(rankOf(w));
                if (m_pool.size() >= 0xFFFF)
                    return false;
            }
            put(present[i], cw);
        }
        findAsciiCase(collation);
        return true;
    }

    CharWeights get(char32_t cp) const
    {
        if (cp < 0x80)
            return m_ascii[cp];
        if (cp < 0x10000)
            return m_bmp[cp];
        auto found = m_other.find(cp);
        return found == m_other.end() ? CharWeights{} : found->second;
    }
    const std::uint16_t *pool() const { return m_pool.data(); }
    /// Distinct primary weights: ranks run from 1 to this.
    std::size_t rankCount() const { return m_rankCount; }

    /// How names of plain ASCII characters equal at the primary level compare: by the
    /// case of the first letter where they differ (the tertiary level), the lower or the
    /// upper first, or not at all. Unknown: ICU decides.
    enum class CaseOrder { Unknown, LowerFirst, UpperFirst, Ignored };
    CaseOrder caseOrder() const { return m_caseOrder; }
    /// An ASCII character that its rank and letter case name: the only one of its rank
    /// among the characters present, or a letter beside its other case.
    bool asciiPlain(char32_t cp) const { return cp < 0x80 && m_asciiPlain[cp]; }
    /// For a plain ASCII character of a name spelt by letter case: AsciiFastRank, its rank
    /// in the low 16 bits and AsciiFastUpper for an upper-case letter; 0 for any other.
    static constexpr std::uint32_t AsciiFastRank = 1u << 31, AsciiFastUpper = 1u << 16;
    std::uint32_t asciiFast(unsigned char c) const { return c < 0x80 ? m_asciiFast[c] : 0; }

  private:
    static bool reorderLeads(const NameCollation &collation, const std::vector<char32_t> &present,
                             std::vector<std::vector<std::uint32_t>> &weights,
                             std::vector<bool> &safe)
    {
        UErrorCode e = U_ZERO_ERROR;
        std::unique_ptr<UCollator, void (*)(UCollator *)> primary(
            ucol_clone(collation.collator(), &e), ucol_close);
        if (U_FAILURE(e))
            return false;
        ucol_setStrength(primary.get(), UCOL_PRIMARY);
        std::array<int, 256> lead;
        lead.fill(-1);
        for (std::size_t i = 0; i < present.size(); ++i) {
            if (!safe[i] || weights[i].empty())
                continue;
            UChar text[2];
            int32_t length = 0;
            U16_APPEND_UNSAFE(text, length, static_cast<UChar32>(present[i]));
            uint8_t key[64];
            const int32_t n = ucol_getSortKey(primary.get(), text, length, key, sizeof key);
            if (n < 2 || n > static_cast<int32_t>(sizeof key))
                return false;
            int &mapped = lead[weights[i][0] >> 24];
            if (mapped >= 0 && mapped != key[0])
                return false; // not a plain permutation of lead bytes: keep to ICU
            mapped = key[0];
        }
        for (std::size_t i = 0; i < present.size(); ++i) {
            if (!safe[i])
                continue;
            for (std::uint32_t &w : weights[i]) {
                const int mapped = lead[w >> 24];
                if (mapped < 0) {
                    safe[i] = false; // no character tells where this lead byte goes
                    break;
                }
                w = (static_cast<std::uint32_t>(mapped) << 24) | (w & 0xFFFFFF);
            }
        }
        return true;
    }

    static bool standsAlone(const NameCollation &collation, char32_t cp)
    {
        // Marks reorder and combine with what precedes them; noncharacters and the
        // replacement for broken bytes start ICU's own special rules.
        if (u_getCombiningClass(static_cast<UChar32>(cp)) != 0)
            return false;
        if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE || cp == 0xFFFD)
            return false;
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return false;
        return !collation.contractionTrail(cp);
    }
    void put(char32_t cp, CharWeights cw)
    {
        if (cp < 0x80)
            m_ascii[cp] = cw;
        if (cp < 0x10000) {
            m_bmp[cp] = cw;
        } else {
            m_other[cp] = cw;
        }
    }

    void findAsciiCase(const NameCollation &collation)
    {
        for (char32_t cp = 0; cp < 0x80; ++cp) {
            const CharWeights cw = m_ascii[cp];
            bool plain = cw.count == 1;
            for (char32_t other = 0; other < 0x80 && plain; ++other) {
                const bool otherCase = std::isalpha(static_cast<int>(cp)) && (other ^ 0x20) == cp;
                if (other != cp && !otherCase && m_ascii[other].count == 1 &&
                    m_ascii[other].first == cw.first)
                    plain = false;
            }
            m_asciiPlain[cp] = plain;
        }
        // ICU's own answer, and one case that the rule must get right as well.
        const int single = collation.compare("a", "A"), crossed = collation.compare("aB", "Ab");
        if (single < 0 && crossed < 0)
            m_caseOrder = CaseOrder::LowerFirst;
        else if (single > 0 && crossed > 0)
            m_caseOrder = CaseOrder::UpperFirst;
        else if (single == 0 && crossed == 0)
            m_caseOrder = CaseOrder::Ignored;
        else
            m_caseOrder = CaseOrder::Unknown;
        // For names of plain ASCII alone, spelt by letter case: a character's rank and
        // whether it is upper case, in one word.
        for (char32_t cp = 0; cp < 0x80; ++cp)
            m_asciiFast[cp] = m_caseOrder != CaseOrder::Unknown && m_asciiPlain[cp]
                                  ? AsciiFastRank | m_ascii[cp].first |
                                        (cp >= 'A' && cp <= 'Z' ? AsciiFastUpper : 0)
                                  : 0;
    }

    std::array<CharWeights, 0x80> m_ascii{};
    std::array<bool, 0x80> m_asciiPlain{};
    std::array<std::uint32_t, 0x80> m_asciiFast{};
    CaseOrder m_caseOrder = CaseOrder::Unknown;
    std::vector<CharWeights> m_bmp = std::vector<CharWeights>(0x10000);
    std::unordered_map<char32_t, CharWeights> m_other;
    std::vector<std::uint16_t> m_pool;
    std::size_t m_rankCount = 0;
};

/// Calls out(rank) for each primary rank of a name; false when a character does not
/// stand alone. spelling, when given, gets what names the characters with the ranks: for a
/// name of plain ASCII, AsciiSpelt and a bit for each upper-case letter, the first
/// character's highest (so that they compare as the tertiary level does); otherwise the
/// variants of the characters, five bits each; NoSpelling when neither names them.
constexpr std::uint64_t NoSpelling = ~std::uint64_t{0};
constexpr std::uint64_t AsciiSpelt = std::uint64_t{1} << 62;
constexpr int AsciiSpeltChars = 60;
bool isAsciiSpelt(std::uint64_t spelling)
{
    return (spelling >> 62) == 1;
}
template <typename Out>
bool forEachRank(const PrimaryTable &table, std::string_view name, Out &&out,
                 std::uint64_t *spelling = nullptr)
{
    int chars = 0;
    std::uint64_t spelt = 0, upper = 0;
    bool spells = spelling != nullptr;
    bool ascii = spells && table.caseOrder() != PrimaryTable::CaseOrder::Unknown;
    const std::uint16_t *pool = table.pool();
    for (std::size_t i = 0; i < name.size();) {
        const char32_t cp = nextCodePoint(name, i);
        const CharWeights cw = table.get(cp);
        if (cw.count == CharWeights::Unknown)
            return false;
        if (ascii) {
            if (table.asciiPlain(cp) && chars < AsciiSpeltChars) {
                if (cp >= 'A' && cp <= 'Z')
                    upper |= std::uint64_t{1} << (AsciiSpeltChars - 1 - chars);
            } else {
                ascii = false;
            }
        }
        if (spells) {
            if (cw.variant == CharWeights::NoVariant || chars >= 12)
                spells = false;
            else
                spelt |= std::uint64_t{cw.variant} << (5 * chars);
        }
        ++chars;
        if (cw.count == 1) {
            out(cw.first);
        } else {
            for (std::uint16_t k = 0; k < cw.count; ++k)
                out(pool[cw.first + k]);
        }
    }
    if (spelling)
        *spelling = ascii ? AsciiSpelt | upper : spells ? spelt : NoSpelling;
    return true;
}

/// A name to sort: its first ranks and, for ties at the primary level, its spelling (the
/// variants of its characters), beside it rather than in an array of their own: the ties
/// are told apart in sorted order, where a lookup by position would miss the cache.
template <int Words> struct NameItem {
    std::uint64_t key[Words];
    std::uint64_t spelling;
    std::uint32_t pos;
    std::uint32_t ranks; // how many the name has
};

template <int Words> bool sameKey(const NameItem<Words> &a, const NameItem<Words> &b)
{
    for (int w = 0; w < Words; ++w)
        if (a.key[w] != b.key[w])
            return false;
    return a.ranks == b.ranks;
}

} // namespace

// ---- collation ----

std::string NameCollation::localeFor(const char *lcAll, const char *lcCollate, const char *lang)
{
    std::string name;
    for (const char *v : {lcAll, lcCollate, lang}) {
        if (v && *v) {
            name = v;
            break;
        }
    }
    // language[_TERRITORY][.codeset][@modifier]
    std::string modifier;
    if (auto at = name.find('@'); at != std::string::npos) {
        modifier = name.substr(at + 1);
        name.erase(at);
    }
    if (auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    if (name.empty() || name == "C" || name == "POSIX")
        return "";
    const std::string language = name.substr(0, name.find('_'));
    if (language == "zh") {
        const std::string territory = name.size() > 3 ? name.substr(3) : std::string();
        const bool traditional = territory == "TW" || territory == "HK" || territory == "MO" ||
                                 territory.rfind("Hant", 0) == 0;
        return traditional ? "zh@collation=stroke" : "zh@collation=pinyin";
    }
    (void)modifier; // glibc's modifiers (euro, latin...) are no collation of ICU's
    return name;
}

std::string NameCollation::localeFromEnvironment()
{
    return localeFor(std::getenv("LC_ALL"), std::getenv("LC_COLLATE"), std::getenv("LANG"));
}

NameCollation::NameCollation(const std::string &icuLocale) : m_locale(icuLocale)
{
    UErrorCode e = U_ZERO_ERROR;
    m_collator = ucol_open(icuLocale.c_str(), &e);
    if (U_FAILURE(e) || !m_collator) {
        e = U_ZERO_ERROR;
        m_collator = ucol_open("", &e); // an unknown locale: the root order, never code points
    }
    auto attribute = [&](UColAttribute a) {
        UErrorCode ae = U_ZERO_ERROR;
        return ucol_getAttribute(m_collator, a, &ae);
    };
    m_plainWeights = attribute(UCOL_FRENCH_COLLATION) != UCOL_ON &&
                     attribute(UCOL_ALTERNATE_HANDLING) != UCOL_SHIFTED &&
                     attribute(UCOL_NUMERIC_COLLATION) != UCOL_ON &&
                     attribute(UCOL_CASE_LEVEL) != UCOL_ON;
    // A contraction can only apply when every character of it is in the text; one whose
    // characters all stand alone makes those after its first depend on their neighbour.
    USet *contractions = uset_openEmpty();
    e = U_ZERO_ERROR;
    ucol_getContractionsAndExpansions(m_collator, contractions, nullptr, true, &e);
    std::vector<std::u32string> strings;
    const int32_t items = uset_getItemCount(contractions);
    for (int32_t i = 0; i < items; ++i) {
        UChar32 start, end;
        UChar buffer[64];
        UErrorCode ie = U_ZERO_ERROR;
        const int32_t length = uset_getItem(contractions, i, &start, &end, buffer, 64, &ie);
        if (length <= 0 || U_FAILURE(ie))
            continue;
        std::u32string s;
        for (int32_t j = 0; j < length;) {
            UChar32 cp;
            U16_NEXT(buffer, j, length, cp);
            s.push_back(static_cast<char32_t>(cp));
        }
        strings.push_back(std::move(s));
    }
    uset_close(contractions);
    auto alone = [](char32_t cp) {
        return u_getCombiningClass(static_cast<UChar32>(cp)) == 0 &&
               !(cp >= 0xFDD0 && cp <= 0xFDEF) && (cp & 0xFFFE) != 0xFFFE && cp != 0xFFFD;
    };
    for (const std::u32string &s : strings) {
        if (!std::all_of(s.begin(), s.end(), alone))
            continue; // never met whole in text whose characters stand alone
        m_trails.insert(m_trails.end(), s.begin() + 1, s.end());
    }
    std::sort(m_trails.begin(), m_trails.end());
    m_trails.erase(std::unique(m_trails.begin(), m_trails.end()), m_trails.end());
}

NameCollation::~NameCollation()
{
    if (m_collator)
        ucol_close(m_collator);
}

bool NameCollation::contractionTrail(char32_t cp) const
{
    return std::binary_search(m_trails.begin(), m_trails.end(), cp);
}

int NameCollation::compare(std::string_view a, std::string_view b) const
{
    UErrorCode e = U_ZERO_ERROR;
    const UCollationResult r =
        ucol_strcollUTF8(m_collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &e);
    if (U_FAILURE(e))
        return a.compare(b);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

namespace
{

/// Steps 3 to 5 of sortByName with keys of Words words: the order and its runs of equal
/// names (same) of the names whose characters stand alone, and those that do not (whole).
/// False when cancelled.
template <int Words>
bool orderByRanks(const RowSnapshot &rows, int field, const NameCollation &collation,
                  const PrimaryTable &table, const std::atomic<bool> &cancel,
                  std::vector<std::uint32_t> &order, std::vector<std::uint8_t> &same,
                  std::vector<std::uint32_t> &whole)
{
    using Item = NameItem<Words>;
    const std::size_t n = rows.size();
    const RankPacking packing(table.rankCount(), Words);
    const int held = packing.held;

    // 3. An item per name. One allocation, each core filling its own half; names collated
    // whole are marked and left out when the items are put in buckets.
    Scratch<Item> items(n);
    std::vector<std::uint32_t> wholeLater; // the second core's
    onTwoCores(n, [&](int part, std::size_t begin, std::size_t end) {
        // Built in locals and stored once: through a reference into the items, every
        // rank would go to memory.
        const int bits = packing.bits, lowest = 64 - packing.bits * packing.perWord;
        const bool spellsByCase = table.caseOrder() != PrimaryTable::CaseOrder::Unknown;
        std::vector<std::uint32_t> &aside = part == 0 ? whole : wholeLater;
        for (std::size_t pos = begin; pos < end; ++pos) {
            Item item{};
            item.pos = static_cast<std::uint32_t>(pos);
            int word = 0, shift = 64 - bits;
            std::uint32_t ranks = 0;
            auto put = [&](std::uint16_t r) {
                if (word < Words) {
                    item.key[word] |= std::uint64_t{r} << shift;
                    shift -= bits;
                    if (shift < lowest) {
                        ++word;
                        shift = 64 - bits;
                    }
                }
                ++ranks;
            };
            const std::string_view name = rows.text(pos, field);
            // Most names are plain ASCII: a rank and a case a byte, straight from the
            // table; forEachRank gives the same for them, at more cost.
            if (spellsByCase && name.size() <= AsciiSpeltChars) {
                std::uint64_t upper = 0;
                std::size_t i = 0;
                for (; i < name.size(); ++i) {
                    const std::uint32_t e = table.asciiFast(static_cast<unsigned char>(name[i]));
                    if (!e)
                        break;
                    put(static_cast<std::uint16_t>(e));
                    if (e & PrimaryTable::AsciiFastUpper)
                        upper |= std::uint64_t{1} << (AsciiSpeltChars - 1 - i);
                }
                if (i == name.size()) {
                    item.spelling = AsciiSpelt | upper;
                    item.ranks = ranks;
                    items[pos] = item;
                    continue;
                }
                std::fill(std::begin(item.key), std::end(item.key), 0);
                word = 0;
                shift = 64 - bits;
                ranks = 0;
            }
            const bool alone = forEachRank(table, name, put, &item.spelling);
            item.ranks = alone ? ranks : WholeMark;
            if (!alone)
                aside.push_back(item.pos);
            items[pos] = item;
        }
    });
    whole.insert(whole.end(), wholeLater.begin(), wholeLater.end());
    if (stopped(cancel))
        return false;

    // 4. By primary ranks; a name longer than the item compares its remaining ranks.
    auto restLess = [&](const Item &a, const Item &b) {
        thread_local std::vector<std::uint16_t> ra, rb;
        ra.clear();
        rb.clear();
        forEachRank(table, rows.text(a.pos, field), [&](std::uint16_t r) { ra.push_back(r); });
        forEachRank(table, rows.text(b.pos, field), [&](std::uint16_t r) { rb.push_back(r); });
        return std::lexicographical_compare(ra.begin() + held, ra.end(), rb.begin() + held,
                                            rb.end());
    };
    auto primaryLess = [&](const Item &a, const Item &b) {
        for (int w = 0; w < Words; ++w)
            if (a.key[w] != b.key[w])
                return a.key[w] < b.key[w];
        if (static_cast<int>(a.ranks) > held && static_cast<int>(b.ranks) > held) {
            if (restLess(a, b))
                return true;
            if (restLess(b, a))
                return false;
        }
        if (a.ranks != b.ranks)
            return a.ranks < b.ranks;
        return a.pos < b.pos;
    };
    auto primaryEqual = [&](const Item &a, const Item &b) {
        if (!sameKey(a, b))
            return false;
        return static_cast<int>(a.ranks) <= held || (!restLess(a, b) && !restLess(b, a));
    };
    sortByFirstRanks(items, table.rankCount(), packing, primaryLess);
    if (stopped(cancel))
        return false;

    // 5. Names equal at the primary level: by ICU's full key, for the distinct spellings.
    order.assign(items.size(), 0);
    same.assign(items.size(), 0);
    // Two halves on two cores, split where a group ends.
    std::size_t split = items.size() / 2;
    while (split > 0 && split < items.size() && primaryEqual(items[split - 1], items[split]))
        ++split;
    auto resolve = [&](int part, std::size_t from, std::size_t to) {
        if (part == 0)
            to = split;
        else
            from = split;
        // A group's distinct spellings, each with ICU's key worked out once: the group's
        // items then go by their spelling's place, each spelling's in server order.
        std::vector<std::uint32_t> spellingOf; // per item of the group
        std::vector<std::uint32_t> firstOf;    // per distinct spelling: a position
        std::vector<std::uint64_t> speltOf;    // and the spelling
        std::vector<std::string> keyOf;
        std::vector<std::uint32_t> byKey, placeOf, startOf;
        std::unordered_map<std::uint64_t, std::uint32_t> bySpelling;
        std::unordered_map<std::string_view, std::uint32_t> byText;
        std::size_t begin = from;
        while (begin < to) {
            std::size_t end = begin + 1;
            while (end < to && primaryEqual(items[begin], items[end]))
                ++end;
            // Most groups are one name, or one spelling many times: no need to look at
            // the text, which lies far apart in this order.
            bool known = true, oneSpelling = true;
            if (end - begin > 1) {
                const std::uint64_t first = items[begin].spelling;
                for (std::size_t i = begin; i < end; ++i) {
                    const std::uint64_t sp = items[i].spelling;
                    known = known && sp != NoSpelling;
                    oneSpelling = oneSpelling && sp == first;
                }
                if (!known) {
                    const std::string_view text = rows.text(items[begin].pos, field);
                    oneSpelling = true;
                    for (std::size_t i = begin + 1; i < end && oneSpelling; ++i)
                        oneSpelling = rows.text(items[i].pos, field) == text;
                }
            }
            if (end - begin == 1 || oneSpelling) {
                for (std::size_t i = begin; i < end; ++i) {
                    order[i] = items[i].pos;
                    same[i] = i > begin;
                }
            } else {
                spellingOf.clear();
                firstOf.clear();
                speltOf.clear();
                bySpelling.clear();
                byText.clear();
                for (std::size_t i = begin; i < end; ++i) {
                    const auto next = static_cast<std::uint32_t>(firstOf.size());
                    const std::uint32_t d =
                        known ? bySpelling.try_emplace(items[i].spelling, next).first->second
                              : byText.try_emplace(rows.text(items[i].pos, field), next)
                                    .first->second;
                    if (d == next) {
                        firstOf.push_back(items[i].pos);
                        speltOf.push_back(items[i].spelling);
                    }
                    spellingOf.push_back(d);
                }
                const std::size_t distinct = firstOf.size();
                byKey.resize(distinct);
                for (std::size_t d = 0; d < distinct; ++d)
                    byKey[d] = static_cast<std::uint32_t>(d);
                // Names of plain ASCII differ in letter case alone: the case decides, as
                // the table found ICU to do. Any others: ICU's key.
                const bool byCase =
                    known && std::all_of(speltOf.begin(), speltOf.end(), isAsciiSpelt);
                std::function<bool(std::uint32_t, std::uint32_t)> equal;
                if (byCase) {
                    const auto caseOrder = table.caseOrder();
                    std::sort(byKey.begin(), byKey.end(), [&](std::uint32_t x, std::uint32_t y) {
                        return caseOrder == PrimaryTable::CaseOrder::UpperFirst
                                   ? speltOf[x] > speltOf[y]
                                   : speltOf[x] < speltOf[y];
                    });
                    const bool ignored = caseOrder == PrimaryTable::CaseOrder::Ignored;
                    equal = [ignored](std::uint32_t, std::uint32_t) { return ignored; };
                } else {
                    keyOf.resize(distinct);
                    for (std::size_t d = 0; d < distinct; ++d)
                        keyOf[d] = sortKey(collation.collator(), rows.text(firstOf[d], field));
                    std::sort(byKey.begin(), byKey.end(), [&](std::uint32_t x, std::uint32_t y) {
                        return keyOf[x] < keyOf[y];
                    });
                    equal = [&](std::uint32_t x, std::uint32_t y) { return keyOf[x] == keyOf[y]; };
                }
                // Spellings that compare equal share a place.
                placeOf.assign(distinct, 0);
                std::uint32_t places = 0;
                for (std::size_t k = 0; k < distinct; ++k) {
                    if (k > 0 && !equal(byKey[k], byKey[k - 1]))
                        ++places;
                    placeOf[byKey[k]] = places;
                }
                ++places;
                startOf.assign(places + 1, 0);
                for (const std::uint32_t d : spellingOf)
                    ++startOf[placeOf[d] + 1];
                for (std::uint32_t r = 1; r <= places; ++r)
                    startOf[r] += startOf[r - 1];
                for (std::uint32_t r = 0; r < places; ++r)
                    for (std::uint32_t j = startOf[r]; j < startOf[r + 1]; ++j)
                        same[begin + j] = j > startOf[r];
                for (std::size_t i = begin; i < end; ++i)
                    order[begin + startOf[placeOf[spellingOf[i - begin]]]++] = items[i].pos;
            }
            if ((end >> 16) != (begin >> 16) && stopped(cancel))
                return;
            begin = end;
        }
    };
    if (items.size() < (1 << 14)) {
        resolve(0, 0, 0);
        resolve(1, 0, items.size());
    } else {
        onTwoCores(items.size(), resolve);
    }
    items.release();
    if (stopped(cancel))
        return false;
    return true;
}

} // namespace

std::optional<std::vector<std::uint32_t>> sortByName(const RowSnapshot &rows, int field,
                                                     const NameCollation &collation,
                                                     SortDirection direction,
                                                     const std::atomic<bool> &cancel)
{
    const std::size_t n = rows.size();
    // 1. The characters present.
    std::array<std::vector<std::uint64_t>, 2> seen;
    onTwoCores(n, [&](int part, std::size_t begin, std::size_t end) {
        std::vector<std::uint64_t> &bits = seen[static_cast<std::size_t>(part)];
        bits.assign(0x110000 / 64, 0);
        // Every ASCII character counts as present (a rank unused costs nothing): only the
        // others are looked for.
        bits[0] = bits[1] = ~std::uint64_t{0};
        for (std::size_t pos = begin; pos < end; ++pos) {
            const std::string_view name = rows.text(pos, field);
            for (std::size_t i = 0; i < name.size();) {
                if (i + 8 <= name.size()) {
                    std::uint64_t eight;
                    std::memcpy(&eight, name.data() + i, 8);
                    if ((eight & 0x8080808080808080u) == 0) {
                        i += 8;
                        continue;
                    }
                }
                if (static_cast<unsigned char>(name[i]) < 0x80) {
                    ++i;
                    continue;
                }
                const char32_t cp = decodeUtf8(name, i);
                bits[cp >> 6] |= std::uint64_t{1} << (cp & 63);
            }
        }
    });
    std::vector<char32_t> present;
    for (std::size_t w = 0; w < seen[0].size(); ++w) {
        std::uint64_t bits = seen[0][w] | (seen[1].empty() ? 0 : seen[1][w]);
        while (bits) {
            const int b = __builtin_ctzll(bits);
            present.push_back(static_cast<char32_t>(w * 64 + static_cast<std::size_t>(b)));
            bits &= bits - 1;
        }
    }
    seen = {};
    if (stopped(cancel))
        return std::nullopt;

    // 2. The primary ranks of those that stand alone.
    PrimaryTable table;
    const bool fast = collation.plainWeights() && table.build(collation, present);

    // 3.-5. The names whose characters stand alone, by their ranks; the others go aside.
    std::vector<std::uint32_t> order;
    std::vector<std::uint8_t> same;
    std::vector<std::uint32_t> whole;
    if (fast) {
        // Two words of ranks when they hold twelve, else three.
        const bool ok =
            RankPacking(table.rankCount(), 2).held >= 12
                ? orderByRanks<2>(rows, field, collation, table, cancel, order, same, whole)
                : orderByRanks<3>(rows, field, collation, table, cancel, order, same, whole);
        if (!ok)
            return std::nullopt;
    } else {
        whole.resize(n);
        for (std::size_t pos = 0; pos < n; ++pos)
            whole[pos] = static_cast<std::uint32_t>(pos);
    }
    if (stopped(cancel))
        return std::nullopt;

    // 6. Names collated whole: ordered by ICU and merged in where they belong.
    if (!whole.empty()) {
        std::vector<std::pair<std::string, std::uint32_t>> keyed;
        keyed.reserve(whole.size());
        for (std::uint32_t pos : whole) {
            keyed.emplace_back(sortKey(collation.collator(), rows.text(pos, field)), pos);
            if ((keyed.size() & 0xFFF) == 0 && stopped(cancel))
                return std::nullopt;
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        auto fullLess = [&](std::uint32_t a, std::uint32_t b) {
            const int c = collation.compare(rows.text(a, field), rows.text(b, field));
            return c != 0 ? c < 0 : a < b;
        };
        std::vector<std::uint32_t> merged;
        std::vector<std::uint8_t> mergedSame;
        merged.reserve(order.size() + keyed.size());
        mergedSame.reserve(order.size() + keyed.size());
        std::size_t from = 0;
        for (std::size_t k = 0; k < keyed.size(); ++k) {
            const std::uint32_t pos = keyed[k].second;
            const auto at = static_cast<std::size_t>(
                std::lower_bound(order.begin() + static_cast<std::ptrdiff_t>(from), order.end(),
                                 pos, fullLess) -
                order.begin());
            for (; from < at; ++from) {
                merged.push_back(order[from]);
                mergedSame.push_back(same[from]);
            }
            merged.push_back(pos);
            mergedSame.push_back(2); // to be told below
        }
        for (; from < order.size(); ++from) {
            merged.push_back(order[from]);
            mergedSame.push_back(same[from]);
        }
        // Beside a name merged in, equality is ICU's word.
        for (std::size_t i = 0; i < merged.size(); ++i) {
            if (mergedSame[i] != 2)
                continue;
            mergedSame[i] = i > 0 && collation.compare(rows.text(merged[i - 1], field),
                                                       rows.text(merged[i], field)) == 0;
            if (i + 1 < merged.size() && mergedSame[i + 1] != 2)
                mergedSame[i + 1] = collation.compare(rows.text(merged[i], field),
                                                      rows.text(merged[i + 1], field)) == 0;
        }
        order.swap(merged);
        same.swap(mergedSame);
    }
    if (stopped(cancel))
        return std::nullopt;
    if (direction == SortDirection::Descending)
        reverseRuns(order, same);
    return order;
}

// ---- numbers ----

namespace
{

bool isSeparatorByte(unsigned char c)
{
    return c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || (c >= '\t' && c <= '\r');
}

/// The value of a number written with ASCII digits and separators only, plus one (0 for
/// a value without digits); nullopt when it holds anything else or is too long.
std::optional<std::uint64_t> plainValue(std::string_view text)
{
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (const char ch : text) {
        const unsigned d = static_cast<unsigned char>(ch) - unsigned{'0'};
        if (d <= 9) {
            value = value * 10 + d;
            ++digits;
        } else if (!isSeparatorByte(static_cast<unsigned char>(ch))) {
            return std::nullopt;
        }
    }
    if (digits > 19) {
        // Fits only with leading zeros: the value of the digits after them.
        std::size_t lead = 0;
        value = 0;
        for (const char ch : text) {
            if (ch < '0' || ch > '9')
                continue;
            if (lead == 0 && value == 0 && ch == '0')
                continue;
            if (++lead > 19)
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(ch - '0');
        }
    }
    return digits ? value + 1 : 0;
}

/// The value of eight ASCII digits (checked before), the first at the lowest address.
std::uint64_t eightDigits(std::uint64_t chars)
{
    std::uint64_t v = chars - 0x3030303030303030u;
    v = (v * 10) + (v >> 8); // each pair of digits in the low byte of its half-word
    v = (((v & 0x000000FF000000FFu) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ULL << 32)))) >>
        32;
    return v;
}

bool allDigits(std::uint64_t chars)
{
    return (((chars & 0xF0F0F0F0F0F0F0F0u) |
             (((chars + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) == 0x3333333333333333u);
}

/// plainValue for a number of up to sixteen digits alone, eight at a time; `room` says
/// that sixteen bytes may be read from its start. nullopt: let plainValue look.
std::optional<std::uint64_t> digitsValue(std::string_view text, bool room)
{
    const std::size_t length = text.size();
    if (!room || length == 0 || length > 16)
        return std::nullopt;
    std::uint64_t words[2];
    std::memcpy(words, text.data(), 16);
    // The first length - 8 digits (all, when at most eight) after zeros to make eight.
    const std::size_t head = length > 8 ? length - 8 : length;
    const std::uint64_t keep = head == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * head)) - 1;
    const std::uint64_t zeros = head == 8 ? 0 : 0x3030303030303030u >> (8 * head);
    const std::uint64_t first = ((words[0] & keep) << (8 * (8 - head))) | zeros;
    if (!allDigits(first))
        return std::nullopt;
    std::uint64_t value = eightDigits(first);
    if (length > 8) {
        std::uint64_t last;
        std::memcpy(&last, text.data() + head, 8);
        if (!allDigits(last))
            return std::nullopt;
        value = value * 100000000u + eightDigits(last);
    }
    return value + 1;
}

/// A byte string that sorts as compareNatural does: a run of digits as 0x01, its length
/// without leading zeros (two bytes) and those digits; any other character as 0x02 and its
/// folded code point (three bytes).
std::string naturalKey(std::string_view text)
{
    std::string key;
    std::string run;
    auto endRun = [&] {
        if (run.empty())
            return;
        const std::size_t lead = std::min(run.find_first_not_of('0'), run.size());
        const std::size_t length = run.size() - lead;
        key.push_back('\x01');
        key.push_back(static_cast<char>((length >> 8) & 0xFF));
        key.push_back(static_cast<char>(length & 0xFF));
        key.append(run, lead, std::string::npos);
        run.clear();
    };
    FindFold::instance().fold(text, [&](const FoldedUnit &u) {
        if (u.cp >= '0' && u.cp <= '9') {
            run.push_back(static_cast<char>(u.cp));
        } else if (u.cp == '-' || u.cp == '.' || u.cp == '(' || u.cp == ')') {
            // left out, as find leaves it out
        } else {
            endRun();
            key.push_back('\x02');
            key.push_back(static_cast<char>((u.cp >> 16) & 0xFF));
            key.push_back(static_cast<char>((u.cp >> 8) & 0xFF));
            key.push_back(static_cast<char>(u.cp & 0xFF));
        }
        return true;
    });
    endRun();
    return key;
}

struct NumberItem {
    std::uint64_t key;
    std::uint32_t pos;
};

/// Numbers by size first: a bucket for each bit length and the seven bits after the
/// leading one, so that each holds the values of a small range and the buckets go in the
/// order of their values. Values of up to eight bits have a bucket each.
constexpr std::size_t NumberBuckets = std::size_t{65} << 7;

std::size_t numberBucket(std::uint64_t value)
{
    const int width = std::bit_width(value);
    const std::uint64_t top = width > 8 ? value >> (width - 8) : value << (8 - width);
    return (static_cast<std::size_t>(width) << 7) | static_cast<std::size_t>(top & 0x7F);
}

/// The positions of the items in order, stable, and their runs of equal values (same),
/// given how many of each half of them (as onTwoCores splits them) fall in each bucket:
/// one pass puts them in their buckets, each half's in its order, the first half's first;
/// then each bucket is sorted on its own, in the cache, the buckets shared between two
/// cores.
void sortNumbers(Scratch<NumberItem> &items,
                 const std::array<std::vector<std::uint32_t>, 2> &counts,
                 std::vector<std::uint32_t> &order, std::vector<std::uint8_t> &same)
{
    const std::size_t n = items.size();
    std::array<std::vector<std::uint32_t>, 2> at;
    std::vector<std::uint32_t> start(NumberBuckets + 1, 0);
    at[0].resize(NumberBuckets);
    at[1].resize(NumberBuckets);
    for (std::size_t b = 0; b < NumberBuckets; ++b) {
        const std::uint32_t first = counts[0][b], second = counts[1].empty() ? 0 : counts[1][b];
        at[0][b] = start[b];
        at[1][b] = start[b] + first;
        start[b + 1] = start[b] + first + second;
    }
    Scratch<NumberItem> sorted(n);
    onTwoCores(n, [&](int part, std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t> &to = at[static_cast<std::size_t>(part)];
        for (std::size_t i = begin; i < end; ++i)
            sorted[to[numberBucket(items[i].key)]++] = items[i];
    });
    items = std::move(sorted);
    std::atomic<std::size_t> nextBucket{0};
    auto less = [](const NumberItem &x, const NumberItem &y) {
        return x.key != y.key ? x.key < y.key : x.pos < y.pos;
    };
    auto work = [&] {
        // A large bucket goes into smaller ones by the next eight bits first, as the
        // buckets were made: the sorts at the end are short. Each bucket writes its part
        // of the order.
        std::vector<NumberItem> spare;
        std::array<std::uint32_t, 257> subStart;
        for (std::size_t b; (b = nextBucket.fetch_add(1)) < NumberBuckets;) {
            NumberItem *first = items.data() + start[b];
            const std::size_t size = start[b + 1] - start[b];
            const int width = static_cast<int>(b >> 7);
            if (size > 1 && width > 8 && size < 64) {
                std::sort(first, first + size, less);
            } else if (size > 1 && width > 8) {
                auto sub = [width](std::uint64_t key) {
                    return static_cast<std::size_t>(
                        (width >= 16 ? key >> (width - 16) : key << (16 - width)) & 0xFF);
                };
                subStart.fill(0);
                for (std::size_t i = 0; i < size; ++i)
                    ++subStart[sub(first[i].key) + 1];
                for (std::size_t r = 1; r <= 256; ++r)
                    subStart[r] += subStart[r - 1];
                spare.resize(size);
                std::array<std::uint32_t, 256> to;
                std::copy(subStart.begin(), subStart.end() - 1, to.begin());
                for (std::size_t i = 0; i < size; ++i)
                    spare[to[sub(first[i].key)]++] = first[i];
                if (width > 16)
                    for (std::size_t r = 0; r < 256; ++r)
                        if (subStart[r + 1] - subStart[r] > 1)
                            std::sort(spare.begin() + subStart[r], spare.begin() + subStart[r + 1],
                                      less);
                first = spare.data();
            }
            // Equal values share a bucket: the first of one follows other values.
            for (std::size_t i = 0; i < size; ++i) {
                order[start[b] + i] = first[i].pos;
                same[start[b] + i] = i > 0 && first[i].key == first[i - 1].key;
            }
        }
    };
    bothCores(n, work);
}

} // namespace

int compareNatural(std::string_view a, std::string_view b)
{
    const int c = naturalKey(a).compare(naturalKey(b));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::optional<std::vector<std::uint32_t>> sortByNumber(const RowSnapshot &rows, int field,
                                                       SortDirection direction,
                                                       const std::atomic<bool> &cancel)
{
    const std::size_t n = rows.size();
    Scratch<NumberItem> items(n);
    std::atomic<bool> plain{true};
    std::array<std::vector<std::uint32_t>, 2> counts;
    onTwoCores(n, [&](int part, std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t> &count = counts[static_cast<std::size_t>(part)];
        count.assign(NumberBuckets, 0);
        for (std::size_t pos = begin; pos < end; ++pos) {
            const unsigned char *p = rows.record(pos);
            for (int i = 0; i < field; ++i)
                RecordArena::readPacked(p);
            const std::string_view text = RecordArena::readPacked(p).bytes;
            const bool room =
                reinterpret_cast<const unsigned char *>(text.data()) + 16 <= rows.readableEnd(pos);
            std::optional<std::uint64_t> v = digitsValue(text, room);
            if (!v)
                v = plainValue(text);
            if (!v) {
                plain = false;
                return;
            }
            ++count[numberBucket(*v)];
            items[pos] = NumberItem{*v, static_cast<std::uint32_t>(pos)};
        }
    });
    if (stopped(cancel))
        return std::nullopt;
    std::vector<std::uint32_t> order(n);
    std::vector<std::uint8_t> same(n, 0);
    if (plain) {
        sortNumbers(items, counts, order, same);
    } else {
        items.release();
        std::vector<std::string> keys(n);
        onTwoCores(n, [&](int, std::size_t begin, std::size_t end) {
            for (std::size_t pos = begin; pos < end; ++pos)
                keys[pos] = naturalKey(rows.text(pos, field));
        });
        if (stopped(cancel))
            return std::nullopt;
        for (std::size_t i = 0; i < n; ++i)
            order[i] = static_cast<std::uint32_t>(i);
        sortOnTwoCores(order, [&](std::uint32_t a, std::uint32_t b) {
            const int c = keys[a].compare(keys[b]);
            return c != 0 ? c < 0 : a < b;
        });
        for (std::size_t i = 1; i < n; ++i)
            same[i] = keys[order[i]] == keys[order[i - 1]];
    }
    if (stopped(cancel))
        return std::nullopt;
    if (direction == SortDirection::Descending)
        reverseRuns(order, same);
    return order;
}

// ---- filter ----

std::optional<std::vector<std::uint32_t>> filterRows(const RowSnapshot &rows,
                                                     const FindFoldMatch &match,
                                                     const std::vector<std::uint32_t> *within,
                                                     const std::atomic<bool> &cancel)
{
    const std::size_t n = rows.size();
    // Tested in server order, where the records lie close in memory; kept in the order of
    // `within`.
    std::vector<std::uint8_t> hit(n, 0);
    onTwoCores(n, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t pos = begin; pos < end; ++pos) {
            const unsigned char *p = rows.record(pos);
            const FieldValue name = RecordArena::readPacked(p);
            RecordArena::readPacked(p); // password
            const FieldValue number = RecordArena::readPacked(p);
            hit[pos] = match.matches(name.bytes, number.bytes);
            if ((pos & 0xFFFF) == 0 && stopped(cancel))
                return;
        }
    });
    if (stopped(cancel))
        return std::nullopt;
    std::vector<std::uint32_t> shown;
    if (within) {
        for (std::uint32_t pos : *within)
            if (hit[pos])
                shown.push_back(pos);
    } else {
        for (std::size_t pos = 0; pos < n; ++pos)
            if (hit[pos])
                shown.push_back(static_cast<std::uint32_t>(pos));
    }
    shown.shrink_to_fit();
    return shown;
}
