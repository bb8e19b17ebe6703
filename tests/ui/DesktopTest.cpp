// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/ui/FormFixture.h"

#include "data/SimpleDataSet.h"
#include "ui/controls/TDBEdit.h"
#include "ui/controls/TDBGrid.h"

#include <QAccessible>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>

namespace
{

// Sends one step of the walk to the given widget. The focus moves with each step, so callers pass
// focused() anew every time.
void ctrlTab(QWidget *target, bool forward)
{
    if (forward)
        QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
    else // as X11 delivers Ctrl+Shift+Tab
        QTest::keyClick(target, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
}

// Every object a screen reader can reach from the window.
void collect(QAccessibleInterface *iface, std::vector<QObject *> &out)
{
    // Ends the recursion for a missing interface, be it the window's own or a child's.
    if (!iface)
        return;
    // Parents come before their children. An interface without a QObject adds a null entry, so the
    // list is good for looking up known objects but its entries must not be followed unchecked.
    out.push_back(iface->object());
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), out);
}

} // namespace

// Walks once around the form in each direction, starting from the grid that has the focus after
// opening.
TEST_F(FormTest, ControlTabWalksTheTabOrderOutOfTheGridAndBackIn)
{
    openForm({user("alice", "pw", "1")});
    ASSERT_EQ(focusName(), "DBGrid1");
    // The stops after the grid, ending with the grid itself. The radio group counts as one stop
    // and is met through its first button.
    const std::vector<QString> order = {"DBEdit2",  "DBEdit3",     "DBEdit4",
                                        "繁體中文", "DBCheckBox1", "DBGrid1"};
    for (const QString &expected : order) {
        ctrlTab(focused(), true);
        EXPECT_EQ(focusName(), expected);
    }
    // The focus is already on the last entry, DBGrid1, so the way back starts one before it:
    // DBCheckBox1 first, DBEdit2 last.
    for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
        ctrlTab(focused(), false);
        EXPECT_EQ(focusName(), *it);
    }
    // The first step enters the grid from DBEdit2; the next one must leave it again and wrap round
    // to the last stop.
    ctrlTab(focused(), false);
    EXPECT_EQ(focusName(), "DBGrid1");
    ctrlTab(focused(), false);
    EXPECT_EQ(focusName(), "DBCheckBox1");
}

// One way of leaving the grid by keyboard, and the name of the control that must have the focus
// afterwards.
struct LeaveCase {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *focus;
};

std::ostream &operator<<(std::ostream &os, const LeaveCase &c)
{
    return os << c.name;
}

// FormTest already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class LeaveGridTest : public FormTest, public ::testing::WithParamInterface<LeaveCase>
{
};

// Leaving by keyboard writes the typed cell as leaving with the mouse does.
TEST_P(LeaveGridTest, ControlTabLeavesTheCellEditorKeepingWhatWasTyped)
{
    openForm({user("alice", "pw", "1"), user("bob", "pw", "2")});
    typeText("77");
    // Shows that typing opened an editor; otherwise finding none after the key would prove
    // nothing.
    ASSERT_NE(grid()->cellEditor(), nullptr);
    key(GetParam().key, GetParam().modifiers);
    EXPECT_EQ(focusName(), GetParam().focus);
    EXPECT_EQ(grid()->cellEditor(), nullptr);
    // The typed text went into the field only: the record is still being edited and has not been
    // posted.
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
    EXPECT_EQ(fieldText("number"), "77");
    EXPECT_TRUE(dialogs.errors.empty());
}

// Going backwards arrives either as Backtab or as Tab with Shift held, depending on who delivers
// the key. Both forms must reach the same control.
INSTANTIATE_TEST_SUITE_P(
    Keys, LeaveGridTest,
    ::testing::Values(LeaveCase{"CtrlTab", Qt::Key_Tab, Qt::ControlModifier, "DBEdit2"},
                      LeaveCase{"CtrlShiftBacktab", Qt::Key_Backtab,
                                Qt::ControlModifier | Qt::ShiftModifier, "DBCheckBox1"},
                      LeaveCase{"CtrlShiftTab", Qt::Key_Tab,
                                Qt::ControlModifier | Qt::ShiftModifier, "DBCheckBox1"}),
    [](const auto &info) { return std::string(info.param.name); });

