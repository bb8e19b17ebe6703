// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/Utf8Text.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace
{

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator *it) const { ubrk_close(it); }
};

/// ICU's grapheme cluster iterator; opened once, as opening loads the rules.
UBreakIterator *graphemeIterator()
{
    static const std::unique_ptr<UBreakIterator, BreakIteratorCloser> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator *opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(U_SUCCESS(status) ? opened
                                                                                      : nullptr);
    }();
    return it.get();
}

/// The largest grapheme boundary at or before pos (a byte offset).
std::size_t boundaryAtOrBefore(std::string_view text, std::size_t pos)
{
    UBreakIterator *it = graphemeIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText local = UTEXT_INITIALIZER;
    UText *ut = utext_openUTF8(&local, text.data(), static_cast<int64_t>(text.size()), &status);
    if (it && U_SUCCESS(status))
        ubrk_setUText(it, ut, &status);
    std::size_t cut = pos;
    if (it && U_SUCCESS(status)) {
        const auto at = static_cast<int32_t>(pos);
        if (!ubrk_isBoundary(it, at)) {
            const int32_t before = ubrk_preceding(it, at);
            cut = before == UBRK_DONE ? 0 : static_cast<std::size_t>(before);
        }
    }
    // Without the iterator the cut still falls between code points.
    utext_close(ut);
    return cut;
}

} // namespace

std::size_t utf8Chars(std::string_view text)
{
    std::size_t n = 0;
    for (char c : text)
        n += isContinuation(c) ? 0 : 1;
    return n;
}

std::string_view cutToChars(std::string_view text, std::size_t maxChars)
{
    // The byte offset just past the first maxChars code points.
    std::size_t pos = 0;
    std::size_t chars = 0;
    while (pos < text.size()) {
        if (!isContinuation(text[pos])) {
            if (chars == maxChars)
                break;
            ++chars;
        }
        ++pos;
    }
    if (pos == text.size())
        return text;
    return text.substr(0, boundaryAtOrBefore(text, pos));
}
