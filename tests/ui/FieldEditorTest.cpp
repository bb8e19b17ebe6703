// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/ui/FormFixture.h"

#include "data/SimpleDataSet.h"
#include "ui/controls/TDBCheckBox.h"
#include "ui/controls/TDBEdit.h"
#include "ui/controls/TDBGrid.h"
#include "ui/controls/TDBRadioGroup.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QRadioButton>
#include <QTest>

using B = TDBNavigator::Button;

namespace
{

// Ten characters, each one QChar in a QString but three bytes in UTF-8, so the limit tests below
// can tell a count of characters from a count of bytes.
const QString kChinese = QStringLiteral("中文字測試漢字輸入法");

} // namespace

// A new record shows the box unchecked although its field is still null. Post reports the first
// field without a value, moves the focus to its editor, and leaves the record in Insert so that it
// can be completed.
TEST_F(FormTest, PostOfAnUntouchedNewRecordNamesName)
{
    openForm({user("alice", "pw", "1")});
    press(B::Insert);
    EXPECT_EQ(checkBox()->checkState(), Qt::Unchecked);
    EXPECT_EQ(fieldText("control"), "<null>");
    press(B::Post);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Field 'name' must have a value."});
    EXPECT_EQ(focusName(), "DBEdit2");
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    EXPECT_EQ(checkBox()->checkState(), Qt::Unchecked);
}

// Missing values are reported one at a time: each Post names the next empty field, and filling
// that one brings up the following error.
TEST_F(FormTest, PostNamesLanguagesThenControl)
{
    openForm();
    // Puts the focus on the name before Insert, so that the typing after it goes into the name.
    clickOn(edit("DBEdit2"));
    press(B::Insert);
    typeText("dora");
    clickOn(edit("DBEdit3"));
    typeText("secret");
    clickOn(edit("DBEdit4"));
    typeText("400");
    press(B::Post);
    ASSERT_EQ(dialogs.errors, std::vector<std::string>{"Field 'languages' must have a value."});
    EXPECT_EQ(focusName(), "繁體中文"); // none selected: the first button
    clickOn(languageButton(1));
    press(B::Post);
    ASSERT_EQ(dialogs.errors.size(), 2u);
    EXPECT_EQ(dialogs.errors[1], "Field 'control' must have a value.");
    EXPECT_EQ(focusName(), "DBCheckBox1");
    EXPECT_EQ(checkBox()->checkState(), Qt::Unchecked);
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    // The refused posts keep what was typed; the six letters of "secret" show as six stars.
    EXPECT_EQ(edit("DBEdit3")->displayText(), "******");
}

// How often the box is clicked on a new record, and the value the server must then hold.
struct ClickCase {
    const char *name;
    int clicks;
    const char *stored;
};

std::ostream &operator<<(std::ostream &os, const ClickCase &c)
{
    return os << c.name;
}

class CheckBoxClickTest : public FormTest, public ::testing::WithParamInterface<ClickCase>
{
};

// The whole road of a new user through the editors and the navigator's Post.
TEST_P(CheckBoxClickTest, NewUserThroughTheEditorsReachesTheServer)
{
    openForm({user("alice", "pw", "1")});
    clickOn(edit("DBEdit2"));
    press(B::Insert);
    typeText("erin");
    clickOn(edit("DBEdit3"));
    typeText("pass word");
    clickOn(edit("DBEdit4"));
    typeText("0912");
    clickOn(languageButton(0));
    // The field starts as null: the first click makes it 1 and the second 0.
    for (int i = 0; i < GetParam().clicks; ++i)
        clickOn(checkBox());
    press(B::Post);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    const std::vector<ServerRow> rows = db().users();
    ASSERT_EQ(rows.size(), 2u);
    // The new user is the second row, after alice. The number keeps its leading zero because it is
    // handled as text.
    EXPECT_EQ(rows[1], user("erin", "pass word", "0912", "1", GetParam().stored));
    EXPECT_EQ(grid()->model()->data(grid()->model()->index(0, 1)).toString(), "erin");
}

