// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Names in the order of the user's language, numbers in natural order.
#include "data/SortOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{

/// A snapshot of records whose name (field 0) and number (field 2) are given; nullopt is
/// null.
class Rows
{
  public:
    // Builds one record per position, as many as the longer list has. The shorter list is padded
    // with nulls, so names alone give records with a null number, and Rows rows({}, numbers) gives
    // records with null names. Field 1 is the same "pw" throughout, and the fields after 2 keep
    // their defaults from v{}.
    explicit Rows(const std::vector<std::optional<std::string>> &names,
                  const std::vector<std::optional<std::string>> &numbers = {})
    {
        const std::size_t count = std::max(names.size(), numbers.size());
        // refs[i] is the record made from names[i] and numbers[i]. The sorts answer with positions
        // in this order, which is why the tests can use a result directly as an index into the
        // list they passed in.
        snapshot.refs = Scratch<RecordRef>(count);
        for (std::size_t i = 0; i < count; ++i) {
            m_text.push_back({i < names.size() ? names[i] : std::nullopt, std::string("pw"),
                              i < numbers.size() ? numbers[i] : std::nullopt});
            RecordValues v{};
            for (std::size_t f = 0; f < 3; ++f) {
                const auto &t = m_text.back()[f];
                // An empty text and a missing one go in differently: "" is a value with its null
                // flag false, nullopt a default FieldValue. The tests need both, since the two
                // sort as equals and only their positions tell them apart.
                v[f] = t ? FieldValue{*t, false} : FieldValue{};
            }
            snapshot.refs[i] = m_arena.append(v);
        }
        // Done after the last append, so that the list holds all the chunks and the used size of
        // the last one is final.
        for (std::size_t c = 0; c < m_arena.chunkCount(); ++c)
            snapshot.chunks.push_back(m_arena.chunk(c));
        // Without records there is no chunk, and chunkCount() - 1 would not name one.
        if (m_arena.chunkCount() > 0)
            snapshot.lastChunkUsed = m_arena.chunkUsed(m_arena.chunkCount() - 1);
    }
    RowSnapshot snapshot;

  private:
    RecordArena m_arena;
    // Each entry holds fields 0 to 2 of one record, in field order: name, password, number.
    std::vector<std::array<std::optional<std::string>, 3>> m_text;
};

// Sorts the names on field 0 and gives back the texts instead of positions, so that an expected
// order can be written out as a list. A null comes back as "(null)", which keeps it apart from the
// empty name.
std::vector<std::string> sortedNames(const std::vector<std::optional<std::string>> &names,
                                     const std::string &locale, SortDirection direction)
{
    Rows rows(names);
    NameCollation collation(locale);
    std::atomic<bool> cancel{false};
    // The cancel flag stays false here, so a result is due; value() would throw on an empty one
    // and fail the test.
    const std::vector<std::uint32_t> order =
        sortByName(rows.snapshot, 0, collation, direction, cancel).value();
    std::vector<std::string> out;
    for (std::uint32_t pos : order)
        out.push_back(names[pos].value_or("(null)"));
    return out;
}

using Names = std::vector<std::string>;

// One environment locale and the order MixedNames must take under it. The name becomes the suffix
// of the test's name, so it may hold only letters, digits and underscores.
struct LocaleCase {
    const char *name;
    const char *locale; // as the environment gives it
    Names expected;
};
// GoogleTest finds this through the type's namespace and prints a failing case by its name;
// without it the message would show the bytes of the struct.
std::ostream &operator<<(std::ostream &os, const LocaleCase &c)
{
    return os << c.name;
}

// Chosen so that stroke count, pinyin and code point give three different orders: 一 has
// one stroke (yi, U+4E00), 王 four (wang), 李 seven (li), 张 seven (zhang, simplified),
// 陳 eleven (chen), 張 eleven (zhang). By code point: 一 张 張 李 王 陳.
const std::vector<std::optional<std::string>> MixedNames{
    "張", "王", "bob", "李", std::nullopt, "陳", "Alice", "一", "张", "", "émile", "Zoe"};

