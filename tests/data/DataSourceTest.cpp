// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/data/DataSetTestSupport.h"

#include "session/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using Journal = std::vector<std::string>;

// Checks which notifications a dataset sends through a TDataSource to its links, and in what
// order. RecordingLink objects write what they hear into a journal, which the tests clear after
// the setup so that it holds just the events of interest. The other tests cover the order among
// several links, links that write during a post, automatic editing, destruction in either order,
// and a disabled source.
struct NotifyCase {
    const char *name;
    std::vector<std::string> setup; // steps before the journal starts
    std::string step;
    Journal expected;
};

// Makes GoogleTest name the case in failure output.
std::ostream &operator<<(std::ostream &os, const NotifyCase &c)
{
    return os << c.name;
}

class NotifyTest : public ::testing::TestWithParam<NotifyCase>
{
};

// Compares the whole journal, so an extra, missing or reordered event fails the case.
TEST_P(NotifyTest, StepNotifiesLinks)
{
    const NotifyCase &c = GetParam();
    TSimpleDataSet ds;
    TDataSource source(&ds);
    Journal journal;
    RecordingLink link("L", journal);
    link.setDataSource(&source);
    ds.openWithRows(letterRows(3));
    // Runs outside the try block, so an error in the setup fails the test instead of being
    // swallowed.
    for (const auto &s : c.setup)
        runStep(ds, s);
    // Drops the activeChanged and dataSetChanged events of the open, along with those of the setup
    // steps.
    journal.clear();
    // A refused step is a valid case: the journal up to the error is what gets compared.
    try {
        runStep(ds, c.step);
    } catch (const EDatabaseError &) {
    }
    EXPECT_EQ(journal, c.expected);
}

