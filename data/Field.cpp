// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/Field.h"

#include "data/SimpleDataSet.h"

#include <charconv>

// Keeps no value of its own: reads and writes go to the dataset under the field's index, and an
// integer is parsed from the dataset's text at each call.
TField::TField(TSimpleDataSet &dataSet, int index, std::string name, std::string fieldName,
               FieldKind kind, int size)
    : m_dataSet(dataSet), m_index(index), m_name(std::move(name)),
      m_fieldName(std::move(fieldName)), m_kind(kind), m_size(kind == FieldKind::String ? size : 0)
{
}

bool TField::isNull() const
{
    return m_dataSet.fieldIsNull(m_index);
}

std::string_view TField::text() const
{
    return m_dataSet.fieldText(m_index);
}

std::optional<std::int32_t> TField::asInteger() const
{
    if (m_kind != FieldKind::Integer || isNull())
        return std::nullopt;
    return parseInt32(text());
}

std::optional<std::int32_t> parseInt32(std::string_view s)
{
    // from_chars takes a minus but no plus, so the plus is dropped first; without the inner test
    // "+-5" would read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-')
            return std::nullopt;
    }
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Empty text and "2147483648" set ec; "12x" parses as 12 but leaves ptr at the x, so it is
    // refused too.
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

void TField::setText(std::string_view text)
{
    m_dataSet.setFieldText(m_index, text, false);
}

void TField::clear()
{
    m_dataSet.setFieldText(m_index, {}, true);
}