class LocaleOrderTest : public ::testing::TestWithParam<LocaleCase>
{
};

// In each expected list "(null)" stands before "": the two compare equal, and in MixedNames the
// null comes first, at position 4 against 9.
TEST_P(LocaleOrderTest, NamesInTheLanguagesOrder)
{
    // The case's locale is passed as the first of the three settings, the others unset.
    // "zh_TW.UTF-8" thus becomes "zh@collation=stroke" before the collation is made, and "C"
    // becomes the empty name, the root order.
    const std::string locale = NameCollation::localeFor(GetParam().locale, nullptr, nullptr);
    EXPECT_EQ(sortedNames(MixedNames, locale, SortDirection::Ascending), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleOrderTest,
    ::testing::Values(
        // Chinese names first, as Chinese collation has them; by stroke count, and at
        // the same count (张 and 李, 張 and 陳) by radical.
        LocaleCase{
            "TaiwanByStrokes",
            "zh_TW.UTF-8",
            {"(null)", "", "一", "王", "张", "李", "張", "陳", "Alice", "bob", "émile", "Zoe"}},
        LocaleCase{
            "HongKongByStrokes",
            "zh_HK.UTF-8",
            {"(null)", "", "一", "王", "张", "李", "張", "陳", "Alice", "bob", "émile", "Zoe"}},
        // By pinyin: chen, li, wang, yi, zhang (simplified before traditional).
        LocaleCase{
            "ChinaByPinyin",
            "zh_CN.UTF-8",
            {"(null)", "", "陳", "李", "王", "一", "张", "張", "Alice", "bob", "émile", "Zoe"}},
        LocaleCase{
            "SingaporeByPinyin",
            "zh_SG.UTF-8",
            {"(null)", "", "陳", "李", "王", "一", "张", "張", "Alice", "bob", "émile", "Zoe"}},
        // Root: letter case and accents only after the letters, Latin before Han, Han
        // by its own order (not the code point order of the bytes for "Zoe" < "bob").
        LocaleCase{
            "CByRoot",
            "C",
            {"(null)", "", "Alice", "bob", "émile", "Zoe", "一", "张", "張", "李", "王", "陳"}},
        LocaleCase{
            "PosixByRoot",
            "POSIX",
            {"(null)", "", "Alice", "bob", "émile", "Zoe", "一", "张", "張", "李", "王", "陳"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The first setting that is neither unset nor empty decides, and a later one is not consulted even
// when the first is "C" or "POSIX": with "C" before "zh_TW.UTF-8" the result is "", the root. The
// encoding after the dot and the modifier after @ are dropped, so "sv_SE.UTF-8@euro" gives
// "sv_SE". Chinese locales gain an explicit collation by region: stroke for TW, HK and MO, pinyin
// for CN, SG and plain "zh".
TEST(LocaleForTest, TakenAsTheCLibraryTakesIt)
{
    struct Case {
        const char *all, *collate, *lang, *expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, ""},
        {"", "", "", ""},
        {"C", "zh_TW.UTF-8", nullptr, ""},
        {"POSIX", nullptr, "zh_CN.UTF-8", ""},
        {"C.UTF-8", nullptr, nullptr, ""},
        {nullptr, "zh_TW.UTF-8", "zh_CN.UTF-8", "zh@collation=stroke"},
        {"", "", "zh_CN.UTF-8", "zh@collation=pinyin"},
        {"zh_MO", nullptr, nullptr, "zh@collation=stroke"},
        {"zh_HK.Big5HKSCS", nullptr, nullptr, "zh@collation=stroke"},
        {"zh_SG.GBK", nullptr, nullptr, "zh@collation=pinyin"},
        {"zh", nullptr, nullptr, "zh@collation=pinyin"},
        {"sv_SE.UTF-8@euro", nullptr, nullptr, "sv_SE"},
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE"},
    };
    // An unset value prints as "-" and an empty one as nothing, so the two can be told apart in a
    // failure.
    for (const Case &c : cases)
        EXPECT_EQ(NameCollation::localeFor(c.all, c.collate, c.lang), c.expected)
            << (c.all ? c.all : "-") << " " << (c.collate ? c.collate : "-") << " "
            << (c.lang ? c.lang : "-");
}

/// Names of many kinds, many of them equal or equal but for case and accents.
std::vector<std::optional<std::string>> variedNames(std::size_t count)
{
    const char *parts[] = {"an",
                           "Ben",
                           "ca",
                           "da",
                           "El",
                           "fi",
                           "ha",
                           "is",
                           "jo",
                           "li",
                           "MA",
                           "ni",
                           "ol",
                           "pa",
                           "ro",
                           "sa",
                           "ta",
                           "ul",
                           "vi",
                           "xi",
                           "zo",
                           "é",
                           "è",
                           "ë",
                           "Å",
                           "ä",
                           "ö",
                           "ø",
                           "æ",
                           "ß",
                           "ch",
                           "ll",
                           "ñ",
                           "ł",
                           "ı",
                           "e\xCC\x81",
                           "a\xCC\x8A",
                           "\xCC\x88",
                           "_",
                           ".",
                           "-",
                           " ",
                           "'",
                           "1",
                           "9",
                           "10",
                           "007",
                           "王",
                           "張",
                           "张",
                           "陳",
                           "陈",
                           "李",
                           "一",
                           "乙",
                           "𠀀",
                           "さ",
                           "と",
                           "サ",
                           "ー",
                           "김",
                           "이",
                           "ᄀ",
                           "ᅡ",
                           "ק",
                           "ب",
                           "ก",
                           "เ",
                           "ไก",
                           "Ж",
                           "й",
                           "и\xCC\x86",
                           "Ω",
                           "ω",
                           "ＡＢ",
                           "ｶ",
                           "①",
                           "😀",
                           "\xEF\xBF\xBD",
                           "\xFF",
                           "\xEF\xB7\x90",
                           "A",
                           "a",
                           "ǆ",
                           "ǅ",
                           "Ǆ"};
    // A constant seed, so that a failing position can be met again on the next run.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> part(0, std::size(parts) - 1);
    std::uniform_int_distribution<int> length(0, 6);
    std::vector<std::optional<std::string>> names;
    for (std::size_t i = 0; i < count; ++i) {
        // Tested before the repeats below: position 0 is a null, so there is already a name to
        // draw from when position 5 asks for one.
        if (i % 97 == 0) {
            names.push_back(std::nullopt);
            continue;
        }
        if (i % 5 == 0 && !names.empty()) {
            // The draw can hit a null as well, so nulls are repeated along with the texts.
            names.push_back(names[random() % names.size()]); // equal names
            continue;
        }
        std::string s;
        // A length of 0 is possible and leaves the name empty, unless the long tail is added
        // below.
        for (int k = length(random); k > 0; --k)
            s += parts[part(random)];
        // Some longer than a key holds whole.
        if (i % 11 == 0)
            s += "abcdefghijklmn";
        names.push_back(s);
    }
    return names;
}

/// Short names of a few letters in both cases, digits and marks, many of them equal but for
/// the case of some letters, beside ones with an accent or a wide letter.
std::vector<std::optional<std::string>> caseVariedNames(std::size_t count)
{
    const char *parts[] = {"a", "A", "b", "B", "k", "K", "1", "_", ".", "é", "Ａ"};
    std::mt19937 random(11);
    // Ends at index 8, so the ordinary names never draw the last two parts, "é" and the wide "Ａ".
    std::uniform_int_distribution<std::size_t> part(0, std::size(parts) - 3);
    std::uniform_int_distribution<int> length(1, 5);
    std::vector<std::optional<std::string>> names;
    for (std::size_t i = 0; i < count; ++i) {
        std::string s;
        // Each thirteenth name is built from those last two parts alone: the index is 10 less 0 or
        // 1. The other names stay with plain letters, digits and marks.
        for (int k = length(random); k > 0; --k)
            s += parts[i % 13 == 0 ? std::size(parts) - 1 - random() % 2 : part(random)];
        names.push_back(s);
    }
    return names;
}

class IcuOrderTest : public ::testing::TestWithParam<const char *>
{
};

// Sorts the same names twice, once with a stable sort that asks the collation about each pair and
// once with sortByName, and wants the same position at each place. Comparing positions, not texts,
// also catches equal names that changed places.
TEST_P(IcuOrderTest, AsIcuOrdersThemAndStable)
{
    // Enough for both cores.
    for (const auto &names : {variedNames(40000), caseVariedNames(40000)}) {
        NameCollation collation(GetParam());
        for (SortDirection direction : {SortDirection::Ascending, SortDirection::Descending}) {
            std::vector<std::uint32_t> expected(names.size());
            for (std::size_t i = 0; i < names.size(); ++i)
                expected[i] = static_cast<std::uint32_t>(i);
            std::stable_sort(
                expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
                    // A null compares as an empty name, so the two are equal here and stay in the
                    // order they came.
                    const int c = collation.compare(names[a].value_or(""), names[b].value_or(""));
                    // Descending turns the comparison round rather than reversing the finished
                    // list: equal names still give false both ways, so the stable sort leaves them
                    // in their first order.
                    return direction == SortDirection::Ascending ? c < 0 : c > 0;
                });
            Rows rows(names);
            std::atomic<bool> cancel{false};
            const auto order = sortByName(rows.snapshot, 0, collation, direction, cancel);
            ASSERT_TRUE(order);
            // Checked before the loop, which indexes the result by the positions of the expected
            // one.
            ASSERT_EQ(order->size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ((*order)[i], expected[i])
                    << "at " << i << ": \"" << names[(*order)[i]].value_or("(null)") << "\" for \""
                    << names[expected[i]].value_or("(null)") << "\""
                    << (direction == SortDirection::Ascending ? " ascending" : " descending");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Collators, IcuOrderTest,
                         ::testing::Values("", "zh@collation=pinyin", "zh@collation=stroke",
                                           "en_US", "sv_SE", "es", "de@collation=phonebook", "ja",
                                           "ko", "th", "fr_CA", "da"),
                         [](const auto &info) {
                             // Test names take only letters, digits and underscores and may not be
                             // empty: "" becomes "root", and "zh@collation=pinyin" becomes
                             // "zh_collation_pinyin".
                             std::string n = info.param[0] ? info.param : "root";
                             for (char &c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

TEST(SortOrderTest, EqualNamesKeepTheServersOrderBothWays)
{
    const std::vector<std::optional<std::string>> names{"b", "a", "B",          "a",
                                                        "",  "b", std::nullopt, "a"};
    Rows rows(names);
    NameCollation root("");
    std::atomic<bool> cancel{false};
    // Four groups: the empty name and the null (4, 6), "a" (1, 3, 7), "b" (0, 5) and "B" (2).
    // Descending reverses the groups but not the positions inside them; reading the ascending list
    // backwards would give 2, 5, 0 and so on.
    EXPECT_EQ(sortByName(rows.snapshot, 0, root, SortDirection::Ascending, cancel).value(),
              (std::vector<std::uint32_t>{4, 6, 1, 3, 7, 0, 5, 2}));
    EXPECT_EQ(sortByName(rows.snapshot, 0, root, SortDirection::Descending, cancel).value(),
              (std::vector<std::uint32_t>{2, 0, 5, 1, 3, 7, 4, 6}));
}

// Digits count by value, wide ones too: "０８" is 8, and "9" and "0009" are equal and keep their
// order. Letters come after numbers and compare without case, or "X2" would precede "x1".
TEST(SortOrderTest, NumbersInNaturalOrder)
{
    const std::vector<std::optional<std::string>> numbers{
        "10",         "9",   "0009", "",   "100", "2-1", "1.10",
        std::nullopt, "1.9", "０８", "x1", "X2",  "a10", "a9"};
    Rows rows({}, numbers);
    std::atomic<bool> cancel{false};
    std::vector<std::string> out;
    const std::vector<std::uint32_t> order =
        sortByNumber(rows.snapshot, 2, SortDirection::Ascending, cancel).value();
    for (std::uint32_t pos : order)
        out.push_back(numbers[pos].value_or("(null)"));
    // Separators left out as find leaves them: 1.9 is 19, 1.10 is 110, 2-1 is 21.
    EXPECT_EQ(out, (Names{"", "(null)", "０８", "9", "0009", "10", "1.9", "2-1", "100", "1.10",
                          "a9", "a10", "x1", "X2"}));
}

TEST(SortOrderTest, PlainNumbersSortAsTheRestDo)
{
    // Digits only take a quicker road; both must agree, both ways and stable. Small values,
    // many close together (one bucket), any length up to nineteen digits, and leading zeros
    // beyond nineteen.
    std::vector<std::optional<std::string>> numbers;
    std::mt19937_64 random(3);
    for (int i = 0; i < 30000; ++i) {
        switch (i % 4) {
        case 0:
            // When i also divides by 3 the text gets "-0", so it is no longer digits only: "12-0"
            // has to find its place among the plain numbers as 120.
            numbers.push_back(std::to_string(random() % 5000) + (i % 3 ? "" : "-0"));
            break;
        case 1:
            numbers.push_back(std::to_string(1000000 + random() % 3000));
            break;
        case 2:
            // The remainder is taken first and keeps the value within nineteen digits; the shift
            // by 0 to 59 bits then spreads the lengths from long down to a single digit.
            numbers.push_back(std::to_string(random() % 10000000000000000000u >> (random() % 60)));
            break;
        default:
            // About one in four gets sixteen zeros in front; with a six-digit value that makes 22
            // characters for a number below 900000.
            numbers.push_back(std::string(random() % 4 ? 1 : 16, '0') +
                              std::to_string(random() % 900000));
        }
    }
    Rows rows({}, numbers);
    std::atomic<bool> cancel{false};
    for (SortDirection direction : {SortDirection::Ascending, SortDirection::Descending}) {
        const auto order = sortByNumber(rows.snapshot, 2, direction, cancel).value();
        ASSERT_EQ(order.size(), numbers.size());
        for (std::size_t i = 1; i < order.size(); ++i) {
            // compareNatural is the yardstick for both roads. Checking neighbours is enough: if
            // each pair is in order and equal values have rising positions, no position can appear
            // twice.
            const int c = compareNatural(*numbers[order[i - 1]], *numbers[order[i]]);
            ASSERT_TRUE(direction == SortDirection::Ascending ? c <= 0 : c >= 0)
                << i << ": " << *numbers[order[i - 1]] << " " << *numbers[order[i]];
            if (c == 0) {
                ASSERT_LT(order[i - 1], order[i]) << i;
            }
        }
    }
}

TEST(SortOrderTest, CancelledSortGivesNothing)
{
    Rows rows(variedNames(100));
    NameCollation root("");
    // Set before the sorts begin, so even a hundred rows must yield an empty result and not a
    // finished order. The number sort runs over a column of nulls here, as only names were given.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(sortByName(rows.snapshot, 0, root, SortDirection::Ascending, cancel));
    EXPECT_FALSE(sortByNumber(rows.snapshot, 2, SortDirection::Ascending, cancel));
}

} // namespace