// Row events come before scrolled, whose argument is the old current row in the new numbering.
// Inserting at row 1 sends rowInserted(1), which pushes the old record to 2, hence scrolled(2);
// appending leaves it at 1, hence scrolled(1). Moving off an untouched insert scrolls twice, once
// for the dropped record and once for the move. updateData comes first in a post and in a move out
// of edit or insert, so links can still deliver their text.
INSTANTIATE_TEST_SUITE_P(
    Steps, NotifyTest,
    ::testing::Values(
        NotifyCase{"Next", {}, "next", {"L:scrolled(0)"}},
        NotifyCase{"NextAtEndStillTellsTheMarks", {"last"}, "next", {"L:scrolled(2)"}},
        NotifyCase{"Edit", {}, "edit", {"L:stateChanged"}},
        NotifyCase{"FieldWrite", {"edit"}, "name=Z", {"L:recordChanged(name)"}},
        NotifyCase{"Post",
                   {"edit", "name=Z"},
                   "post",
                   {"L:updateData", "L:stateChanged", "L:recordChanged(*)"}},
        NotifyCase{"CancelEdit", {"edit"}, "cancel", {"L:stateChanged", "L:recordChanged(*)"}},
        NotifyCase{
            "Insert", {"next"}, "insert", {"L:rowInserted(1)", "L:stateChanged", "L:scrolled(2)"}},
        NotifyCase{
            "Append", {"next"}, "append", {"L:rowInserted(3)", "L:stateChanged", "L:scrolled(1)"}},
        NotifyCase{"CancelInsert",
                   {"next", "insert"},
                   "cancel",
                   {"L:rowRemoved(1)", "L:stateChanged", "L:scrolled(1)"}},
        NotifyCase{"Delete", {"next"}, "delete", {"L:rowRemoved(1)", "L:scrolled(1)"}},
        NotifyCase{"DeleteInEdit",
                   {"edit"},
                   "delete",
                   {"L:rowRemoved(0)", "L:stateChanged", "L:scrolled(0)"}},
        NotifyCase{"Refresh", {}, "refresh", {"L:dataSetChanged"}},
        NotifyCase{"MoveDropsUntouchedInsert",
                   {"insert"},
                   "next",
                   {"L:updateData", "L:rowRemoved(0)", "L:stateChanged", "L:scrolled(0)",
                    "L:scrolled(0)"}},
        NotifyCase{"MovePostsEdit",
                   {"edit", "name=Z"},
                   "next",
                   {"L:updateData", "L:stateChanged", "L:recordChanged(*)", "L:scrolled(0)"}},
        NotifyCase{"FailedPostAsksForFocus",
                   {"insert"},
                   "post",
                   {"L:updateData", "L:focusControl(name)"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Both links share one journal, which makes their relative order visible. The link attached last
// hears first, and each event reaches both links before the next one is sent.
TEST(DataSourceTest, LinksHearInReverseAttachOrder)
{
    TSimpleDataSet ds;
    TDataSource source(&ds);
    Journal journal;
    RecordingLink first("A", journal), second("B", journal);
    first.setDataSource(&source);
    second.setDataSource(&source);
    ds.openWithRows(letterRows(2));
    EXPECT_EQ(journal, (Journal{"B:activeChanged", "A:activeChanged", "B:dataSetChanged",
                                "A:dataSetChanged"}));
    journal.clear();
    ds.edit();
    ds.findField("number")->setText("5");
    EXPECT_EQ(journal, (Journal{"B:stateChanged", "A:stateChanged", "B:recordChanged(number)",
                                "A:recordChanged(number)"}));
}

// updateData goes to all three links, but the search for focus stops at the first that returns
// true: C declines, B takes it, A is never asked.
TEST(DataSourceTest, FocusIsAskedInReverseOrderUntilTaken)
{
    TSimpleDataSet ds;
    TDataSource source(&ds);
    Journal journal;
    RecordingLink first("A", journal), second("B", journal), third("C", journal);
    first.setDataSource(&source);
    second.setDataSource(&source);
    third.setDataSource(&source);
    second.takesFocusFor = "password";
    ds.openWithRows(letterRows(1));
    ds.insert();
    // With name filled, password is the first required field still missing, so it is the one focus
    // is asked for.
    ds.findField("name")->setText("x");
    journal.clear();
    // A link taking the focus doesn't settle the error. The post still throws.
    EXPECT_THROW(ds.post(), EDatabaseError);
    EXPECT_EQ(journal, (Journal{"C:updateData", "B:updateData", "A:updateData",
                                "C:focusControl(password)", "B:focusControl(password)"}));
}

// Stands in for a control that delivers its text only when asked. Its write needs an attached
// dataset in edit or insert state, which holds when post() makes the call.
class WritingLink : public TDataLink
{
  public:
    void updateData() override { dataSet()->findField("name")->setText("written late"); }
};

// The name is null when post() starts, so the post can succeed only if updateData runs before the
// required check.
TEST(DataSourceTest, LinksWriteBeforeTheRequiredCheck)
{
    TSimpleDataSet ds;
    TDataSource source(&ds);
    WritingLink link;
    link.setDataSource(&source);
    ds.openWithRows(letterRows(1));
    ds.edit();
    ds.findField("name")->clear();
    ds.post();
    // "written late" has exactly 12 characters, the limit of the name field, so it reads back
    // uncut.
    EXPECT_EQ(ds.findField("name")->text(), "written late");
}

// link.edit() reports whether the dataset accepts changes afterwards. The steps go through each
// reason for a refusal, then each way to succeed.
TEST(DataSourceTest, AutoEditAsksForEditState)
{
    TSimpleDataSet ds;
    TDataSource source(&ds);
    TDataLink link;
    EXPECT_FALSE(link.edit()); // not attached
    link.setDataSource(&source);
    EXPECT_FALSE(link.edit()); // closed
    ds.openWithRows(letterRows(1));
    source.setAutoEdit(false);
    EXPECT_FALSE(link.edit());
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    source.setAutoEdit(true);
    EXPECT_TRUE(link.edit());
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    ds.cancel();
    // Removes the only record, so the next edit() has nothing to edit and must start a new one.
    ds.deleteRecord();
    EXPECT_TRUE(link.edit()); // empty: a new record
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_TRUE(link.edit()); // already accepting changes: nothing happens
    EXPECT_EQ(ds.state(), DataSetState::Insert);
}

// The objects live on the heap so that the test can pick the order of destruction, here dataset,
// source, link. Each one destroyed must clear the pointer held by its neighbour, or the later
// accesses would dangle.
TEST(DataSourceTest, EitherSideMayGoFirst)
{
    auto ds = std::make_unique<TSimpleDataSet>();
    auto source = std::make_unique<TDataSource>(ds.get());
    auto link = std::make_unique<TDataLink>();
    link->setDataSource(source.get());
    ds->openWithRows(letterRows(1));
    ds.reset();
    EXPECT_EQ(source->dataSet(), nullptr);
    EXPECT_FALSE(link->active());
    source.reset();
    EXPECT_EQ(link->dataSource(), nullptr);
    // The link goes last and has no source left to detach from.
    link.reset();
}

TEST(DataSourceTest, DisabledSourceTellsNothing)
{
    TSimpleDataSet ds;
    TDataSource source(&ds);
    Journal journal;
    RecordingLink link("L", journal);
    link.setDataSource(&source);
    ds.openWithRows(letterRows(2));
    journal.clear();
    // Comes after the journal is cleared, so disabling the source must itself be silent too, not
    // just the move that follows.
    source.setEnabled(false);
    ds.next();
    EXPECT_TRUE(journal.empty());
}

} // namespace
