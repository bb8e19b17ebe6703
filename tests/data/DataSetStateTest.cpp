// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/data/DataSetTestSupport.h"

#include "session/Exceptions.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

// Drives a TSimpleDataSet over in-memory rows and checks the state, position, bof/eof marks,
// change count and current name it ends in. The table cases hand lists of step words to runStep
// and compare the one-line summary from describe, while a RowCountingLink attached through a
// TDataSource checks that the notifications alone give the right row count. The plain tests cover
// what a step script can't express: refused writes, the after-events, display rows against
// records, and null against empty text. The last test runs thousands of pseudo-random changes on
// the dataset and on a vector side by side.
struct Case {
    const char *name;
    std::size_t rows; // letterRows(rows) in memory
    std::vector<std::string> steps;
    std::string expected; // describe(), then " !<message>" of the last error
};

// GoogleTest prints a failing parameter through this operator, so a failure shows the case name
// instead of the raw bytes of the struct. It has to stay in the namespace of Case to be found.
std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.name;
}

// Gives TEST_P its parameter type and holds no state. The plain TEST cases that share the suite
// name derive from ::testing::Test, not from this class, so GetParam() isn't available in them.
class StateTest : public ::testing::TestWithParam<Case>
{
};

// Runs all steps of a case even after one fails, so a case can show both the message and the state
// the dataset was left in.
TEST_P(StateTest, StepsLeadToState)
{
    const Case &c = GetParam();
    TSimpleDataSet ds;
    TDataSource source(&ds);
    RowCountingLink model;
    // Attached before the dataset opens, so the open notifications set the starting row count. A
    // link attached later would depend on what attaching itself reports.
    model.setDataSource(&source);
    ds.openWithRows(letterRows(c.rows));
    std::string error;
    for (const std::string &step : c.steps) {
        try {
            // A misspelled step throws std::logic_error, which the handler below doesn't catch, so
            // a broken script fails the test instead of passing as a dataset error.
            runStep(ds, step);
        } catch (const EDatabaseError &e) {
            // Overwritten by each later error, and not cleared by a later step that succeeds.
            error = e.message();
        }
        // A grid model that follows the notifications alone must agree after every step.
        ASSERT_EQ(model.rows, static_cast<long>(ds.displayCount())) << "after " << step;
    }
    // With no error the summary stands alone. A refused post gives, for example, "Insert 1/3 ch=0
    // cur= !Field 'name' must have a value".
    EXPECT_EQ(describe(ds) + (error.empty() ? "" : " !" + error), c.expected);
}

const char *const NotEditing = "SimpleDataSet1: Dataset not in edit or insert mode";

