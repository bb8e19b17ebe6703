// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/ui/FormFixture.h"

#include "data/SimpleDataSet.h"
#include "ui/controls/TDBCheckBox.h"
#include "ui/controls/TDBEdit.h"
#include "ui/controls/TDBGrid.h"
#include "ui/controls/TDBRadioGroup.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace
{

// Tests the main window as a whole: stored layout, focus order, closing, and what happens when the
// database refuses a change or drops the connection. Most tests open the form on a few rows, drive
// it with real key and mouse events, then compare the widgets, the recorded dialogs and the rows
// read back from the database. The layout table serves the first test, which relies on its order
// as well as its rectangles. The failing-open test builds its own database and window, because the
// constructor is expected to throw.
struct Placement {
    const char *name;
    QRect geometry;
};

// The stored layout, in creation order.
const Placement kLayout[] = {
    {"Label2", {216, 88, 160, 13}},         {"Label3", {216, 128, 160, 13}},
    {"Label4", {216, 48, 160, 13}},         {"DBGrid1", {0, 48, 209, 241}},
    {"DBEdit2", {216, 104, 160, 21}},       {"DBEdit3", {216, 144, 160, 21}},
    {"DBEdit4", {216, 64, 160, 21}},        {"Button1", {360, 256, 75, 25}},
    {"DBRadioGroup1", {216, 184, 185, 49}}, {"DBCheckBox1", {224, 256, 97, 17}},
    {"DBNavigator1", {0, 0, 440, 41}},
};

} // namespace

// Compares the named children of Content with the layout table by name, position in the list and
// geometry, then checks texts, accessible names and the initial focus.
TEST_F(FormTest, OpensWithStoredGeometryAndCreationOrder)
{
    openForm({user("alice", "pw", "1")});
    EXPECT_EQ(form().frameGeometry(), TForm1::StoredGeometry);
    EXPECT_EQ(form().windowTitle(), "Quenmarrow");
    EXPECT_EQ(form().font().pixelSize(), 11);

    QWidget *content = form().findChild<QWidget *>("Content");
    ASSERT_NE(content, nullptr);
    std::vector<QString> created;
    QWidget *padlock = nullptr; // beside the stored layout, after it
    // QObject keeps children in the order they were added, so this list shows creation order as
    // long as nobody raises or lowers a widget. Unnamed helpers are passed over.
    for (QObject *child : content->children())
        if (child->isWidgetType() && !child->objectName().isEmpty()) {
            if (child->objectName() == "ProtectionIndicator")
                padlock = static_cast<QWidget *>(child);
            else
                created.push_back(child->objectName());
        }
    ASSERT_NE(padlock, nullptr);
    for (const Placement &p : kLayout)
        EXPECT_FALSE(padlock->geometry().intersects(p.geometry)) << p.name;
    // Stops here on a different count, since the loop below indexes both lists together.
    ASSERT_EQ(created.size(), std::size(kLayout));
    for (std::size_t i = 0; i < std::size(kLayout); ++i) {
        SCOPED_TRACE(kLayout[i].name);
        EXPECT_EQ(created[i], kLayout[i].name);
        auto *w = content->findChild<QWidget *>(kLayout[i].name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), kLayout[i].geometry);
    }

    auto *button = form().findChild<QPushButton *>("Button1");
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(button->text(), "ApplyUpdate");
    EXPECT_EQ(form().findChild<QLabel *>("Label2")->text(), "name");
    EXPECT_EQ(form().findChild<QLabel *>("Label3")->buddy(), edit("DBEdit3"));
    EXPECT_EQ(languages()->title(), "DBRadioGroup1");
    EXPECT_EQ(checkBox()->text(), "旅遊");
    EXPECT_EQ(grid()->property("ImeName").toString(), "中文 (繁體) - 新注音");

    // Ten equal buttons over the navigator's full height, named for screen readers only.
    const char *hints[] = {"First record",  "Prior record",  "Next record", "Last record",
                           "Insert record", "Delete record", "Edit record", "Post edit",
                           "Cancel edit",   "Refresh data"};
    for (int i = 0; i < TDBNavigator::ButtonCount; ++i) {
        QToolButton *b = navigator()->button(static_cast<TDBNavigator::Button>(i));
        // Ten buttons of 44 pixels fill the navigator's stored width of 440.
        EXPECT_EQ(b->geometry(), QRect(44 * i, 0, 44, 41));
        EXPECT_EQ(b->accessibleName(), hints[i]);
        EXPECT_TRUE(b->toolTip().isEmpty());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(grid()->horizontalHeader()->sectionSize(0), 80);
    EXPECT_EQ(grid()->model()->headerData(0, Qt::Horizontal).toString(), "number");
    EXPECT_EQ(grid()->model()->headerData(1, Qt::Horizontal).toString(), "name");
    EXPECT_EQ(edit("DBEdit2")->accessibleName(), "name");
    EXPECT_EQ(edit("DBEdit3")->accessibleName(), "password");
    EXPECT_EQ(edit("DBEdit4")->accessibleName(), "number");
    EXPECT_EQ(focusName(), "DBGrid1");
}

