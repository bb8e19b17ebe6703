// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/ui/FormFixture.h"

#include "data/SimpleDataSet.h"
#include "ui/controls/TDBCheckBox.h"
#include "ui/controls/TDBEdit.h"
#include "ui/controls/TDBGrid.h"
#include "ui/controls/TFieldLineEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace
{

// Tests how the navigator, the grid and its cell editor work on one dataset. Input arrives as
// button presses, keys, clicks or input method events; the tests then check the dataset's state
// and current record, the grid's rows and, where a change is saved, the rows on the server. Typed
// text waits in the cell editor until a write moment moves it to the field, and posting sends the
// record on. Most tests start from the same three users with the first one current, so row numbers
// and expected values follow from that order.
std::vector<ServerRow> threeUsers()
{
    return {user("alice", "a", "100"), user("bob", "b", "200"), user("carol", "c", "300")};
}

// First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh as '1'/'0'.
std::string enabledButtons(TDBNavigator *navigator)
{
    // The loop follows the Button enum, so the digits come out in the order given above, and the
    // expected strings in the cases depend on it.
    std::string bits;
    for (int i = 0; i < TDBNavigator::ButtonCount; ++i)
        bits += navigator->button(static_cast<TDBNavigator::Button>(i))->isEnabled() ? '1' : '0';
    return bits;
}

} // namespace

// The presses run in order on a freshly opened form; the string is the state of all ten buttons
// after the last one.
struct NavigatorCase {
    const char *name;
    int rows;
    std::vector<TDBNavigator::Button> presses;
    const char *enabled; // FPNLIDEPCR
};

std::ostream &operator<<(std::ostream &os, const NavigatorCase &c)
{
    return os << c.name;
}

class NavigatorStateTest : public FormTest, public ::testing::WithParamInterface<NavigatorCase>
{
};

TEST_P(NavigatorStateTest, ButtonsFollowTheDataSet)
{
    std::vector<ServerRow> rows = threeUsers();
    // Keeps the first rows of the three; a count above three would append empty rows, not users.
    rows.resize(static_cast<std::size_t>(GetParam().rows));
    openForm(rows);
    for (TDBNavigator::Button b : GetParam().presses)
        press(b);
    EXPECT_EQ(enabledButtons(navigator()), GetParam().enabled);
    EXPECT_TRUE(dialogs.errors.empty());
}

using B = TDBNavigator::Button;
// First and Prior go off only once the dataset knows it is at the start. After Next and Prior the
// first record is current again, yet the string begins 11; one more Prior finds no record and
// turns it into 00. Edit and Insert switch Post and Cancel on and Edit off, so the tail 1001
// becomes 0111.
INSTANTIATE_TEST_SUITE_P(
    States, NavigatorStateTest,
    ::testing::Values(NavigatorCase{"EmptyTable", 0, {}, "0000101001"},
                      NavigatorCase{"AtStart", 3, {}, "0011111001"},
                      NavigatorCase{"NextThenPriorBack", 3, {B::Next, B::Prior}, "1111111001"},
                      NavigatorCase{"OneMorePrior", 3, {B::Next, B::Prior, B::Prior}, "0011111001"},
                      NavigatorCase{"AtLast", 3, {B::Last}, "1100111001"},
                      NavigatorCase{"Editing", 3, {B::Edit}, "0011110111"},
                      NavigatorCase{"Inserting", 3, {B::Insert}, "1111110111"},
                      NavigatorCase{"CancelledInsert", 3, {B::Insert, B::Cancel}, "1111111001"}),
    [](const auto &info) { return std::string(info.param.name); });

// With no record to edit, Edit begins an insert, and the grid shows the new record as its only
// row.
TEST_F(FormTest, EditOnAnEmptyTableStartsANewRecord)
{
    openForm();
    press(B::Edit);
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    EXPECT_EQ(grid()->model()->rowCount(), 1);
    EXPECT_EQ(checkBox()->checkState(), Qt::Unchecked);
}

// The row count is the one expected after the answer, out of three at the start.
struct DeleteCase {
    const char *name;
    bool confirmed;
    std::size_t serverRows;
};

std::ostream &operator<<(std::ostream &os, const DeleteCase &c)
{
    return os << c.name;
}

class DeleteTest : public FormTest, public ::testing::WithParamInterface<DeleteCase>
{
};

