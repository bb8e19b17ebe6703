// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/FindFoldMatch.h"
#include "data/FindFoldScan.h"
#include "data/SimpleDataSet.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Checks two layers of the find function with tables of cases. FindFoldMatch is asked directly
// whether a search text matches a name or a number, and FindFoldScan is then run over an in-memory
// TSimpleDataSet to see which record it stops at. In the scan tests the order is fixed: fill the
// dataset, place the cursor, build the scan, step or run it to its end, and only then read the
// result. Expected positions are 0-based record indexes, so they depend on the order of the rows
// each test loads.
struct FoldCase {
    const char *name; // of the case
    const char *search;
    const char *userName;
    const char *number;
    bool expected;
};

// GoogleTest prints a failing parameter through this operator, found by argument-dependent lookup,
// so it has to stay in the same namespace as the struct. Without it the report would show raw
// bytes.
std::ostream &operator<<(std::ostream &os, const FoldCase &c)
{
    return os << c.name;
}

class FoldTest : public ::testing::TestWithParam<FoldCase>
{
};

TEST_P(FoldTest, SearchTextMatchesNameOrNumber)
{
    const FoldCase &c = GetParam();
    // One call tests both columns, and a hit in either is enough. Most cases leave one column
    // empty so that the result can be pinned on the other.
    EXPECT_EQ(FindFoldMatch(c.search).matches(c.userName, c.number), c.expected)
        << "'" << c.search << "' in name '" << c.userName << "' number '" << c.number << "'";
}

// The pinyin cases work by splitting the search text over neighbouring characters. "meil" is "mei"
// plus "l", the start of "ling", so it matches; "cl" fails because 美 between the two gets no
// piece. "chengm" fits 程明 as "cheng" plus "m", but on 陳美玲 the "g" left after "chen" does not begin
// "mei". The first field becomes part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, FoldTest,
    ::testing::Values(
        // Case and width (NFKC with case folding), both directions.
        FoldCase{"FullWidthFindsAscii", "ＡＢＣ１２３", "abc123", "", true},
        FoldCase{"AsciiFindsFullWidth", "abc123", "ＡＢＣ１２３", "", true},
        FoldCase{"UpperFindsLower", "ALICE", "alice", "", true},
        FoldCase{"LowerFindsUpper", "alice", "ALICE", "", true},
        FoldCase{"SharpSFoldsToSs", "strasse", "Straße", "", true},
        FoldCase{"LigatureFolds", "office", "oﬃce", "", true},
        FoldCase{"ComposedFindsDecomposed", "José", "Jose\xCC\x81", "", true},
        FoldCase{"DecomposedFindsComposed", "Jose\xCC\x81", "josé", "", true},
        FoldCase{"AccentIsNotIgnored", "jose", "José", "", false},
        // Traditional and simplified as one.
        FoldCase{"SimplifiedFindsTraditional", "陈", "陳美玲", "", true},
        FoldCase{"TraditionalFindsSimplified", "陳", "陈美玲", "", true},
        FoldCase{"MixedFormsFindEachOther", "陈美玲", "陳美玲", "", true},
        // Pinyin: pieces of consecutive characters, each a prefix of its syllable.
        FoldCase{"Initial", "c", "陳美玲", "", true},
        FoldCase{"PartOfSyllable", "che", "陳美玲", "", true},
        FoldCase{"WholeSyllables", "chenmei", "陳美玲", "", true},
        FoldCase{"SpacesIgnored", "chen mei ling", "陈美玲", "", true},
        FoldCase{"Initials", "cml", "陳美玲", "", true},
        FoldCase{"InitialsThenSyllable", "cmling", "陳美玲", "", true},
        FoldCase{"CapitalPinyin", "CML", "陳美玲", "", true},
        FoldCase{"FullWidthPinyin", "ｃｍｌ", "陳美玲", "", true},
        FoldCase{"PinyinInTheMiddle", "meil", "陳美玲", "", true},
        FoldCase{"TypingOnFindsChengMing", "chengm", "程明", "", true},
        FoldCase{"TypingOnNotChenMei", "chengm", "陳美玲", "", false},
        FoldCase{"ChanNotChen", "chan", "陳美玲", "", false},
        FoldCase{"ChanNotCheng", "chan", "程明", "", false},
        FoldCase{"PiecesMustBeConsecutive", "cl", "陳美玲", "", false},
        FoldCase{"LongerThanSyllable", "chenx", "陳美玲", "", false},
        FoldCase{"CharacterNotHomophone", "陈", "晨", "", false},
        FoldCase{"HomophoneByPinyinOnly", "chen", "晨", "", true},
        // Mixed text: Latin letters and Chinese characters in one run.
        FoldCase{"LatinThenChinese", "annchen", "Ann陳美", "", true},
        FoldCase{"ChineseThenLatin", "chenann", "陳Ann", "", true},
        FoldCase{"CharacterThenPinyin", "陈mei", "陳美玲", "", true},
        FoldCase{"LatinNameStillFound", "ann", "陳Ann", "", true},
        // Substrings, whole characters.
        FoldCase{"Substring", "美玲", "陳美玲", "", true},
        FoldCase{"LatinSubstring", "lic", "Alice", "", true},
        FoldCase{"NotInName", "bob", "alice", "", false},
        // Numbers: separators on both sides left out; full-width digits.
        FoldCase{"NumberWithoutSeparators", "0912345", "", "0912-345-678", true},
        FoldCase{"NumberWithSeparators", "(0912) 345.678", "", "0912345678", true},
        FoldCase{"FullWidthDigits", "０９１２", "", "0912-345", true},
        FoldCase{"FullWidthDigitsStored", "0912", "", "０９１２－３４５", true},
        FoldCase{"NumberNotFound", "0913", "", "0912-345-678", false},
        FoldCase{"SeparatorsNotIgnoredInName", "ab", "a-b", "", false},
        // Bad input: no crash, a clear answer.
        FoldCase{"ControlCharacters", "\x01\x02\x1b", "alice", "123", false},
        FoldCase{"LoneSurrogateBytes", "\xED\xA0\x80", "alice", "123", false},
        FoldCase{"InvalidUtf8", "\xFF\xFE\xC0", "alice", "123", false},
        FoldCase{"Emoji", "\xF0\x9F\x98\x80", "hi\xF0\x9F\x98\x80", "", true},
        FoldCase{"EmojiNotThere", "\xF0\x9F\x98\x80", "alice", "", false},
        FoldCase{"OnlySpaces", "   ", "a b", "1 2", false}),
    [](const auto &info) { return std::string(info.param.name); });

