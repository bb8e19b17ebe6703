// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/FindFold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <mutex>
#include <unordered_map>
#include <vector>

// An entry packs what one code point folds to:
//   bit 63      computed (an entry is never 0)
//   bit 62      expanded: bits 0-15 index the pool, bits 16-20 count its units
//   bit 61      composing: may combine with the character before it
//   bit 60      ignored: folds to nothing or to whitespace
//   bits 0-20   otherwise the folded code point
//   bits 21-50  its pinyin syllable (FoldedUnit::syllable)

namespace
{

constexpr std::uint64_t Known = std::uint64_t{1} << 63;
constexpr std::uint64_t Expanded = std::uint64_t{1} << 62;
constexpr std::uint64_t Composing = std::uint64_t{1} << 61;
constexpr std::uint64_t Ignored = std::uint64_t{1} << 60;
constexpr std::size_t PoolSize = 1 << 16;
constexpr int MaxSyllable = 6;

std::uint64_t packUnit(const FoldedUnit &u)
{
    return Known | u.cp | (std::uint64_t{u.syllable} << 21);
}

} // namespace

int FoldedUnit::syllableLength() const
{
    int n = 0;
    while (n < MaxSyllable && ((syllable >> (5 * n)) & 31))
        ++n;
    return n;
}

char32_t decodeUtf8(std::string_view text, std::size_t &i)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = at(i);
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80) {
        ++i;
        return b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        extra = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    std::size_t k = i + 1;
    for (int n = 0; n < extra; ++n, ++k) {
        if (k >= text.size() || (at(k) & 0xC0) != 0x80) {
            i = k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (at(k) & 0x3F);
    }
    i = k;
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0xFFFD;
    return cp;
}

namespace
{
#include "FindFoldTables.inc"

FoldedUnit hanUnit(char32_t c)
{
    if (c < HanFirst || c >= HanEnd)
        return FoldedUnit{c, 0};
    const std::size_t i = c - HanFirst;
    return FoldedUnit{HanFirst + HanSimplified[i], HanSyllable[i]};
}

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

} // namespace

struct FindFold::Impl {
    std::mutex mutex; // guards the pool and the entries beyond the BMP
    const icu::Normalizer2 *normalizer = nullptr;
    // calloc: pages of zeros that cost nothing until an entry on them is written.
    std::unique_ptr<std::uint64_t[], FreeDeleter> bmp{
        static_cast<std::uint64_t *>(std::calloc(0x10000, sizeof(std::uint64_t)))};
    std::unique_ptr<std::uint64_t[]> pool = std::make_unique_for_overwrite<std::uint64_t[]>(PoolSize);
    std::size_t poolUsed = 0;
    std::unordered_map<char32_t, std::uint64_t> astral;
};

FindFold::FindFold() : m_impl(new Impl)
{
    UErrorCode status = U_ZERO_ERROR;
    m_impl->normalizer = icu::Normalizer2::getNFKCCasefoldInstance(status);
    // Without ICU's data the other rules still hold: case in ASCII, the Chinese tables.
    if (U_FAILURE(status))
        m_impl->normalizer = nullptr;
    if (!m_impl->bmp)
        throw std::bad_alloc();
    m_bmp = m_impl->bmp.get();
    m_pool = m_impl->pool.get();
}

FindFold::~FindFold()
{
    delete m_impl;
}

FindFold &FindFold::instance()
{
    // Never destroyed: a search may still run on another thread while the program ends.
    static FindFold *fold = new FindFold;
    return *fold;
}

std::uint64_t FindFold::compute(char32_t cp)
{
    std::lock_guard lock(m_impl->mutex);
    if (cp < 0x10000) {
        if (const std::uint64_t e = std::atomic_ref(m_bmp[cp]).load(std::memory_order_acquire))
            return e;
    } else if (auto it = m_impl->astral.find(cp); it != m_impl->astral.end()) {
        return it->second;
    }
    const auto c = static_cast<UChar32>(cp);
    icu::UnicodeString folded(c);
    bool composing = false;
    if (const icu::Normalizer2 *n = m_impl->normalizer) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString out = n->normalize(folded, status);
        if (U_SUCCESS(status))
            folded = out;
        composing = !n->hasBoundaryBefore(c);
    }
    std::vector<FoldedUnit> units;
    for (int32_t k = 0; k < folded.length(); k = folded.moveIndex32(k, 1)) {
        const UChar32 part = folded.char32At(k);
        if (u_isUWhiteSpace(part))
            continue;
        units.push_back(hanUnit(static_cast<char32_t>(part)));
    }
    std::uint64_t e = Known | (composing ? Composing : 0);
    if (units.empty()) {
        e |= Ignored;
    } else if (units.size() == 1) {
        e |= packUnit(units.front());
    } else if (units.size() < 32 && m_impl->poolUsed + units.size() <= PoolSize) {
        e |= Expanded | m_impl->poolUsed | (std::uint64_t{units.size()} << 16);
        for (const FoldedUnit &u : units)
            m_impl->pool[m_impl->poolUsed++] = packUnit(u);
    } else {
        e |= packUnit(units.front()); // not reached: no character expands this far
    }
    if (cp < 0x10000)
        std::atomic_ref(m_bmp[cp]).store(e, std::memory_order_release);
    else
        m_impl->astral.emplace(cp, e);
    return e;
}

std::u32string FindFold::normalize(std::string_view utf8) const
{
    std::u32string out;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    if (const icu::Normalizer2 *n = m_impl->normalizer) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString folded = n->normalize(text, status);
        if (U_SUCCESS(status))
            text = folded;
    }
    for (int32_t k = 0; k < text.length(); k = text.moveIndex32(k, 1))
        out.push_back(static_cast<char32_t>(text.char32At(k)));
    return out;
}