// bof and eof record an attempt to pass an end, not the position: on three rows two "next" steps
// give 3/3 without eof, and the third sets it. "moveBy:5" stops at 3/3 with eof at once. ch counts
// records with a pending change, not operations: insert, post and delete of one new record leave
// 0, edit and delete of a loaded one leave 1, and deleting a loaded record plus posting a new one
// gives 2. The names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Steps, StateTest,
    ::testing::Values(
        Case{"OpenThree", 3, {}, "Browse 1/3 bof ch=0 cur=a"},
        Case{"OpenOne", 1, {}, "Browse 1/1 bof ch=0 cur=a"},
        Case{"OpenEmpty", 0, {}, "Browse 0/0 bof eof ch=0 cur="},
        Case{"NextOnSingleRecordSetsAtEnd", 1, {"next"}, "Browse 1/1 eof ch=0 cur=a"},
        Case{"PriorOnSingleRecordSetsAtFirst", 1, {"next", "prior"}, "Browse 1/1 bof ch=0 cur=a"},
        Case{"BackToFirstByStepsIsNotAtFirst", 3, {"next", "prior"}, "Browse 1/3 ch=0 cur=a"},
        Case{"StepBeforeFirstSetsAtFirst",
             3,
             {"next", "prior", "prior"},
             "Browse 1/3 bof ch=0 cur=a"},
        Case{"Last", 3, {"last"}, "Browse 3/3 eof ch=0 cur=c"},
        Case{"StepsToLastIsNotAtEnd", 3, {"next", "next"}, "Browse 3/3 ch=0 cur=c"},
        Case{"StepPastLastSetsAtEnd", 3, {"next", "next", "next"}, "Browse 3/3 eof ch=0 cur=c"},
        Case{"FirstAfterLast", 3, {"last", "first"}, "Browse 1/3 bof ch=0 cur=a"},
        Case{"MoveByBeyondEnd", 3, {"moveBy:5"}, "Browse 3/3 eof ch=0 cur=c"},
        Case{"MoveByBack", 3, {"last", "moveBy:-2"}, "Browse 1/3 ch=0 cur=a"},
        Case{"EditShowsBuffer", 3, {"edit", "name=Z"}, "Edit 1/3 bof ch=0 cur=Z"},
        Case{"EditPost", 3, {"edit", "name=Z", "post"}, "Browse 1/3 ch=1 cur=Z"},
        Case{"EditCancel", 3, {"edit", "name=Z", "cancel"}, "Browse 1/3 ch=0 cur=a"},
        Case{"PostWithoutChangeStillLogs", 3, {"edit", "post"}, "Browse 1/3 ch=1 cur=a"},
        Case{"InsertBeforeCurrent", 3, {"next", "insert"}, "Insert 2/3 ch=0 cur="},
        Case{"CancelInsertRestoresCurrent",
             3,
             {"next", "insert", "cancel"},
             "Browse 2/3 ch=0 cur=b"},
        Case{"PostInsert", 3, {"next", "insert", "fill", "post"}, "Browse 2/4 ch=1 cur=N"},
        Case{"InsertedStandsBeforeOldCurrent",
             3,
             {"next", "insert", "fill", "post", "next"},
             "Browse 3/4 ch=1 cur=b"},
        Case{"AppendPost", 3, {"append", "fill", "post"}, "Browse 4/4 ch=1 cur=N"},
        Case{"CancelAppendRestoresCurrent",
             3,
             {"next", "append", "cancel"},
             "Browse 2/3 ch=0 cur=b"},
        Case{"AppendOnEmpty", 0, {"append", "fill", "post"}, "Browse 1/1 ch=1 cur=N"},
        Case{"EditOnEmptyInserts", 0, {"edit"}, "Insert 1/0 ch=0 cur="},
        Case{"UntouchedInsertDroppedByMove", 3, {"insert", "next"}, "Browse 2/3 ch=0 cur=b"},
        Case{"TouchedInsertPostedByMove", 3, {"insert", "fill", "next"}, "Browse 2/4 ch=1 cur=a"},
        Case{"MoveStoppedByRequiredField",
             3,
             {"insert", "name=x", "next"},
             "Insert 1/3 ch=0 cur=x !Field 'password' must have a value"},
        Case{"ImplicitPostOfEdit", 3, {"edit", "name=Z", "next"}, "Browse 2/3 ch=1 cur=b"},
        Case{"UnmodifiedEditCancelledByMove", 3, {"edit", "next"}, "Browse 2/3 ch=0 cur=b"},
        Case{"PostEmptyInsertNamesName",
             3,
             {"insert", "post"},
             "Insert 1/3 ch=0 cur= !Field 'name' must have a value"},
        Case{"EmptiedTextIsNull",
             3,
             {"edit", "name=", "post"},
             "Edit 1/3 bof ch=0 cur= !Field 'name' must have a value"},
        Case{"ClearedIntegerIsNull",
             3,
             {"edit", "control=", "post"},
             "Edit 1/3 bof ch=0 cur=a !Field 'control' must have a value"},
        Case{"DeleteLast", 3, {"last", "delete"}, "Browse 2/2 ch=1 cur=b"},
        Case{"DeleteMiddle", 3, {"next", "delete"}, "Browse 2/2 ch=1 cur=c"},
        Case{"DeleteOnlyRecord", 1, {"delete"}, "Browse 0/0 bof eof ch=1 cur="},
        Case{"DeleteOnEmpty",
             0,
             {"delete"},
             "Browse 0/0 bof eof ch=0 cur= !SimpleDataSet1: Cannot perform this operation on an "
             "empty dataset"},
        Case{"DeleteInInsertCancels", 3, {"next", "insert", "delete"}, "Browse 2/3 ch=0 cur=b"},
        Case{"DeleteInEditDropsBuffer", 3, {"edit", "name=Z", "delete"}, "Browse 1/2 ch=1 cur=b"},
        Case{"DeleteInsertedLeavesNoEntry",
             3,
             {"insert", "fill", "post", "delete"},
             "Browse 1/3 ch=0 cur=a"},
        Case{"EditInsertedStaysOneEntry",
             3,
             {"insert", "fill", "post", "edit", "name=M", "post"},
             "Browse 1/4 ch=1 cur=M"},
        Case{"DeleteModifiedStaysOneEntry",
             3,
             {"edit", "name=Z", "post", "delete"},
             "Browse 1/2 ch=1 cur=b"},
        Case{"DeleteAllThenInsert",
             1,
             {"delete", "insert", "fill", "post"},
             "Browse 1/1 ch=2 cur=N"},
        Case{"PostInBrowse",
             3,
             {"post"},
             "Browse 1/3 bof ch=0 cur=a !SimpleDataSet1: Dataset not in edit or insert mode"},
        Case{"CancelInBrowseDoesNothing", 3, {"cancel"}, "Browse 1/3 bof ch=0 cur=a"},
        Case{"RefreshRefusedWhilePending",
             3,
             {"delete", "refresh"},
             "Browse 1/2 ch=1 cur=b !SimpleDataSet1: Must apply updates before refreshing data"},
        Case{"RefreshPostsEditFirst",
             3,
             {"edit", "name=Z", "refresh"},
             "Browse 1/3 ch=1 cur=Z !SimpleDataSet1: Must apply updates before refreshing data"},
        Case{"RefreshKeepsRecordNumber", 3, {"next", "next", "refresh"}, "Browse 3/3 ch=0 cur=c"},
        Case{"MoveToRow", 3, {"row:2"}, "Browse 3/3 ch=0 cur=c"},
        Case{
            "MoveToCurrentRowKeepsEdit", 3, {"edit", "name=Z", "row:0"}, "Edit 1/3 bof ch=0 cur=Z"},
        Case{"MoveToNewRowKeepsInsert", 3, {"next", "insert", "row:1"}, "Insert 2/3 ch=0 cur="},
        Case{"MoveToRowPastUntouchedInsert", 3, {"insert", "row:2"}, "Browse 2/3 ch=0 cur=b"},
        Case{"MoveToRowPastPostedInsert", 3, {"insert", "fill", "row:2"}, "Browse 3/4 ch=1 cur=b"}),
    [](const auto &info) { return std::string(info.param.name); });