TEST_F(FormTest, SmallWindowScrollsTheControls)
{
    openForm();
    // The controls reach 440 pixels across and 289 down, so this size overflows both ways. Events
    // are processed before the check so that the scroll bars are laid out; the grid must keep its
    // place inside the content instead of shrinking.
    form().resize(200, 150);
    QApplication::processEvents();
    auto *area = form().findChild<QScrollArea *>("ScrollArea");
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(grid()->geometry(), QRect(0, 48, 209, 241));
}

struct TabCase {
    const char *name;
    std::optional<std::string> languages;
    std::vector<QString> forward; // focus after each Tab, starting in DBEdit2
};

// Lets GoogleTest print the case by name in failure messages instead of dumping its bytes.
std::ostream &operator<<(std::ostream &os, const TabCase &c)
{
    return os << c.name;
}

class TabOrderTest : public FormTest, public ::testing::WithParamInterface<TabCase>
{
};

// Walks forward from DBEdit2 with Tab, then backward from the check box, deriving the second path
// from the first.
TEST_P(TabOrderTest, TabCyclesThroughTheEditors)
{
    openForm({user("alice", "pw", "1", GetParam().languages, "1")});
    clickOn(edit("DBEdit2"));
    ASSERT_EQ(focusName(), "DBEdit2");
    for (const QString &expected : GetParam().forward) {
        key(Qt::Key_Tab);
        EXPECT_EQ(focusName(), expected);
    }
    // Back again with Shift+Tab, from the check box.
    checkBox()->setFocus(Qt::OtherFocusReason);
    // Reversing the list and skipping two entries drops DBGrid1 and DBCheckBox1, the starting
    // point. For Selected this leaves 繁體中文, DBEdit4, DBEdit3, and DBEdit2 is added as the last
    // stop.
    std::vector<QString> back(GetParam().forward.rbegin() + 2, GetParam().forward.rend());
    back.push_back("DBEdit2");
    for (const QString &expected : back) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focusName(), expected);
    }
}