// A plain TEST can share the suite name because the parameterised cases are registered as
// Rules/FoldTest.
TEST(FoldTest, LongSearchTextsEndWithAnAnswer)
{
    // 10,000 characters of each kind: longer than any name, so no match, and no hang.
    for (const std::string unit : {"a", "陳", "\xF0\x9F\x98\x80", "\x01", "\xED\xA0\x80"}) {
        std::string text;
        for (int i = 0; i < 10000; ++i)
            text += unit;
        // Built once per text and asked twice, so the same object must answer correctly for more
        // than one record.
        const FindFoldMatch match(text);
        EXPECT_FALSE(match.matches("陳美玲", "0912")) << unit;
        EXPECT_FALSE(match.matches("aaaa", "aaaa")) << unit;
    }
    // A long pinyin search still matches a name it spells out.
    EXPECT_TRUE(FindFoldMatch(std::string(70, 'a') + "b").matches(std::string(80, 'a') + "b", ""));
    // Six rounds of "chenmeiling" make 66 letters to be split over 18 characters, which must all
    // be used in order.
    EXPECT_TRUE(FindFoldMatch("chenmeilingchenmeilingchenmeilingchenmeilingchenmeilingchenmeiling")
                    .matches("陳美玲陳美玲陳美玲陳美玲陳美玲陳美玲", ""));
}

TEST(FoldTest, EmptyAfterFolding)
{
    EXPECT_TRUE(FindFoldMatch("").empty());
    EXPECT_TRUE(FindFoldMatch(" \t\xE3\x80\x80").empty()); // ideographic space too
    // Separators are dropped only when comparing numbers. A name keeps them, so a lone dash is
    // still something to look for.
    EXPECT_FALSE(FindFoldMatch("-").empty());
}

// ---- the search over the dataset ----

std::vector<TSimpleDataSet::MemoryRow> people()
{
    auto row = [](const char *name, const char *number) {
        return TSimpleDataSet::MemoryRow{std::string(name), std::string("pw"), std::string(number),
                                         std::string("1"), std::string("0")};
    };
    // The scan cases rely on this order: "chen" matches records 1 and 3, one name in traditional
    // and one in simplified characters, and the other names match only themselves.
    return {row("alice", "100"), row("陳美玲", "0912-345-678"), row("bob", "200"),
            row("陈大明", "300"), row("carol", "400")};
}

struct ScanCase {
    const char *name;
    std::size_t current; // 0-based
    const char *search;
    FindFoldScan::Direction direction;
    int found; // -1: none
    bool wrapped;
};

std::ostream &operator<<(std::ostream &os, const ScanCase &c)
{
    return os << c.name;
}

class ScanTest : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(ScanTest, FindsInOrderAndWraps)
{
    const ScanCase &c = GetParam();
    TSimpleDataSet ds;
    ds.openWithRows(people());
    // Must come after the rows are loaded and before the scan is built, since the search is to
    // start from this record.
    ds.moveToRow(c.current);
    FindFoldScan scan(ds, c.search, c.direction);
    // One record a step: the search must carry its place from step to step.
    while (!scan.step(1)) {
    }
    // Leaves before the cast below, which would turn -1 into a huge index. The wrapped flag is not
    // checked when nothing is found.
    if (c.found < 0) {
        EXPECT_FALSE(scan.found());
        return;
    }
    ASSERT_TRUE(scan.found());
    EXPECT_EQ(*scan.found(), static_cast<std::size_t>(c.found));
    EXPECT_EQ(scan.wrapped(), c.wrapped);
}

