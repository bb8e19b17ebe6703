// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Every navigator action on a key that works from every control of the window, as the
// button does, questions included.
#include "tests/ui/FormFixture.h"

#include "data/SimpleDataSet.h"
#include "ui/controls/TDBEdit.h"
#include "ui/controls/TDBGrid.h"
#include "ui/controls/TFieldLineEdit.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>

namespace
{

using B = TDBNavigator::Button;

std::vector<ServerRow> threeUsers()
{
    return {user("alice", "a", "100"), user("bob", "b", "200"), user("carol", "c", "300")};
}

QKeyCombination combination(B button)
{
    return TDBNavigator::key(button)[0];
}

// Whether a widget claims a key for itself before the window's shortcuts see it.
bool takes(QWidget *widget, QKeyCombination key)
{
    QKeyEvent event(QEvent::ShortcutOverride, key.key(), key.keyboardModifiers());
    event.ignore();
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

} // namespace

struct KeyCase {
    const char *name;
    B button;
    const char *key;           // as the README lists it
    std::size_t startRow;      // where the dataset stands before the key
    DataSetState state;        // afterwards
    std::size_t row;           // afterwards
};

std::ostream &operator<<(std::ostream &os, const KeyCase &c)
{
    return os << c.name;
}

class NavigatorKeyTest : public FormTest, public ::testing::WithParamInterface<KeyCase>
{
};

// From an editor and from the grid alike, the key does what the button does.
TEST_P(NavigatorKeyTest, KeyActsAsItsButtonFromEditorAndGrid)
{
    const KeyCase &c = GetParam();
    EXPECT_EQ(TDBNavigator::key(c.button).toString(), QString::fromLatin1(c.key));
    openForm(threeUsers());
    for (const char *control : {"DBEdit2", "DBGrid1"}) {
        SCOPED_TRACE(control);
        if (dataSet().state() != DataSetState::Browse)
            dataSet().cancel();
        dataSet().first();
        for (std::size_t i = 0; i < c.startRow; ++i)
            dataSet().next();
        form().findChild<QWidget *>(control)->setFocus();
        const QKeyCombination k = combination(c.button);
        key(k.key(), k.keyboardModifiers());
        EXPECT_EQ(dataSet().state(), c.state);
        EXPECT_EQ(dataSet().recNo(), c.row);
        EXPECT_TRUE(dialogs.errors.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NavigatorKeyTest,
    ::testing::Values(KeyCase{"First", B::First, "Alt+Home", 2, DataSetState::Browse, 1},
                      KeyCase{"Prior", B::Prior, "Alt+Up", 2, DataSetState::Browse, 2},
                      KeyCase{"Next", B::Next, "Alt+Down", 0, DataSetState::Browse, 2},
                      KeyCase{"Last", B::Last, "Alt+End", 0, DataSetState::Browse, 3},
                      KeyCase{"Insert", B::Insert, "Ctrl+N", 1, DataSetState::Insert, 2},
                      KeyCase{"Edit", B::Edit, "Ctrl+E", 1, DataSetState::Edit, 2},
                      KeyCase{"Refresh", B::Refresh, "F5", 0, DataSetState::Browse, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Delete asks first, as the button does; the answer decides.
TEST_F(FormTest, DeleteKeyAsksFirst)
{
    openForm(threeUsers());
    edit("DBEdit2")->setFocus();
    const QKeyCombination k = combination(B::Delete);
    dialogs.confirmAnswer = false;
    key(k.key(), k.keyboardModifiers());
    EXPECT_EQ(dialogs.confirms, std::vector<std::string>{"Delete record?"});
    EXPECT_EQ(db().users().size(), 3u);
    dialogs.confirmAnswer = true;
    key(k.key(), k.keyboardModifiers());
    EXPECT_EQ(db().users().size(), 2u);
    EXPECT_EQ(fieldText("name"), "bob");
}

// Ctrl+S posts what was typed, from an editor and from a cell being edited; Shift+Esc
// takes it back; in browse neither does anything.
TEST_F(FormTest, PostAndCancelKeysFromEditorAndCell)
{
    openForm(threeUsers());
    key(Qt::Key_S, Qt::ControlModifier);
    key(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    EXPECT_TRUE(dialogs.errors.empty());

    edit("DBEdit2")->setFocus();
    typeText("X");
    ASSERT_EQ(dataSet().state(), DataSetState::Edit);
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    EXPECT_EQ(db().rows("select name from users where number = '100'"),
              std::vector<ServerRow>{{"aliceX"}});

    grid()->setFocus();
    key(Qt::Key_F2);
    ASSERT_NE(grid()->cellEditor(), nullptr);
    typeText("7"); // the cell opens with its text selected
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    EXPECT_EQ(db().rows("select count(*) from users where number = '7'"),
              std::vector<ServerRow>{{"1"}});

    edit("DBEdit4")->setFocus();
    typeText("9");
    key(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    EXPECT_EQ(fieldText("number"), "7");
    EXPECT_TRUE(dialogs.errors.empty());
}

// F5 reads the rows another user added, from a cell being edited too, and asks first when
// a refused change is pending, as the Refresh button does.
TEST_F(FormTest, RefreshKeyReadsAgainAndAsksAsTheButtonDoes)
{
    openForm(threeUsers());
    db().insertUser(user("dave", "d", "400"));
    grid()->setFocus();
    key(Qt::Key_F2);
    ASSERT_NE(grid()->cellEditor(), nullptr);
    key(Qt::Key_F5);
    EXPECT_EQ(dataSet().recordCount(), 4u);

    db().exec("update users set number = 'other' where name = 'alice'");
    dataSet().first();
    edit("DBEdit4")->setFocus();
    typeText("1");
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs.errors.size(), 1u) << "the change is refused and stays pending";
    dialogs.yesNoAnswer = false;
    key(Qt::Key_F5);
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dataSet().changeCount(), 1u);
}

// No navigator key is one the editors or the grid use themselves: each reaches the window,
// whichever control has the focus.
TEST_F(FormTest, NoControlTakesANavigatorKey)
{
    openForm(threeUsers());
    grid()->setFocus();
    key(Qt::Key_F2);
    ASSERT_NE(grid()->cellEditor(), nullptr);
    std::vector<QWidget *> controls = {grid(), grid()->cellEditor(), edit("DBEdit2"),
                                       edit("DBEdit3"), edit("DBEdit4")};
    for (int i = 0; i < TDBNavigator::ButtonCount; ++i) {
        const auto b = static_cast<B>(i);
        for (QWidget *control : controls)
            EXPECT_FALSE(takes(control, combination(b)))
                << control->objectName().toStdString() << " takes "
                << TDBNavigator::key(b).toString().toStdString();
    }
    // Nor is any the grid's or the find box's own.
    const QKeySequence taken[] = {
        QKeySequence(Qt::Key_Insert),          QKeySequence(Qt::CTRL | Qt::Key_Delete),
        QKeySequence(Qt::Key_F2),              QKeySequence(Qt::Key_Escape),
        QKeySequence(Qt::CTRL | Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_End),
        QKeySequence(Qt::CTRL | Qt::Key_Tab),  QKeySequence(Qt::CTRL | Qt::Key_F),
        QKeySequence(Qt::Key_F3),              QKeySequence(Qt::SHIFT | Qt::Key_F3),
        QKeySequence(Qt::Key_Return),          QKeySequence(Qt::SHIFT | Qt::Key_Return)};
    for (int i = 0; i < TDBNavigator::ButtonCount; ++i)
        for (const QKeySequence &k : taken)
            EXPECT_NE(TDBNavigator::key(static_cast<B>(i)), k) << k.toString().toStdString();
}

// A screen reader reads each button's name and, as its description, the key.
TEST_F(FormTest, ScreenReaderReadsEachButtonsKey)
{
    openForm(threeUsers());
    for (int i = 0; i < TDBNavigator::ButtonCount; ++i) {
        const auto b = static_cast<B>(i);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(navigator()->button(b));
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(a->text(QAccessible::Description),
                  TDBNavigator::key(b).toString(QKeySequence::NativeText));
    }
    EXPECT_EQ(navigator()->button(B::Refresh)->accessibleDescription(), "F5");
    EXPECT_EQ(navigator()->button(B::Post)->accessibleDescription(), "Ctrl+S");
}