// The radio group is a single stop, at its selected button. With 7 or NULL no button is selected
// and Tab goes from DBEdit4 straight to the check box.
INSTANTIATE_TEST_SUITE_P(
    Languages, TabOrderTest,
    ::testing::Values(
        TabCase{"Selected", "1", {"DBEdit3", "DBEdit4", "繁體中文", "DBCheckBox1", "DBGrid1"}},
        TabCase{
            "SecondSelected", "0", {"DBEdit3", "DBEdit4", "簡體中文", "DBCheckBox1", "DBGrid1"}},
        TabCase{"NoneSelected", "7", {"DBEdit3", "DBEdit4", "DBCheckBox1", "DBGrid1"}},
        TabCase{"Null", std::nullopt, {"DBEdit3", "DBEdit4", "DBCheckBox1", "DBGrid1"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Tab in the grid moves from the number cell to the name cell; only the other editors pass the
// focus on.
TEST_F(FormTest, GridKeepsTabForItsCells)
{
    openForm({user("alice", "pw", "1")});
    ASSERT_EQ(focusName(), "DBGrid1");
    key(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "DBGrid1");
    EXPECT_EQ(grid()->currentIndex().column(), 1);
}

// Label3 has DBEdit3 as its buddy, so a mnemonic in its text would let Alt with that letter pull
// the focus out of the grid.
TEST_F(FormTest, LabelsNeverMoveTheFocus)
{
    openForm({user("alice", "pw", "1")});
    key(Qt::Key_N, Qt::AltModifier);
    key(Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(focusName(), "DBGrid1");
}

TEST_F(FormTest, ClosingWithoutPendingChangesAsksNothing)
{
    openForm({user("alice", "pw", "1")});
    EXPECT_TRUE(form().close());
    EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(FormTest, RefusedChangeIsShownAndClosingAsksBeforeDiscardingIt)
{
    openForm({user("alice", "pw", "1")});
    // Someone else removes the row: our update finds nothing and stays pending.
    db().exec("delete from users");
    // Typing goes in after the existing text, so the edit turns 1 into 12.
    clickOn(edit("DBEdit4"));
    typeText("2");
    press(TDBNavigator::Post);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_NE(dialogs.errors[0].find("Record not found or changed by another user"),
              std::string::npos)
        << dialogs.errors[0];
    // The refused update is still counted as a change, which is what makes closing ask.
    EXPECT_EQ(dataSet().changeCount(), 1u);

    // The answer has to be set before close(), which asks its question during the call.
    dialogs.yesNoAnswer = false;
    EXPECT_FALSE(form().close());
    EXPECT_TRUE(form().isVisible());
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0],
              "1 change(s) could not be written to the server. Close and discard them?");
    // Declining must keep the pending change along with the window.
    EXPECT_EQ(dataSet().changeCount(), 1u);

    dialogs.yesNoAnswer = true;
    EXPECT_TRUE(form().close());
    EXPECT_TRUE(db().users().empty()); // closing sent nothing
}

// The five-character name column conflicts with the field's defined size, so the constructor
// throws. The session it had opened must still end, although no finished window exists to be
// destroyed.
TEST(FormStartTest, FailingOpenLeavesNothingBehind)
{
    TestDatabase db("ui_FormStart_failing_open");
    db.exec("drop table users");
    db.exec("create table users (name varchar(5), password varchar(30), number varchar(30), "
            "languages int, control int)");
    try {
        TForm1 form(db.settings());
        FAIL() << "the window opened on a table with a short name column";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("Size mismatch for field 'name'"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(db.sessionsEnded()) << "a session of the failed window is still open";
}

TEST_F(FormTest, LostSessionAtPostIsReplacedAndTheChangeSaved)
{
    openForm({user("alice", "pw", "1")});
    // The server drops our session between reading and posting, as a restart would.
    const auto sessions = db().sessions();
    // Exactly one session must exist, otherwise the kill below could hit the wrong one.
    ASSERT_EQ(sessions.size(), 1u);
    db().exec("kill connection " + sessions[0]);

    clickOn(edit("DBEdit4"));
    typeText("2");
    press(TDBNavigator::Post);
    // Nothing of the save had reached the server: it runs again on a new session.
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0];
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    EXPECT_EQ(dataSet().changeCount(), 0u);
    // Both the record on screen and the row on the server must hold 12, the old 1 with the typed 2
    // after it.
    EXPECT_EQ(fieldText("number"), "12");
    EXPECT_EQ(db().users(), std::vector<ServerRow>{user("alice", "pw", "12")});
}
