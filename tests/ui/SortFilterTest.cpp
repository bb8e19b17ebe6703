// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Sort by the grid's titles and "Only matching records", as the user gets at them.
#include "tests/ui/FormFixture.h"

#include "data/ShownOrder.h"
#include "data/SimpleDataSet.h"
#include "data/SortOrder.h"
#include "ui/FindBox.h"
#include "ui/controls/TDBGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

namespace
{

// The values tell the orders apart: as plain text the numbers would sort 0912-345, 10, 100, 9, in
// natural order 9, 10, 100, 0912-345, and the names arrive neither ascending nor descending.
std::vector<ServerRow> people()
{
    return {user("carol", "a", "10"), user("alice", "b", "9"), user("bob", "c", "100"),
            user("dave", "d", "0912-345")};
}

class SortFilterTest : public FormTest
{
  protected:
    QHeaderView *titles() { return grid()->horizontalHeader(); }
    /// The section of the grid's column that shows a field.
    int section(const char *fieldName)
    {
        for (int s = 0; s < grid()->model()->columnCount(); ++s)
            if (grid()->model()->headerData(s, Qt::Horizontal).toString() == fieldName)
                return s;
        // No section bears the name. Tests that go on to click check for this first.
        return -1;
    }
    void clickTitle(int s)
    {
        // The click lands in the middle of the title, as a press near its edge would start a
        // resize instead: a section at 100 that is 80 wide is clicked at 140. The position is in
        // viewport coordinates, so the event goes to the viewport and not to the header itself.
        const int x = titles()->sectionViewportPosition(s) + titles()->sectionSize(s) / 2;
        QTest::mouseClick(titles()->viewport(), Qt::LeftButton, {},
                          QPoint(x, titles()->height() / 2));
    }
    /// The grid's column of a field, top to bottom.
    std::string column(const char *fieldName)
    {
        // Values are joined by single spaces with none in front, so three rows read "9 10 100".
        // They come from the grid's model, so the string gives the order and the filtering the
        // user sees, not the order of insertion.
        std::string out;
        const int s = section(fieldName);
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            out += (r ? " " : "") + grid()->model()->index(r, s).data().toString().toStdString();
        return out;
    }
    FindBox *box() { return form().findChild<FindBox *>("FindBox"); }
    QCheckBox *onlyMatching() { return form().findChild<QCheckBox *>("FindOnlyMatching"); }
    QLabel *count() { return form().findChild<QLabel *>("FindCount"); }
};

} // namespace