// Reads the field after the refused write as well, since the error alone wouldn't show whether the
// text had already reached the record.
TEST(StateTest, WriteInBrowseIsRefused)
{
    TSimpleDataSet ds;
    ds.openWithRows(letterRows(2));
    try {
        ds.findField("name")->setText("Z");
        // Reached only when setText() accepts the write. FAIL() then returns from the test.
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_STREQ(e.what(), NotEditing);
    }
    EXPECT_EQ(ds.field(0).text(), "a");
    EXPECT_FALSE(ds.modified());
}

// Posts a new record again and again, filling just the field the last error named. The first post
// must complain about name, the second about password, and so on through control, after which the
// sixth post succeeds.
TEST(StateTest, RequiredFieldsAreCheckedInFieldOrder)
{
    TSimpleDataSet ds;
    ds.openWithRows(letterRows(1));
    ds.insert();
    // Must list the fields in dataset order, because each round expects the error for the first
    // one still null. The "0" for control also shows that zero counts as a value.
    const std::vector<std::pair<std::string, std::string>> fills{
        {"name", "n"}, {"password", "p"}, {"number", "1"}, {"languages", "1"}, {"control", "0"}};
    for (const auto &[field, value] : fills) {
        try {
            ds.post();
            FAIL() << "post accepted without " << field;
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.message(), "Field '" + field + "' must have a value");
        }
        // A failed post has to stay in Insert and keep the fields filled so far. Otherwise the
        // next round would name the same field again.
        EXPECT_EQ(ds.state(), DataSetState::Insert);
        ds.findField(field)->setText(value);
    }
    ds.post();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    // One loaded row plus the posted one.
    EXPECT_EQ(ds.recordCount(), 2u);
}

TEST(StateTest, ModifiedFlagFollowsWritesAndStates)
{
    TSimpleDataSet ds;
    ds.openWithRows(letterRows(2));
    ds.edit();
    EXPECT_FALSE(ds.modified());
    ds.findField("name")->clear(); // setting null counts as a write
    EXPECT_TRUE(ds.modified());
    // Cancel rather than post: name is null at this point and a post would be refused.
    ds.cancel();
    EXPECT_FALSE(ds.modified());
    ds.insert();
    // The null fields of a fresh record don't count as writes.
    EXPECT_FALSE(ds.modified());
}

// Moves and inserts throw on a closed dataset, but reading stays possible: the count is 0 and the
// fields, which exist before any open, read as null.
TEST(StateTest, InactiveDatasetRefusesOperations)
{
    TSimpleDataSet ds;
    EXPECT_EQ(ds.state(), DataSetState::Inactive);
    EXPECT_THROW(ds.next(), EDatabaseError);
    EXPECT_THROW(ds.insert(), EDatabaseError);
    EXPECT_EQ(ds.recordCount(), 0u);
    EXPECT_TRUE(ds.field(0).isNull());
}

