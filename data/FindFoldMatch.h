#pragma once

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
    bool matchesName(std::string_view name) const;
    bool matchesNumber(std::string_view number) const;
    bool matches(std::string_view name, std::string_view number) const
    {
        return matchesName(name) || matchesNumber(number);
    }

  private:
    std::u32string m_name;   // folded search text
    std::string m_nameAscii; // the same as bytes, when all of it is ASCII
    bool m_nameIsAscii = false;
    std::u32string m_number; // folded, without separators
    std::string m_numberAscii;
    bool m_numberIsAscii = false;
};
