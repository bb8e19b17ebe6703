// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/data/DataSetTestSupport.h"

#include "session/Exceptions.h"

#include <gtest/gtest.h>

namespace
{

// Checks what a text written to a field turns into, and how the fields describe themselves. One
// table lists texts that are accepted, with the stored result after cutting or normalizing; a
// second lists integer texts that must be refused without changing the field. The last test goes
// through the properties of the five fields in order.
struct TextCase {
    const char *name;
    const char *field;
    std::string written;
    std::optional<std::string> stored; // nullopt: the field reads as null
};

std::ostream &operator<<(std::ostream &os, const TextCase &c)
{
    return os << c.name;
}

class FieldTextTest : public ::testing::TestWithParam<TextCase>
{
};

// Checks the value in the edit buffer first and then again after the post. The modified flag must
// be set even if the text equals the old one, as when "1" is written over the "1" from letterRows.
TEST_P(FieldTextTest, WriteStoresExpectedValue)
{
    const TextCase &c = GetParam();
    TSimpleDataSet ds;
    ds.openWithRows(letterRows(1));
    ds.edit();
    TField &f = *ds.findField(c.field);
    f.setText(c.written);
    EXPECT_TRUE(ds.modified());
    EXPECT_EQ(f.isNull(), !c.stored.has_value());
    EXPECT_EQ(f.text(), c.stored.value_or(""));
    // Null results stop here, because the fields are required and a post would be refused.
    if (c.stored) {
        // It survives the post into the cache unchanged.
        ds.post();
        EXPECT_EQ(f.text(), *c.stored);
    }
}

// Limits count characters, not bytes: 12 of the 13 Chinese characters stay, though they take 36
// bytes in UTF-8. Overlong text is cut without an error. Integers are stored in canonical form, so
// " +007 " reads back as "7", and the two extremes of the 32-bit range are accepted.
INSTANTIATE_TEST_SUITE_P(
    Writes, FieldTextTest,
    ::testing::Values(TextCase{"LatinFits", "name", "abcdefghijkl", "abcdefghijkl"},
                      TextCase{"LatinCutAtTwelve", "name", "abcdefghijklm", "abcdefghijkl"},
                      TextCase{"ChineseCutAtTwelve", "name", "一二三四五六七八九十甲乙丙",
                               "一二三四五六七八九十甲乙"},
                      TextCase{"ChineseFits", "name", "ab一二三四", "ab一二三四"},
                      TextCase{"FourByteCharacters", "name", "😀😀😀😀", "😀😀😀😀"},
                      TextCase{"PasswordCutAtThirty", "password", std::string(31, 'x'),
                               std::string(30, 'x')},
                      TextCase{"SpecialCharactersKept", "number", "a'b\"c\\d;e%_", "a'b\"c\\d;e%_"},
                      TextCase{"EmptyStringIsNull", "name", "", std::nullopt},
                      TextCase{"IntegerOne", "languages", "1", "1"},
                      TextCase{"IntegerNegative", "control", "-2147483648", "-2147483648"},
                      TextCase{"IntegerMax", "control", "2147483647", "2147483647"},
                      TextCase{"IntegerCanonical", "control", " +007 ", "7"},
                      TextCase{"IntegerEmptyIsNull", "languages", "", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

class IntegerRefusedTest : public ::testing::TestWithParam<const char *>
{
};

// Matches the full message, which must quote the text as it was written, and then makes sure the
// old value is still in the buffer.
TEST_P(IntegerRefusedTest, RefusedWithFieldAndText)
{
    TSimpleDataSet ds;
    ds.openWithRows(letterRows(1));
    ds.edit();
    const std::string text = GetParam();
    try {
        ds.findField("languages")->setText(text);
        FAIL() << "accepted " << text;
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), "'" + text + "' is not a valid integer value for field 'languages'");
    }
    // The 1 that letterRows put there.
    EXPECT_EQ(ds.findField("languages")->text(), "1"); // unchanged
}

// 2147483648 and -2147483649 lie just one outside the 32-bit range on either side. Spaces around a
// number are accepted elsewhere, but not between digits, and a sign needs digits after it.
INSTANTIATE_TEST_SUITE_P(Texts, IntegerRefusedTest,
                         ::testing::Values("abc", "1.5", "2147483648", "-2147483649", "0x10", "1 2",
                                           "+-1", "--1", "+"));

// The dataset is never opened here: its fields and their properties exist from construction on.
TEST(FieldTest, UsersFieldsInOrder)
{
    TSimpleDataSet ds;
    struct Expected {
        const char *name, *fieldName, *className;
        int size, displayWidth;
    };
    // The component name is the dataset name followed by the field name. Integer fields report
    // size 0 and a display width of 10, while for text fields both are the character limit.
    const Expected expected[] = {
        {"SimpleDataSet1name", "name", "TStringField", 12, 12},
        {"SimpleDataSet1password", "password", "TStringField", 30, 30},
        {"SimpleDataSet1number", "number", "TStringField", 30, 30},
        {"SimpleDataSet1languages", "languages", "TIntegerField", 0, 10},
        {"SimpleDataSet1control", "control", "TIntegerField", 0, 10},
    };
    // Stops the test here if the count is wrong, before the loop indexes five fields.
    ASSERT_EQ(ds.fields().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const TField &f = ds.field(i);
        EXPECT_EQ(f.name(), expected[i].name);
        EXPECT_EQ(f.fieldName(), expected[i].fieldName);
        EXPECT_EQ(f.displayName(), expected[i].fieldName);
        EXPECT_STREQ(f.className(), expected[i].className);
        EXPECT_EQ(f.size(), expected[i].size);
        EXPECT_EQ(f.displayWidth(), expected[i].displayWidth);
        EXPECT_TRUE(f.required());
        EXPECT_EQ(f.index(), i);
    }
    // Compares addresses, so the lookup ignores case and returns the dataset's own field object.
    // An unknown name gives nullptr, not an exception.
    EXPECT_EQ(ds.findField("NAME"), &ds.field(0));
    EXPECT_EQ(ds.findField("nope"), nullptr);
}

} // namespace
