// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/data/DataSetTestSupport.h"

#include "data/Utf8Text.h"

#include <gtest/gtest.h>

namespace
{

// Twelve-character limits, as the name field has.
const std::string kLatin13 = "abcdefghijklm";
// Each character takes three bytes in UTF-8, so the first 36 bytes are twelve characters and the
// whole string is 39.
const std::string kChinese13 = "一二三四五六七八九十甲乙丙";
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // 5 code points
const std::string kAcute = "e\u0301";                                     // e + combining acute
// A flag is two code points shown as one character; cutting between them would leave half a flag.
const std::string kFlagTw = "\U0001F1F9\U0001F1FC";
const std::string kFlagJp = "\U0001F1EF\U0001F1F5";

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Expected results of cutting at twelve code points.
struct CutCase {
    const char *name;
    std::string text;
    std::string kept; // what twelve characters keep
};

std::ostream &operator<<(std::ostream &os, const CutCase &c)
{
    return os << c.name;
}

// The limit counts code points, but a cut may not split what is shown as one character. The family
// after seven letters ends at 7 + 5 = 12 and stays; after ten letters it would end at 15, so it
// goes whole and ten remain. In FlagsStayPaired the first flag ends at 11 and the second would end
// at 13, so eleven code points are kept. MixedOnePast keeps two letters and ten three-byte
// characters, hence the 30 bytes.
const CutCase kCutCases[] = {
    {"Empty", "", ""},
    {"LatinAtLimit", kLatin13.substr(0, 12), kLatin13.substr(0, 12)},
    {"LatinOnePast", kLatin13, kLatin13.substr(0, 12)},
    {"ChineseAtLimit", kChinese13.substr(0, 36), kChinese13.substr(0, 36)},
    {"ChineseOnePast", kChinese13, kChinese13.substr(0, 36)},
    {"MixedOnePast", "ab" + kChinese13.substr(0, 33), "ab" + kChinese13.substr(0, 30)},
    {"EmojiOnePast", repeat("\U0001F600", 13), repeat("\U0001F600", 12)},
    {"RareHanOnePast", repeat("\U00020BB7", 13), repeat("\U00020BB7", 12)},
    {"ZwjSequenceAtLimit", "abcdefg" + kFamily, "abcdefg" + kFamily},
    {"ZwjSequenceAcrossLimit", "abcdefghij" + kFamily, "abcdefghij"},
    {"CombiningMarkAtLimit", "abcdefghij" + kAcute, "abcdefghij" + kAcute},
    {"CombiningMarkAcrossLimit", "abcdefghijk" + kAcute, "abcdefghijk"},
    {"FlagAcrossLimit", "abcdefghijk" + kFlagTw, "abcdefghijk"},
    {"FlagsStayPaired", "abcdefghi" + kFlagTw + kFlagJp, "abcdefghi" + kFlagTw},
};

class CutTest : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(CutTest, KeepsWholeCharactersUpToTheLimit)
{
    EXPECT_EQ(cutToChars(GetParam().text, 12), GetParam().kept);
    // Checks the table itself: no expected text may exceed the limit, though it can fall short of
    // it when a sequence is dropped.
    EXPECT_LE(utf8Chars(GetParam().kept), 12u);
}

// Writing a field is the last place text is limited; every editor relies on it.
TEST_P(CutTest, WritingANewRecordsNameKeepsTheSameText)
{
    TSimpleDataSet ds;
    ds.openWithRows(letterRows(1));
    // A new record has no stored name that could raise the limit, so the plain twelve applies.
    ds.insert();
    ds.findField("name")->setText(GetParam().text);
    // Read back before any post, which shows that setText itself does the cutting.
    EXPECT_EQ(ds.findField("name")->asString(), GetParam().kept);
}

// Each text runs through both tests above, so cutting directly and writing a field cannot drift
// apart unnoticed.
INSTANTIATE_TEST_SUITE_P(Texts, CutTest, ::testing::ValuesIn(kCutCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CharCountTest, CountsCodePoints)
{
    EXPECT_EQ(utf8Chars(""), 0u);
    EXPECT_EQ(utf8Chars(kLatin13), 13u);
    EXPECT_EQ(utf8Chars(kChinese13), 13u);
    // Shown as one character, yet counted as three people and two joiners; the count is neither
    // bytes nor visible characters.
    EXPECT_EQ(utf8Chars(kFamily), 5u);
    EXPECT_EQ(utf8Chars(kAcute), 2u);
}

// What is written over the 15-character name, and what the field holds after the post.
struct WiderCase {
    const char *name;
    std::string written;
    std::string stored;
};

std::ostream &operator<<(std::ostream &os, const WiderCase &c)
{
    return os << c.name;
}

class WiderValueTest : public ::testing::TestWithParam<WiderCase>
{
};

// A name of 15 characters, as a wider column holds it: shortening it never cuts more than
// the user removed, and it cannot grow.
TEST_P(WiderValueTest, IsNeverCutBelowItsOwnLength)
{
    const std::string stored = kChinese13 + "xy";
    TSimpleDataSet ds;
    ds.openWithRows({row({stored.c_str(), "pw", "1", "1", "0"})});
    EXPECT_EQ(ds.findField("name")->asString(), stored); // read whole
    // The record must be in edit state before its field is written; the stored name is then the
    // old value that sets the limit.
    ds.edit();
    ds.findField("name")->setText(GetParam().written);
    ds.post();
    EXPECT_EQ(ds.findField("name")->asString(), GetParam().stored);
}

// The stored 15 characters replace twelve as the limit. Fourteen are kept although they exceed
// twelve, sixteen are cut to fifteen, and a short name is stored as written.
INSTANTIATE_TEST_SUITE_P(
    Writes, WiderValueTest,
    ::testing::Values(WiderCase{"OneRemoved", kChinese13 + "x", kChinese13 + "x"},
                      WiderCase{"Unchanged", kChinese13 + "xy", kChinese13 + "xy"},
                      WiderCase{"GrowthCutToItsLength", kChinese13 + "xyz", kChinese13 + "xy"},
                      WiderCase{"Short", "abc", "abc"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
