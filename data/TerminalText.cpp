// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/TerminalText.h"

#include <cstdio>

namespace
{

// Rewrites text so that what reaches a terminal is printable: ASCII bytes are judged one at a
// time, and anything from 0x80 up goes through utf8Length, whose zero result sends that single
// byte to appendEscaped. The scan then resumes at the very next byte, so valid text after a broken
// sequence survives.
void appendEscaped(std::string &out, const char *format, unsigned value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

/// Length of the valid UTF-8 sequence at the start of s, 0 when there is none.
std::size_t utf8Length(std::string_view s)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t n = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2, min = 0x80, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3, min = 0x800, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4, min = 0x10000, code = lead & 0x07u;
    else
        return 0;
    // Checked before the loop, so a sequence cut off by the end of the text returns 0 without
    // reading past it.
    if (s.size() < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u)
            return 0;
        // Each continuation byte adds six bits: for E2 82 AC, code starts as 0x2, becomes 0x82,
        // then 0x20AC.
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string terminalSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            const bool lineEnd = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            if ((c >= 0x20 && c != 0x7F) || c == '\n' || c == '\t' || lineEnd)
                out += static_cast<char>(c);
            else
                appendEscaped(out, "\\x%02X", c);
            ++i;
            continue;
        }
        const std::size_t n = utf8Length(text.substr(i));
        if (n == 0) {
            appendEscaped(out, "\\x%02X", c);
            ++i;
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            appendEscaped(out, "\\u%04X", static_cast<unsigned char>(text[i + 1])); // C1
            i += 2;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}