// Closes with two things outstanding, a logged delete and an open edit. Neither may block the
// close or survive it.
TEST(StateTest, CloseDropsEverything)
{
    TSimpleDataSet ds;
    ds.openWithRows(letterRows(2));
    ds.deleteRecord();
    ds.edit();
    ds.close();
    EXPECT_EQ(ds.state(), DataSetState::Inactive);
    EXPECT_EQ(ds.changeCount(), 0u);
    ds.open(); // the same rows again: the delete was never applied
    EXPECT_EQ(ds.recordCount(), 2u);
}

// The expectations in the handler take effect only if it runs, so the call counter proves that
// both insert() and append() raised the event.
TEST(EventTest, AfterInsertSeesAFreshRecord)
{
    TSimpleDataSet ds;
    ds.openWithRows(letterRows(2));
    int calls = 0;
    ds.afterInsert = [&](TSimpleDataSet &d) {
        ++calls;
        EXPECT_EQ(d.state(), DataSetState::Insert);
        EXPECT_FALSE(d.modified());
        for (const auto &f : d.fields())
            EXPECT_TRUE(f->isNull());
    };
    ds.insert();
    // Starts while the record from insert() is still untouched. That record has to be dropped, not
    // posted, since a post would fail on its null required fields.
    ds.append();
    EXPECT_EQ(calls, 2);
}

// The handler runs after the change is logged and the state has gone back to Browse, so it already
// sees the count of 1 and the new text.
TEST(EventTest, AfterPostSeesThePostedRecordInBrowse)
{
    TSimpleDataSet ds;
    ds.openWithRows(letterRows(2));
    int calls = 0;
    ds.afterPost = [&](TSimpleDataSet &d) {
        ++calls;
        EXPECT_EQ(d.state(), DataSetState::Browse);
        EXPECT_EQ(d.changeCount(), 1u);
        EXPECT_EQ(d.field(0).text(), "Z");
    };
    ds.edit();
    ds.findField("name")->setText("Z");
    ds.post();
    EXPECT_EQ(calls, 1);
    // A new record with all its fields null, so the post below fails the required check.
    ds.insert();
    EXPECT_THROW(ds.post(), EDatabaseError); // a failed post raises no event
    EXPECT_EQ(calls, 1);
}

// An exception from an after-event passes through post() or deleteRecord() to the caller but
// undoes nothing. A caller that catches it must not assume the operation failed.
TEST(EventTest, HandlerErrorReachesCallerAndOperationStands)
{
    TSimpleDataSet ds;
    ds.openWithRows(letterRows(2));
    ds.afterPost = [](TSimpleDataSet &) { throw EDatabaseError("refused"); };
    ds.afterDelete = [](TSimpleDataSet &d) {
        EXPECT_EQ(d.recordCount(), 1u); // raised once the delete is done
        throw EDatabaseError("refused too");
    };
    ds.edit();
    ds.findField("name")->setText("Z");
    // The same exception type as a refused post, so only the state and the field text below tell
    // the two apart.
    EXPECT_THROW(ds.post(), EDatabaseError);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.field(0).text(), "Z");
    EXPECT_THROW(ds.deleteRecord(), EDatabaseError);
    EXPECT_EQ(ds.recordCount(), 1u);
    EXPECT_EQ(ds.changeCount(), 1u); // the modified record's entry became its delete
}

// Rows and columns here are counted from 0, unlike recNo(). Inserting at b gives the display rows
// a, new, b, c, with the new one at row 1.
TEST(DisplayTest, NewRecordIsADisplayRowAndEditBufferShows)
{
    TSimpleDataSet ds;
    ds.openWithRows(letterRows(3));
    ds.next();
    ds.insert();
    ASSERT_EQ(ds.displayCount(), 4u);
    EXPECT_EQ(ds.currentRow(), 1u);
    bool null = false;
    EXPECT_EQ(ds.displayText(0, 0, &null), "a");
    EXPECT_EQ(ds.displayText(1, 0, &null), "");
    // The empty text alone doesn't tell null from "", which is why displayText() has the extra
    // flag.
    EXPECT_TRUE(null);
    EXPECT_EQ(ds.displayText(2, 0), "b");
    EXPECT_EQ(ds.displayText(3, 0), "c");
    // Puts b back at row 1, so the edit that follows applies to b, and only its row may show the
    // buffered 77.
    ds.cancel();
    ds.edit();
    ds.findField("number")->setText("77");
    EXPECT_EQ(ds.displayText(1, 2), "77");
    EXPECT_EQ(ds.displayText(0, 2), "n1");
    // Row 9 lies past the end, which reads as null instead of raising an error.
    EXPECT_EQ(ds.displayText(9, 2, &null), "");
    EXPECT_TRUE(null);
}

