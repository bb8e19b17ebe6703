// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TSimpleDataSet;

enum class FieldKind { String, Integer };

/// A persistent field of the users dataset (TStringField or TIntegerField). Reading gives
/// the current record in browse state and the edit buffer in edit and insert state.
class TField
{
  public:
    TField(TSimpleDataSet &dataSet, int index, std::string name, std::string fieldName,
           FieldKind kind, int size);

    const std::string &name() const { return m_name; }           // SimpleDataSet1name
    const std::string &fieldName() const { return m_fieldName; } // name
    const std::string &displayName() const { return m_fieldName; }
    const char *className() const
    {
        return m_kind == FieldKind::String ? "TStringField" : "TIntegerField";
    }
    FieldKind kind() const { return m_kind; }
    /// Characters (code points) for a string field, as the server sizes varchar(n); 0 for
    /// an integer field.
    int size() const { return m_size; }
    int displayWidth() const { return m_kind == FieldKind::String ? m_size : 10; }
    bool required() const { return true; }
    int index() const { return m_index; }
    TSimpleDataSet &dataSet() const { return m_dataSet; }

    bool isNull() const;
    /// The text form: "" for null, decimal digits for an integer.
    std::string_view text() const;
    std::string asString() const { return std::string(text()); }
    /// The integer value; nullopt when null (integer fields only).
    std::optional<std::int32_t> asInteger() const;

    /// Writes from text: a string field keeps the first size() characters, never splitting
    /// a user-visible one (a value already longer, from a wider column, is never cut below
    /// its own length), and takes "" as null (an emptied editor fails the required check); an
    /// integer field takes "" as null, else a signed 32-bit integer (other text is refused
    /// with EDatabaseError naming the field and the text). Only in edit or insert state.
    void setText(std::string_view text);
    void clear();

  private:
    TSimpleDataSet &m_dataSet;
    int m_index;
    std::string m_name;
    std::string m_fieldName;
    FieldKind m_kind;
    int m_size;
};

/// A signed 32-bit integer written as decimal digits with an optional sign, the whole text
/// and nothing else; nullopt otherwise. The one reading of an integer field's text.
std::optional<std::int32_t> parseInt32(std::string_view text);
