// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/ui/FormFixture.h"

#include "data/SimpleDataSet.h"
#include "ui/FindBox.h"
#include "ui/controls/TDBEdit.h"
#include "ui/controls/TDBGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace
{

std::vector<ServerRow> people()
{
    return {user("alice", "a", "100"), user("陳美玲", "b", "0912-345-678"),
            user("bob", "c", "200"), user("陈大明", "d", "300"), user("carol", "e", "400")};
}

/// What a screen reader reads for a widget: its accessible name and description.
std::string spoken(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return "<none>";
    return (iface->text(QAccessible::Name) + " | " + iface->text(QAccessible::Description))
        .toStdString();
}

class FindBoxTest : public FormTest
{
  protected:
    FindBox *box() { return form().findChild<FindBox *>("FindBox"); }
    QLabel *statusLabel() { return form().findChild<QLabel *>("FindStatus"); }
    QLineEdit *findText() { return form().findChild<QLineEdit *>("FindText"); }

    /// Ctrl+F where the focus is, as the keyboard sends it.
    void openFind()
    {
        key(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(box()->isVisible());
        QApplication::setActiveWindow(box());
    }
    /// Waits for the search under way to end.
    void settle()
    {
        QTRY_VERIFY(!box()->searching());
    }
    void findType(const QString &text)
    {
        typeText(text);
        settle();
    }
    std::string current() { return fieldText("name"); }
};

} // namespace

TEST_F(FindBoxTest, CtrlFOpensTheOneBoxFromEveryPlaceAndEscGivesTheFocusBack)
{
    openForm(people());
    for (const char *from : {"DBGrid1", "DBEdit4"}) {
        form().activateWindow();
        form().findChild<QWidget *>(from)->setFocus();
        openFind();
        EXPECT_EQ(focused(), findText()) << from;
        EXPECT_EQ(findText()->accessibleName(), "Find");
        key(Qt::Key_Escape);
        EXPECT_FALSE(box()->isVisible());
        QTRY_COMPARE(focusName(), QString::fromLatin1(from));
    }
    // Twice: one box, its text selected so that typing replaces it.
    openFind();
    typeText("bob");
    settle();
    openFind();
    EXPECT_EQ(form().findChildren<FindBox *>().size(), 1);
    EXPECT_EQ(findText()->selectedText(), "bob");
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(FindBoxTest, CtrlFFromAGridCellEditorKeepsWhatWasTyped)
{
    openForm(people());
    grid()->setFocus();
    typeText("77"); // opens the cell editor on the number
    ASSERT_NE(grid()->cellEditor(), nullptr);
    ASSERT_EQ(focused(), grid()->cellEditor());
    openFind();
    EXPECT_EQ(focused(), findText());
    findType("bob");
    // Leaving the record posted the typed change, as Next would.
    EXPECT_EQ(current(), "bob");
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(db().users()[0][2], std::optional<std::string>("77"));
}

TEST_F(FindBoxTest, TypingMovesToTheFirstMatchAndKeysStepThroughMatches)
{
    openForm(people());
    openFind();
    findType("c"); // alice holds a c: the current record matches, nothing moves
    EXPECT_EQ(current(), "alice");
    findType("m"); // 陳美玲 by pinyin
    EXPECT_EQ(current(), "陳美玲");
    findType("l"); // "cml"
    EXPECT_EQ(current(), "陳美玲");
    EXPECT_EQ(grid()->currentIndex().row(), 1);
    EXPECT_EQ(box()->status(), "");

    findText()->selectAll();
    findType("陳");      // both forms
    EXPECT_EQ(current(), "陳美玲");
    key(Qt::Key_Return);
    settle();
    EXPECT_EQ(current(), "陈大明");
    key(Qt::Key_F3);
    settle();
    EXPECT_EQ(current(), "陳美玲");
    EXPECT_EQ(box()->status(), "Continued from the top");
    key(Qt::Key_Return, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(current(), "陈大明");
    EXPECT_EQ(box()->status(), "Continued from the bottom");
    EXPECT_EQ(spoken(findText()), "Find | Continued from the bottom");
    key(Qt::Key_F3, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(current(), "陳美玲");
    EXPECT_EQ(box()->status(), "");

    // F3 with the box closed goes on with the same text.
    key(Qt::Key_Escape);
    QTRY_COMPARE(focusName(), QStringLiteral("DBGrid1"));
    key(Qt::Key_F3);
    settle();
    EXPECT_EQ(current(), "陈大明");
    EXPECT_FALSE(box()->isVisible());
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(FindBoxTest, NoMatchLeavesTheRecordAndSaysSo)
{
    openForm(people());
    form().SimpleDataSet1->moveToRow(2);
    openFind();
    findType("09"); // by number, wrapping round from the current record
    EXPECT_EQ(current(), "陳美玲");
    EXPECT_EQ(box()->status(), "Continued from the top");
    findType("12345");
    EXPECT_EQ(current(), "陳美玲");
    EXPECT_EQ(box()->status(), "");
    findType("9");
    EXPECT_EQ(current(), "陳美玲");
    EXPECT_EQ(box()->status(), "No match");
    EXPECT_EQ(spoken(statusLabel()), "No match | ");
    EXPECT_EQ(spoken(findText()), "Find | No match");
    // A text that folds to nothing looks for nothing.
    findText()->clear();
    settle();
    EXPECT_EQ(current(), "陳美玲");
    EXPECT_EQ(box()->status(), "");
}

TEST_F(FindBoxTest, LeavingAnEditedRecordPostsItOrStaysWithTheError)
{
    openForm(people());
    auto *number = edit("DBEdit4");
    number->setFocus();
    number->selectAll();
    typeText("555");
    openFind();
    findType("bob");
    EXPECT_EQ(current(), "bob");
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(db().users()[0][2], std::optional<std::string>("555"));

    // A post the dataset refuses (a required field emptied) keeps the user on the record.
    key(Qt::Key_Escape);
    QTRY_COMPARE(QApplication::activeWindow(), &form());
    auto *name = edit("DBEdit2");
    name->setFocus();
    name->selectAll();
    key(Qt::Key_Delete);
    openFind();
    findText()->setText("alice"); // pasted: one search
    settle();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], "Field 'name' must have a value.");
    EXPECT_EQ(form().SimpleDataSet1->state(), DataSetState::Edit);
    EXPECT_EQ(form().SimpleDataSet1->recNo(), 3u);
    EXPECT_EQ(db().users()[2][0], std::optional<std::string>("bob"));
}

TEST_F(FindBoxTest, TheFoundRecordIsWhatGridEditorsAndNavigatorShow)
{
    openForm(people());
    EXPECT_FALSE(navigator()->button(TDBNavigator::Prior)->isEnabled());
    openFind();
    findType("CAROL");
    EXPECT_EQ(current(), "carol");
    EXPECT_EQ(grid()->currentIndex().row(), 4);
    EXPECT_EQ(edit("DBEdit2")->text(), "carol");
    EXPECT_EQ(edit("DBEdit4")->text(), "400");
    // The navigator follows, as after any move (at-end only once Next finds no record).
    EXPECT_TRUE(navigator()->button(TDBNavigator::First)->isEnabled());
    EXPECT_TRUE(navigator()->button(TDBNavigator::Prior)->isEnabled());
    press(TDBNavigator::Next);
    EXPECT_EQ(current(), "carol");
    EXPECT_FALSE(navigator()->button(TDBNavigator::Next)->isEnabled());
}