// Loaded rows keep "" as a value distinct from null. This differs from setText(""), which stores
// null, so the empty name has to come in through openWithRows().
TEST(DisplayTest, NullDiffersFromEmptyAndZero)
{
    TSimpleDataSet ds;
    ds.openWithRows({{"", std::nullopt, "x", "0", std::nullopt}});
    EXPECT_FALSE(ds.field(0).isNull());
    EXPECT_TRUE(ds.field(1).isNull());
    EXPECT_FALSE(ds.field(3).isNull());
    EXPECT_EQ(ds.field(3).asInteger(), 0);
    // A null integer gives nullopt, so a caller can tell it from the 0 of the field before it.
    EXPECT_EQ(ds.field(4).asInteger(), std::nullopt);
}

} // namespace

namespace
{

// Many inserts and deletes in the middle of a few thousand records (the row order splits
// and empties its blocks): the dataset must agree with a plain vector all along.
TEST(StateTest, AgreesWithAVectorOverManyChanges)
{
    TSimpleDataSet ds;
    std::vector<TSimpleDataSet::MemoryRow> rows;
    // The reference model: names[r] must equal the name shown at display row r whenever no edit or
    // insert is open.
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) {
        names.push_back("r" + std::to_string(i));
        rows.push_back({names.back(), "p", "n", "1", "0"});
    }
    ds.openWithRows(rows);
    // Index of the current record in names, counted from 0, so recNo() must be cur + 1. It stays 0
    // while names is empty.
    std::size_t cur = 0;
    // The standard fixes the output of mt19937 for a given seed, so a failing step number comes up
    // again on the next run.
    std::mt19937 random(11);
    for (int step = 0; step < 4000; ++step) {
        // Unique to the step, so a record at the wrong place shows up in the name comparison.
        const std::string name = "s" + std::to_string(step);
        // Two of the six outcomes insert and one deletes, so the row count tends to grow over the
        // run.
        switch (random() % 6) {
        case 0: { // jump
            std::size_t to = names.empty() ? 0 : random() % names.size();
            ds.moveToRow(to);
            cur = to;
            break;
        }
        case 1:
        case 2: // insert before the current record
            ds.insert();
            // Fills all five required fields so that the post succeeds. The name is then replaced
            // by the one for this step.
            runStep(ds, "fill");
            ds.findField("name")->setText(name);
            ds.post();
            // The new record takes the place of the current one and becomes current itself, so cur
            // doesn't change: with cur 5 it lands at index 5 and the old record moves to 6.
            names.insert(names.begin() + static_cast<std::ptrdiff_t>(names.empty() ? 0 : cur),
                         name);
            break;
        case 3:
            if (!names.empty()) {
                ds.deleteRecord();
                names.erase(names.begin() + static_cast<std::ptrdiff_t>(cur));
                // After a delete the following record slides into cur. Only deleting the last one
                // moves back: with 10 names and cur 9, 9 remain and cur becomes 8.
                if (cur == names.size() && cur > 0)
                    --cur;
            }
            break;
        case 4:
            if (!names.empty()) {
                ds.edit();
                ds.findField("name")->setText(name);
                ds.post();
                names[cur] = name;
            }
            break;
        case 5:
            ds.next();
            // next() on the last record stays there. Written as cur + 1 because names.size() - 1
            // would wrap around when names is empty.
            if (cur + 1 < names.size())
                ++cur;
            break;
        }
        // ASSERT stops at the first step where the two disagree, since later steps would only
        // report the same difference again.
        ASSERT_EQ(ds.recordCount(), names.size()) << "step " << step;
        ASSERT_EQ(ds.recNo(), names.empty() ? 0 : cur + 1) << "step " << step;
        ASSERT_EQ(ds.field(0).text(), names.empty() ? "" : names[cur]) << "step " << step;
    }
    // The checks inside the loop see the current record only. This pass compares the whole order,
    // including rows the walk never came back to.
    for (std::size_t r = 0; r < names.size(); ++r)
        ASSERT_EQ(ds.displayText(r, 0), names[r]) << "row " << r;
}

} // namespace