// Three clicks on one title go through ascending, descending and unsorted. The order of the steps
// matters, since each click builds on the state the last one left.
TEST_F(SortFilterTest, ATitleClickSortsUpThenDownThenBackToTheServersOrder)
{
    openForm(people());
    const int number = section("number"), name = section("name");
    ASSERT_GE(number, 0);
    ASSERT_GE(name, 0);
    // Qt uses section -1 for "no indicator", which is how the unsorted state is told from a sort
    // by the first column, section 0.
    EXPECT_EQ(titles()->sortIndicatorSection(), -1);
    clickTitle(number);
    EXPECT_EQ(column("number"), "9 10 100 0912-345"); // natural order
    EXPECT_EQ(titles()->sortIndicatorSection(), number);
    EXPECT_EQ(titles()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(titles()->accessibleDescription().toStdString(), "Sorted by number, ascending");
    EXPECT_EQ(fieldText("name"), "carol"); // the current record stays current
    // The grid's selection and the dataset must point at the same row after the sort moved it. A
    // grid without a current index would give -1, which the cast turns into a huge number, so the
    // comparison fails.
    EXPECT_EQ(static_cast<std::size_t>(grid()->currentIndex().row()), dataSet().currentRow());
    clickTitle(number);
    EXPECT_EQ(column("number"), "0912-345 100 10 9");
    EXPECT_EQ(titles()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(titles()->accessibleDescription().toStdString(), "Sorted by number, descending");
    clickTitle(number);
    EXPECT_EQ(column("name"), "carol alice bob dave");
    EXPECT_EQ(titles()->sortIndicatorSection(), -1);
    EXPECT_TRUE(titles()->accessibleDescription().isEmpty());
    // The third click on number cleared the sort, so this one starts from the server's order, and
    // a newly clicked title begins ascending.
    clickTitle(name);
    EXPECT_EQ(column("name"), "alice bob carol dave");
    // The navigator follows what shows.
    press(TDBNavigator::Button::First);
    EXPECT_EQ(fieldText("name"), "alice");
    press(TDBNavigator::Button::Next);
    EXPECT_EQ(fieldText("name"), "bob");
    // The record number counts from 1 in the sorted order: bob is the third row from the server
    // but the second one shown.
    EXPECT_EQ(dataSet().recNo(), 2u);
}

TEST_F(SortFilterTest, F6SortsByTheCurrentColumn)
{
    openForm(people());
    // Key presses go to the widget with the focus, which needs an active window; the assertion on
    // the focus name stops the test early if that did not work.
    QApplication::setActiveWindow(&form());
    grid()->setFocus();
    ASSERT_EQ(focusName(), "DBGrid1");
    // The single Right below reaches the name column only when the grid starts in column 0.
    ASSERT_EQ(section("number"), 0);
    key(Qt::Key_Right); // to the name column
    ASSERT_EQ(grid()->currentIndex().column(), section("name"));
    key(Qt::Key_F6);
    EXPECT_EQ(column("name"), "alice bob carol dave");
    key(Qt::Key_F6);
    EXPECT_EQ(column("name"), "dave carol bob alice");
    EXPECT_EQ(titles()->sortIndicatorSection(), section("name"));
    key(Qt::Key_F6);
    EXPECT_EQ(column("name"), "carol alice bob dave");
}

TEST_F(SortFilterTest, OnlyMatchingRecordsShowsTheMatchesAndSaysHowMany)
{
    openForm(people());
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(box()->isVisible());
    // The find box is a window of its own, so it has to be the active one before typed text
    // reaches its field.
    QApplication::setActiveWindow(box());
    typeText("o"); // carol, bob
    // The search may still be running after the key press, so this keeps the event loop turning
    // until it ends. Checking the column earlier could pass before the find had done anything.
    QTRY_VERIFY(!box()->searching());
    EXPECT_EQ(column("name"), "carol alice bob dave"); // a find moves, it hides nothing
    QTest::mouseClick(onlyMatching(), Qt::LeftButton);
    ASSERT_TRUE(onlyMatching()->isChecked());
    EXPECT_EQ(focused(), form().findChild<QLineEdit *>("FindText")); // a click leaves it there
    EXPECT_EQ(column("name"), "carol bob");
    EXPECT_EQ(count()->text().toStdString(), "2 of 4");
    EXPECT_TRUE(count()->isVisible());
    QAccessibleInterface *said = QAccessible::queryAccessibleInterface(count());
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->text(QAccessible::Name).toStdString(), "Records shown");
    EXPECT_EQ(said->text(QAccessible::Description).toStdString(), "2 of 4");
    EXPECT_EQ(dataSet().recordCount(), 2u);
    // Typing narrows it as it goes.
    typeText("b");
    // The field now holds "ob", which bob contains and carol does not, so the two matches shrink
    // to one.
    EXPECT_EQ(column("name"), "bob");
    EXPECT_EQ(count()->text().toStdString(), "1 of 4");
    // Ctrl+Shift+F turns it off: every record again, the current one kept.
    key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(onlyMatching()->isChecked());
    EXPECT_EQ(column("name"), "carol alice bob dave");
    EXPECT_EQ(fieldText("name"), "bob");
    EXPECT_FALSE(count()->isVisible());
    // From the main window, with the box closed, it opens the box and turns it on.
    key(Qt::Key_Escape);
    ASSERT_FALSE(box()->isVisible());
    QApplication::setActiveWindow(&form());
    grid()->setFocus();
    key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(box()->isVisible());
    EXPECT_TRUE(onlyMatching()->isChecked());
    // The box kept "ob" while it was closed, so turning the filter on again shows bob without
    // anything being typed.
    EXPECT_EQ(column("name"), "bob");
}

// The count has two wordings: "or more" as long as the view is partial, and the plain total once
// it is complete. The test has to catch the dataset in the first state, then wait for the second.
TEST(FindCountTest, SaysOrMoreWhileTheFilterStillCounts)
{
    // Enough rows for the worker: the box says what shows is only a beginning.
    const std::size_t count = ShownOrder::FirstRows * 3;
    std::vector<TSimpleDataSet::MemoryRow> rows;
    for (std::size_t i = 0; i < count; ++i) {
        // 7919 is prime, so unless count is a multiple of it, each number from 0 to count - 1
        // turns up exactly once, in scattered order.
        const std::string n = std::to_string((i * 7919) % count);
        rows.push_back({"p" + n, std::string("pw"), n, std::string("1"), std::string("0")});
    }
    // The dataset is declared before the box that works on it, so it is destroyed after it.
    TSimpleDataSet ds;
    ds.openWithRows(rows);
    FindBox box(ds, nullptr);
    box.findChild<QLineEdit *>("FindText")->setText("99");
    auto *only = box.findChild<QCheckBox *>("FindOnlyMatching");
    only->setChecked(true);
    // The worker may have been done first on a loaded machine: then again.
    for (int again = 0; again < 5 && !ds.viewPartial(); ++again) {
        // Unchecking drops the finished view and the wait lets the dataset settle, so that
        // checking the box again starts a fresh count. After five more tries the assertion below
        // gives up.
        only->setChecked(false);
        ds.waitForView();
        only->setChecked(true);
    }
    ASSERT_TRUE(ds.viewPartial());
    const std::string partial = box.countText().toStdString();
    // The numbers go through QLocale because digit grouping depends on the machine: 1500 may read
    // "1,500".
    EXPECT_EQ(partial, QString("%1 or more of %2")
                           .arg(QLocale().toString(static_cast<qulonglong>(ds.recordCount())),
                                QLocale().toString(static_cast<qulonglong>(count)))
                           .toStdString());
    ds.waitForView();
    EXPECT_FALSE(ds.viewPartial());
    EXPECT_EQ(box.countText().toStdString(),
              QString("%1 of %2")
                  .arg(QLocale().toString(static_cast<qulonglong>(ds.recordCount())),
                       QLocale().toString(static_cast<qulonglong>(count)))
                  .toStdString());
}