// Deletes the middle record, bob, and expects the dataset, the grid and the server to agree on the
// count.
TEST_P(DeleteTest, DeleteAsksFirst)
{
    openForm(threeUsers());
    press(B::Next);
    // Must be set before the press, because the confirmation is answered while Delete runs.
    dialogs.confirmAnswer = GetParam().confirmed;
    press(B::Delete);
    ASSERT_EQ(dialogs.confirms, std::vector<std::string>{"Delete record?"});
    EXPECT_EQ(dataSet().recordCount(), GetParam().serverRows);
    EXPECT_EQ(grid()->model()->rowCount(), static_cast<int>(GetParam().serverRows));
    // A confirmed delete reaches the server at once.
    EXPECT_EQ(db().users().size(), GetParam().serverRows);
    // Zero in both cases: a confirmed delete has already been written, a cancelled one never
    // became a change.
    EXPECT_EQ(dataSet().changeCount(), 0u);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_P(DeleteTest, CtrlDeleteInTheGridAsksFirst)
{
    openForm(threeUsers());
    dialogs.confirmAnswer = GetParam().confirmed;
    key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs.confirms.size(), 1u);
    EXPECT_EQ(db().users().size(), GetParam().serverRows);
    // The record after the deleted one becomes current, so bob takes alice's place.
    EXPECT_EQ(fieldText("name"), GetParam().confirmed ? "bob" : "alice");
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteTest,
                         ::testing::Values(DeleteCase{"Confirmed", true, 2},
                                           DeleteCase{"Cancelled", false, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FormTest, DownOnLastRowAppendsAndUpDropsTheUntouchedRecord)
{
    openForm(threeUsers());
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(fieldText("name"), "carol");
    // Down on the last of three rows starts a record at row 3, making four rows.
    key(Qt::Key_Down);
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    EXPECT_EQ(grid()->model()->rowCount(), 4);
    EXPECT_EQ(grid()->currentIndex().row(), 3);
    key(Qt::Key_Down); // untouched and last: nothing
    EXPECT_EQ(grid()->model()->rowCount(), 4);
    // Leaving a record nobody typed into discards it without posting, so no complaint about the
    // missing name appears.
    key(Qt::Key_Up);
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    EXPECT_EQ(grid()->model()->rowCount(), 3);
    EXPECT_EQ(fieldText("name"), "carol");
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(fieldText("name"), "alice");
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    EXPECT_TRUE(dialogs.errors.empty());
}

// An inserted record survives the loss of focus only if something was typed: the first insert
// vanishes when DBEdit2 is clicked, the second keeps its 42.
TEST_F(FormTest, LeavingTheGridDropsOnlyAnUntouchedRecord)
{
    openForm(threeUsers());
    press(B::Insert);
    ASSERT_EQ(focusName(), "DBGrid1");
    clickOn(edit("DBEdit2"));
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    EXPECT_EQ(grid()->model()->rowCount(), 3);
    EXPECT_EQ(edit("DBEdit2")->text(), "alice");

    // The click above left the focus in DBEdit2; without this line the digits would go there
    // instead of into the grid.
    grid()->setFocus();
    press(B::Insert);
    typeText("42"); // the number column
    clickOn(edit("DBEdit2"));
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    // Losing the focus is a write moment: the cell's text is now in the field and shown in
    // DBEdit4, though the record is not posted.
    EXPECT_EQ(fieldText("number"), "42");
    EXPECT_EQ(edit("DBEdit4")->text(), "42");
    EXPECT_EQ(grid()->model()->rowCount(), 4);
}

TEST_F(FormTest, NameCellRefusesTheThirteenthByte)
{
    openForm(threeUsers());
    key(Qt::Key_Right); // the name column
    // Thirteen letters are sent and the M is dropped, since the field holds twelve.
    typeText("ABCDEFGHIJKLM");
    ASSERT_NE(grid()->cellEditor(), nullptr);
    EXPECT_EQ(grid()->cellEditor()->text(), "ABCDEFGHIJKL");
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
    // Return only writes the cell into the field; the server sees the name after Post.
    key(Qt::Key_Return);
    EXPECT_EQ(fieldText("name"), "ABCDEFGHIJKL");
    press(B::Post);
    EXPECT_EQ(db().users()[0][0], "ABCDEFGHIJKL");
}

// Escape works in two steps: the first restores the cell's text to 100 but leaves the dataset in
// Edit, the second cancels the edit.
TEST_F(FormTest, EscapeRestoresTheCellThenCancels)
{
    openForm(threeUsers());
    typeText("9");
    ASSERT_NE(grid()->cellEditor(), nullptr);
    EXPECT_EQ(grid()->cellEditor()->text(), "9");
    key(Qt::Key_Escape);
    EXPECT_EQ(grid()->cellEditor()->text(), "100");
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
    key(Qt::Key_Escape);
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    EXPECT_EQ(fieldText("number"), "100");
}

TEST_F(FormTest, MovingToAnotherRowWritesAndPostsTheCell)
{
    openForm(threeUsers());
    // The first character typed on a cell replaces its content, so the number becomes 7 and not
    // 1007.
    typeText("7");
    key(Qt::Key_Down);
    EXPECT_EQ(fieldText("name"), "bob");
    EXPECT_EQ(db().users()[0][2], "7");
    EXPECT_TRUE(dialogs.errors.empty());
}

// Ctrl+End goes to the last row but stays in the number column. The first Tab therefore only
// reaches the name cell, and the second, with no cell left, appends row 3 and starts it at column
// 0.
TEST_F(FormTest, TabPastTheLastCellAppends)
{
    openForm(threeUsers());
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Tab);
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    key(Qt::Key_Tab);
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    EXPECT_EQ(grid()->currentIndex(), grid()->model()->index(3, 0));
}

TEST_F(FormTest, InsertKeyAndMouseMoveDropTheUntouchedRecord)
{
    openForm(threeUsers());
    key(Qt::Key_Insert);
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    // A click on carol's row (row 3 while the new record stands at row 0).
    const QRect cell = grid()->visualRect(grid()->model()->index(3, 1));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    EXPECT_EQ(fieldText("name"), "carol");
    // With the untouched record gone, the rows move up again and carol is back at row 2.
    EXPECT_EQ(grid()->currentIndex().row(), 2);
}

struct OpenCase {
    const char *name;
    Qt::Key key; // Qt::Key_unknown: a click on the current cell
};

std::ostream &operator<<(std::ostream &os, const OpenCase &c)
{
    return os << c.name;
}

class CellEditorOpenTest : public FormTest, public ::testing::WithParamInterface<OpenCase>
{
};

// Opening the editor must not start an edit by itself; only a change to its text does.
TEST_P(CellEditorOpenTest, OpensOnTheCurrentCellWithoutEditing)
{
    openForm(threeUsers());
    if (GetParam().key == Qt::Key_unknown) {
        const QRect cell = grid()->visualRect(grid()->currentIndex());
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    } else {
        key(GetParam().key);
    }
    ASSERT_NE(grid()->cellEditor(), nullptr);
    EXPECT_EQ(grid()->cellEditor()->text(), "100");
    EXPECT_EQ(dataSet().state(), DataSetState::Browse);
    // Pasting asks for edit state and keeps to the field's 30 characters.
    QApplication::clipboard()->setText(QString(40, '5'));
    // Puts the cursor behind 100, so the paste adds to the text rather than replacing a selection.
    key(Qt::Key_End);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
    // Of the 40 pasted digits 27 fit, because 3 + 27 reaches the limit of 30.
    EXPECT_EQ(grid()->cellEditor()->text(), "100" + QString(27, '5'));
}

INSTANTIATE_TEST_SUITE_P(Ways, CellEditorOpenTest,
                         ::testing::Values(OpenCase{"F2", Qt::Key_F2},
                                           OpenCase{"Enter", Qt::Key_Return},
                                           OpenCase{"ClickOnCurrentCell", Qt::Key_unknown}),
                         [](const auto &info) { return std::string(info.param.name); });

// The commit string has 13 characters and 12 are kept. The limit counts characters here, as twelve
// of these take 36 bytes in UTF-8.
TEST_F(FormTest, InputMethodCommitInTheGridEditsTheCellWithinItsLimit)
{
    openForm(threeUsers());
    key(Qt::Key_Right); // the name column: 12 characters
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("陳小明先生陳小明先生陳小明"));
    // Sent to the grid itself while no cell editor is open, so the grid has to open one and pass
    // the text on.
    QApplication::sendEvent(grid(), &commit);
    EXPECT_EQ(dataSet().state(), DataSetState::Edit);
    ASSERT_NE(grid()->cellEditor(), nullptr);
    EXPECT_EQ(grid()->cellEditor()->text(), "陳小明先生陳小明先生陳小");
    EXPECT_EQ(fieldText("name"), "alice"); // not written before a write moment
    key(Qt::Key_Return);
    EXPECT_EQ(fieldText("name"), "陳小明先生陳小明先生陳小");
}