INSTANTIATE_TEST_SUITE_P(Clicks, CheckBoxClickTest,
                         ::testing::Values(ClickCase{"OnceStoresOne", 1, "1"},
                                           ClickCase{"TwiceStoresZero", 2, "0"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A stored value that is neither 0 nor 1 shows as grayed. One click goes straight to checked, and
// Post replaces the 2 with a 1.
TEST_F(FormTest, StoredControlTwoShowsGrayedAndOneClickStoresOne)
{
    openForm({user("alice", "pw", "1", "1", "2")});
    EXPECT_EQ(checkBox()->checkState(), Qt::PartiallyChecked);
    clickOn(checkBox());
    EXPECT_EQ(checkBox()->checkState(), Qt::Checked);
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
    press(B::Post);
    // Column 4 is the control field, after name, password, number and languages.
    EXPECT_EQ(db().users()[0][4], "1");
}

// Insert shows the null field as unchecked, but Escape reads the field again, and a null read that
// way shows as grayed.
TEST_F(FormTest, EscapeInTheCheckBoxAfterInsertShowsGrayed)
{
    openForm({user("alice", "pw", "1")});
    // Takes the focus without a click, which would change the value.
    checkBox()->setFocus(Qt::OtherFocusReason);
    press(B::Insert);
    EXPECT_EQ(checkBox()->checkState(), Qt::Unchecked);
    key(Qt::Key_Escape);
    EXPECT_EQ(checkBox()->checkState(), Qt::PartiallyChecked);
}

// With no record to edit, the click first inserts one and still counts as a click, so the box ends
// up checked and the finished record stores 1.
TEST_F(FormTest, ClickOnTheBoxOfAnEmptyTableStartsARecord)
{
    openForm();
    clickOn(checkBox());
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    EXPECT_EQ(checkBox()->checkState(), Qt::Checked);
    clickOn(edit("DBEdit2"));
    typeText("fay");
    clickOn(edit("DBEdit3"));
    typeText("x");
    clickOn(edit("DBEdit4"));
    typeText("5");
    clickOn(languageButton(1));
    press(B::Post);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    EXPECT_EQ(db().users(), std::vector<ServerRow>{user("fay", "x", "5", "0", "1")});
}

TEST_F(FormTest, LanguageOutsideTheChoicesSelectsNoButton)
{
    openForm({user("alice", "pw", "1", "7", "1")});
    EXPECT_EQ(languages()->itemIndex(), -1);
    EXPECT_FALSE(languageButton(0)->isChecked());
    EXPECT_FALSE(languageButton(1)->isChecked());
    clickOn(edit("DBEdit4"));
    // With no button checked, Tab goes from DBEdit4 past the radio group to the check box.
    key(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "DBCheckBox1");
}

// One click must do both: put the data set into Edit and select the button that was clicked.
TEST_F(FormTest, RadioClickInBrowseAsksForEditFirst)
{
    openForm({user("alice", "pw", "1", "1", "1")});
    EXPECT_TRUE(languageButton(0)->isChecked());
    clickOn(languageButton(1));
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
    EXPECT_TRUE(languageButton(1)->isChecked());
    EXPECT_FALSE(languageButton(0)->isChecked());
    key(Qt::Key_Escape); // re-reads the field
    EXPECT_TRUE(languageButton(0)->isChecked());
}

// The editor is read-only while browsing. The first key asks for Edit, and the character itself
// must not be lost on the way.
TEST_F(FormTest, TypingIntoABrowsedEditorStartsEditWithThatCharacter)
{
    openForm({user("alice", "pw", "1")});
    EXPECT_TRUE(edit("DBEdit2")->isReadOnly());
    edit("DBEdit2")->setFocus(Qt::TabFocusReason); // entered by keyboard: all selected
    typeText("Z");
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
    EXPECT_EQ(edit("DBEdit2")->text(), "Z");
    EXPECT_FALSE(edit("DBEdit2")->isReadOnly());
    key(Qt::Key_Escape);
    EXPECT_EQ(edit("DBEdit2")->text(), "alice");
    EXPECT_EQ(edit("DBEdit2")->selectedText(), "alice");
    // Escape in the editor restores the text only; the record remains in Edit.
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
}

TEST_F(FormTest, LeavingAnEditorWritesItsField)
{
    openForm({user("alice", "pw", "1")});
    edit("DBEdit2")->setFocus(Qt::TabFocusReason);
    typeText("bea");
    // While typing goes on, the field keeps its old value. It is written when the focus leaves the
    // editor.
    EXPECT_EQ(fieldText("name"), "alice");
    clickOn(edit("DBEdit3"));
    EXPECT_EQ(fieldText("name"), "bea");
    EXPECT_TRUE(dataSet().modified());
}

// Moving to the next record has to post the new one first. The post fails on the empty password,
// so the move does not happen and the record stays in Insert.
TEST_F(FormTest, InsertTypeNameAndNextNamesPassword)
{
    openForm({user("alice", "pw", "1")});
    clickOn(edit("DBEdit2"));
    press(B::Insert);
    typeText("gus");
    press(B::Next);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Field 'password' must have a value."});
    EXPECT_EQ(focusName(), "DBEdit3");
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
}

// The text that goes into the named editor, typed or pasted, and the part of it that must remain.
struct LimitCase {
    const char *name;
    const char *editor;
    QString input;
    bool paste;
    QString kept;
};

std::ostream &operator<<(std::ostream &os, const LimitCase &c)
{
    return os << c.name;
}

class CharLimitTest : public FormTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(CharLimitTest, EditorsKeepTheFieldsCharacterLimit)
{
    openForm({user("alice", "pw", "1")});
    TDBEdit *editor = edit(GetParam().editor);
    editor->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Delete); // asks for edit, then clears the selected text
    // Text left over would use up part of the limit and make the expected result wrong.
    ASSERT_TRUE(editor->text().isEmpty());
    if (GetParam().paste) {
        QApplication::clipboard()->setText(GetParam().input);
        key(Qt::Key_V, Qt::ControlModifier);
    } else {
        typeText(GetParam().input);
    }
    EXPECT_EQ(editor->text(), GetParam().kept);
    // Leaving the editor writes the field, so the click has to go to a different one: DBEdit4 when
    // DBEdit2 is tested, otherwise DBEdit2.
    clickOn(edit(std::string(GetParam().editor) == "DBEdit2" ? "DBEdit4" : "DBEdit2"));
    TField *f = dataSet().findField(editor->dataField().toStdString());
    EXPECT_EQ(f->asString(), GetParam().kept.toStdString());
}

// The name holds 12 characters, password and number 30 each. Ten plus three Chinese characters
// make 13, of which 10 + 2 remain; "ab" plus ten fills the 12, so the "x" is dropped; forty pasted
// into the number are cut to thirty.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CharLimitTest,
    ::testing::Values(
        LimitCase{"NameLatinTyped", "DBEdit2", "ABCDEFGHIJKLM", false, "ABCDEFGHIJKL"},
        LimitCase{"NameLatinPasted", "DBEdit2", "ABCDEFGHIJKLM", true, "ABCDEFGHIJKL"},
        // Characters, not bytes: twelve Chinese characters fit in twelve.
        LimitCase{"NameChineseTyped", "DBEdit2", kChinese + kChinese.left(3), false,
                  kChinese + kChinese.left(2)},
        LimitCase{"NameChinesePasted", "DBEdit2", kChinese + kChinese, true,
                  kChinese + kChinese.left(2)},
        LimitCase{"NameMixedPasted", "DBEdit2", "ab" + kChinese + "x", true, "ab" + kChinese},
        LimitCase{"PasswordLatinTyped", "DBEdit3", QString(31, 'p'), false, QString(30, 'p')},
        LimitCase{"NumberLatinTyped", "DBEdit4", QString(31, '7'), false, QString(30, '7')},
        LimitCase{"NumberChineseTyped", "DBEdit4", kChinese.repeated(3) + "x", false,
                  kChinese.repeated(3)},
        LimitCase{"NumberChinesePasted", "DBEdit4", kChinese.repeated(4), true,
                  kChinese.repeated(3)}),
    [](const auto &info) { return std::string(info.param.name); });

// An input method delivers its text in one event instead of key presses, so the limit has to hold
// on this road too: 5 + 8 characters make 13, and the last one is cut.
TEST_F(FormTest, InputMethodCommitIsCutToTheLimit)
{
    openForm({user("alice", "pw", "1")});
    TDBEdit *name = edit("DBEdit2");
    name->setFocus(Qt::TabFocusReason);
    // Entering by Tab selects the whole text. Moving to the end without marking drops the
    // selection, since the commit would otherwise replace "alice" instead of adding to it.
    name->end(false);
    QInputMethodEvent commit;
    commit.setCommitString(kChinese.left(8)); // "alice" leaves room for seven characters
    QApplication::sendEvent(name, &commit);
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
    EXPECT_EQ(name->text(), "alice" + kChinese.left(7));
}