using D = FindFoldScan::Direction;
// Next and Prior leave the current record until last. From 3, Next looks at 4, 0 and then 1, so it
// has wrapped; with "alice" at 0 as the only match, it goes all the way round and returns to 0,
// also wrapped. Prior from 1 looks at 0, 4 and then 3.
INSTANTIATE_TEST_SUITE_P(
    Navigation, ScanTest,
    ::testing::Values(ScanCase{"CurrentRecordFirst", 1, "chen", D::FromCurrent, 1, false},
                      ScanCase{"OnwardFromCurrent", 2, "chen", D::FromCurrent, 3, false},
                      ScanCase{"WrapsToTheTop", 4, "chen", D::FromCurrent, 1, true},
                      ScanCase{"NextSkipsCurrent", 1, "chen", D::Next, 3, false},
                      ScanCase{"NextWraps", 3, "chen", D::Next, 1, true},
                      ScanCase{"NextFromLastWraps", 4, "alice", D::Next, 0, true},
                      ScanCase{"OnlyMatchIsCurrent", 0, "alice", D::Next, 0, true},
                      ScanCase{"PriorGoesBack", 3, "chen", D::Prior, 1, false},
                      ScanCase{"PriorWrapsToTheBottom", 1, "chen", D::Prior, 3, true},
                      ScanCase{"PriorFromFirstWraps", 0, "carol", D::Prior, 4, true},
                      ScanCase{"NumberFound", 0, "0912345", D::FromCurrent, 1, false},
                      ScanCase{"NoMatch", 2, "zed", D::FromCurrent, -1, false},
                      ScanCase{"NothingToLookFor", 2, "  ", D::Next, -1, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ScanTest, RecordsChangedBetweenStepsStartTheSearchAgain)
{
    TSimpleDataSet ds;
    ds.openWithRows(people());
    FindFoldScan scan(ds, "dave", D::FromCurrent);
    // Two of the five records are done, so the search is unfinished and can still be disturbed.
    ASSERT_FALSE(scan.step(2));
    // A record the search had passed is now the one it looks for.
    ds.edit();
    ds.field(0).setText("dave");
    ds.post();
    while (!scan.step(1)) {
    }
    ASSERT_TRUE(scan.found());
    // Merely carrying on would cover records 2 to 4 and find nothing. Only a fresh start reaches
    // record 0 again.
    EXPECT_EQ(*scan.found(), 0u);
}

TEST(ScanTest, InsertStateSearchesTheRecordsAroundTheNewOne)
{
    TSimpleDataSet ds;
    ds.openWithRows(people());
    ds.moveToRow(2);
    // The insert is never posted, so both searches below run while the new record is still open.
    ds.insert(); // the new record sits at display row 2, before bob
    FindFoldScan next(ds, "bob", D::Next);
    next.run();
    ASSERT_TRUE(next.found());
    EXPECT_EQ(*next.found(), 2u);
    EXPECT_FALSE(next.wrapped());
    // The found index does not count the unposted record, while the display row does: bob stays
    // record 2 but is shown at row 3.
    EXPECT_EQ(ds.displayRowOf(*next.found()), 3u);
    // Going back from the new record, the first one met is record 1, directly above it.
    FindFoldScan prior(ds, "chen", D::Prior);
    prior.run();
    ASSERT_TRUE(prior.found());
    EXPECT_EQ(*prior.found(), 1u);
}

TEST(ScanTest, LongTableSearchedOnBothCoresFindsTheFirstMatch)
{
    // Long enough to be split between two threads; the match in the first half must win
    // over the one in the second, and a match met after the end counts as wrapped.
    std::vector<TSimpleDataSet::MemoryRow> rows;
    // The generated names and numbers contain none of the letters c, m or l, so only the two
    // records set below can match "cml".
    for (int i = 0; i < 200000; ++i)
        rows.push_back({"user" + std::to_string(i), std::string("pw"), std::to_string(i),
                        std::string("1"), std::string("0")});
    auto set = [&](std::size_t i, const char *name) { rows[i][0] = std::string(name); };
    set(150000, "陳美玲");
    set(60000, "陈美玲");
    TSimpleDataSet ds;
    ds.openWithRows(rows);
    ds.moveToRow(50000);
    FindFoldScan forward(ds, "cml", D::FromCurrent);
    forward.run();
    ASSERT_TRUE(forward.found());
    // Starting at 50000, record 60000 comes before 150000, whichever thread finishes first.
    EXPECT_EQ(*forward.found(), 60000u);
    FindFoldScan backward(ds, "cml", D::Prior);
    backward.run();
    ASSERT_TRUE(backward.found());
    // Backwards from 50000 there is no match down to 0, so the search goes on from 199999 and
    // meets 150000 before 60000.
    EXPECT_EQ(*backward.found(), 150000u);
    EXPECT_TRUE(backward.wrapped());
}

} // namespace