// Post first writes the open cell, then is refused because the name is empty. The focus moves to
// the edit of the field at fault, the cell editor closes, and the record stays in Insert with its
// 55.
TEST_F(FormTest, PostFromTheGridNamesNameAndKeepsTheNewRecord)
{
    openForm(threeUsers());
    key(Qt::Key_Insert);
    typeText("55"); // number, still in the cell editor
    press(B::Post);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Field 'name' must have a value."});
    EXPECT_EQ(focusName(), "DBEdit2");
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    EXPECT_EQ(fieldText("number"), "55");
    EXPECT_EQ(grid()->model()->rowCount(), 4);
    EXPECT_EQ(grid()->cellEditor(), nullptr);
}

TEST_F(FormTest, TypingIntoAnEmptyGridStartsARecord)
{
    openForm();
    typeText("7");
    EXPECT_EQ(dataSet().state(), DataSetState::Insert);
    ASSERT_NE(grid()->cellEditor(), nullptr);
    EXPECT_EQ(grid()->cellEditor()->text(), "7");
    EXPECT_EQ(checkBox()->checkState(), Qt::Unchecked);
}

// A screen reader reads the grid as a table: its size, each cell's text under its column's
// title, and which cell is current as the user moves.
TEST_F(FormTest, ScreenReaderReadsTheGridAsATableOfCells)
{
    openForm(threeUsers());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(grid());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Table);
    QAccessibleTableInterface *table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->columnDescription(1), "name");

    QAccessibleInterface *carol = table->cellAt(2, 1);
    ASSERT_NE(carol, nullptr);
    EXPECT_EQ(carol->role(), QAccessible::Cell);
    EXPECT_EQ(carol->text(QAccessible::Name), "carol");
    QAccessibleTableCellInterface *cell = carol->tableCellInterface();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rowIndex(), 2);
    EXPECT_EQ(cell->columnIndex(), 1);
    ASSERT_EQ(cell->columnHeaderCells().size(), 1);
    EXPECT_EQ(cell->columnHeaderCells()[0]->text(QAccessible::Name), "name");
    // Looking up a cell's index and then the child at that index must lead back to the same cell,
    // or a screen reader walking the children would get lost.
    EXPECT_EQ(iface->child(iface->indexOfChild(carol)), carol);

    key(Qt::Key_Down);
    QAccessibleInterface *current = iface->focusChild();
    ASSERT_NE(current, nullptr);
    // Down moves from alice to bob within the number column, hence 200.
    EXPECT_EQ(current->text(QAccessible::Name), "200");
    EXPECT_TRUE(current->state().focused);
    ASSERT_EQ(table->selectedCells().size(), 1);
    EXPECT_EQ(table->selectedCells()[0]->tableCellInterface()->rowIndex(), 1);

    // The table follows the rows: a new record before bob, cells below it shift down.
    key(Qt::Key_Insert);
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->cellAt(2, 1)->text(QAccessible::Name), "bob");
    EXPECT_EQ(table->cellAt(1, 1)->text(QAccessible::Name), "");
}