// A stored value of the languages field, where nullopt is a null, with the state each of the two
// buttons must report.
struct RadioCase {
    const char *name;
    std::optional<std::string> languages;
    bool first, second; // checked
};

std::ostream &operator<<(std::ostream &os, const RadioCase &c)
{
    return os << c.name;
}

class RadioAccessibleTest : public FormTest, public ::testing::WithParamInterface<RadioCase>
{
};

// Asks the accessibility interface rather than the widget, so it checks what a screen reader is
// told about role, name and state.
TEST_P(RadioAccessibleTest, LanguageButtonsAreRadioButtonsWithTheirState)
{
    openForm({user("alice", "pw", "1", GetParam().languages, "1")});
    const bool checked[] = {GetParam().first, GetParam().second};
    const QString names[] = {"繁體中文", "簡體中文"};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(languageButton(i));
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::RadioButton);
        EXPECT_EQ(iface->text(QAccessible::Name), names[i]);
        EXPECT_TRUE(iface->state().checkable);
        // The state's flags are bit-fields of an integer type; the cast makes this a comparison of
        // two bools.
        EXPECT_EQ(static_cast<bool>(iface->state().checked), checked[i]) << i;
    }
}

// The first button stands for "1" and the second for "0". Any other value, null included, leaves
// both unchecked.
INSTANTIATE_TEST_SUITE_P(Languages, RadioAccessibleTest,
                         ::testing::Values(RadioCase{"One", "1", true, false},
                                           RadioCase{"Zero", "0", false, true},
                                           RadioCase{"Other", "7", false, false},
                                           RadioCase{"Null", std::nullopt, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Starts from the stored value 7, which checks neither button, so the state read afterwards must
// come from the action.
TEST_F(FormTest, ScreenReaderSelectsALanguageAndHearsTheNewState)
{
    openForm({user("alice", "pw", "1", "7", "1")});
    QAccessibleInterface *second = QAccessible::queryAccessibleInterface(languageButton(1));
    ASSERT_NE(second->actionInterface(), nullptr);
    // Acts without mouse or keyboard events. This road must put the data set into Edit as well, or
    // the change would not reach the record.
    second->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(second->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(languageButton(0))->state().checked);
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
}

TEST_F(FormTest, TheHiddenButtonIsNotListedForAScreenReader)
{
    openForm({user("alice", "pw", "1")});
    std::vector<QObject *> reachable;
    collect(QAccessible::queryAccessibleInterface(&form()), reachable);
    const auto has = [&](QObject *o) {
        return std::find(reachable.begin(), reachable.end(), o) != reachable.end();
    };
    // The two reachable controls show that the walk really went through the form; with an empty
    // list the last check would pass by itself.
    EXPECT_TRUE(has(form().DBEdit2));
    EXPECT_TRUE(has(languageButton(1)));
    EXPECT_FALSE(has(form().Button1));
}

// Qt's desktop bridge gives an editable text with the password state the password-text role.
TEST_F(FormTest, ThePasswordEditorIsAPasswordForAScreenReader)
{
    openForm({user("alice", "pw", "1")});
    QWidget *password = edit("DBEdit3");
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(password);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_TRUE(iface->state().passwordEdit);
    // The click puts the focus into the editor, so the text typed next lands there.
    clickOn(password);
    typeText("Xq7secret");
    // Only the first three characters are looked for, so a text that is partly shown fails as
    // well; -1 means not found.
    EXPECT_EQ(iface->text(QAccessible::Value).indexOf("Xq7"), -1);
    if (QAccessibleTextInterface *text = iface->textInterface()) {
        EXPECT_EQ(text->text(0, text->characterCount()).indexOf("Xq7"), -1);
        int start = 0, end = 0;
        // Reading by line is a separate call from reading a range, and each has to hide the
        // password.
        EXPECT_EQ(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end).indexOf("Xq7"),
                  -1);
    }
}