// The titles stay a header that can be clicked (column sorting hangs on it) where they
// are drawn, and moving a title moves its column.
TEST_F(FormTest, TitlesAreAClickableHeaderOverTheirColumns)
{
    openForm(threeUsers());
    QHeaderView *titles = grid()->horizontalHeader();
    // Without clickable sections the header does not emit sectionClicked, and the spy would stay
    // empty.
    titles->setSectionsClickable(true);
    QSignalSpy clicked(titles, &QHeaderView::sectionClicked);
    // The middle of the name title, in the coordinates of the header's viewport, where the click
    // is sent.
    const QPoint onName(titles->sectionViewportPosition(1) + titles->sectionSize(1) / 2,
                        titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier, onName);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);

    // Each column's cells lie under its title.
    const QRect name = grid()->visualRect(grid()->model()->index(0, 1));
    // Header and cells have separate viewports, so both left edges are turned into screen
    // coordinates before they are compared.
    EXPECT_EQ(grid()->viewport()->mapToGlobal(name.topLeft()).x(),
              titles->viewport()->mapToGlobal(QPoint(titles->sectionViewportPosition(1), 0)).x());
    // The arguments are visual positions. The name column keeps logical index 1 in the model while
    // it is drawn first, so the same model index must now give a rectangle starting at 0.
    titles->moveSection(1, 0);
    const QRect moved = grid()->visualRect(grid()->model()->index(0, 1));
    EXPECT_EQ(moved.left(), 0);
    EXPECT_EQ(grid()->indexAt(moved.center()), grid()->model()->index(0, 1));
}
