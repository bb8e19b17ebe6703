// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The users dataset sorted and filtered: navigation, changes and the server see the
// records as they should.
#include "data/ShownOrder.h"
#include "data/SortOrder.h"
#include "tests/common/TestServer.h"
#include "tests/data/DataSetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

/// Names from the name field of each row, in the order navigation meets them.
std::string walk(TSimpleDataSet &ds)
{
    std::string out;
    if (ds.isEmpty())
        return out;
    ds.first();
    for (;;) {
        out += ds.field(0).asString() + "/" + ds.field(2).asString();
        if (ds.recNo() == ds.recordCount())
            break;
        out += " ";
        ds.next();
    }
    return out;
}

TSimpleDataSet::MemoryRow user(const char *name, const char *number)
{
    return {std::string(name), std::string("pw"), std::string(number), std::string("1"),
            std::string("0")};
}

/// Names sort alike under every locale: plain Latin letters.
std::vector<TSimpleDataSet::MemoryRow> people()
{
    return {user("carol", "10"), user("alice", "9"), user("bob", "100"), user("alice", "2"),
            user("dave", "09")};
}

class SortedDataSetTest : public ::testing::Test
{
  protected:
    void SetUp() override { ds.openWithRows(people()); }
    TSimpleDataSet ds;
};

TEST_F(SortedDataSetTest, NavigationFollowsTheShownOrder)
{
    ds.last(); // dave, the current record, stays current
    ds.sortBy(0, SortDirection::Ascending);
    EXPECT_EQ(ds.field(0).asString(), "dave");
    EXPECT_EQ(ds.recNo(), 5u);
    EXPECT_EQ(walk(ds), "alice/9 alice/2 bob/100 carol/10 dave/09");
    ds.sortBy(0, SortDirection::Descending); // equal names keep the server's order
    EXPECT_EQ(walk(ds), "dave/09 carol/10 bob/100 alice/9 alice/2");
    ds.sortBy(2, SortDirection::Ascending); // 2, then 9 and 09 by value, in server order
    EXPECT_EQ(walk(ds), "alice/2 alice/9 dave/09 carol/10 bob/100");
    ds.last();
    EXPECT_TRUE(ds.eof());
    ds.prior();
    EXPECT_EQ(ds.field(0).asString(), "carol");
    EXPECT_EQ(std::string(ds.displayText(0, 0)), "alice");
    ds.sortBy(-1, SortDirection::None);
    EXPECT_EQ(ds.field(0).asString(), "carol");
    EXPECT_EQ(ds.recNo(), 1u);
    EXPECT_EQ(walk(ds), "carol/10 alice/9 bob/100 alice/2 dave/09");
}

TEST_F(SortedDataSetTest, ChangesStayWhereTheyAreUntilTheNextSort)
{
    ds.sortBy(0, SortDirection::Ascending);
    ds.first();
    ds.next(); // alice/2
    ds.edit();
    ds.field(0).setText("zed");
    ds.post();
    EXPECT_EQ(walk(ds), "alice/9 zed/2 bob/100 carol/10 dave/09");
    ds.first();
    ds.next();
    ds.next(); // bob: a new record goes before it
    ds.insert();
    runStep(ds, "fill");
    ds.field(0).setText("ann");
    ds.field(2).setText("x3");
    ds.post();
    EXPECT_EQ(walk(ds), "alice/9 zed/2 ann/x3 bob/100 carol/10 dave/09");
    ds.last(); // dave goes; the record before it becomes current
    ds.deleteRecord();
    EXPECT_EQ(ds.field(0).asString(), "carol");
    EXPECT_EQ(ds.recordCount(), 5u);
    ds.sortBy(0, SortDirection::Ascending);
    EXPECT_EQ(walk(ds), "alice/9 ann/x3 bob/100 carol/10 zed/2");
    // Back in the server's order, the new record stands before bob there too.
    ds.sortBy(-1, SortDirection::None);
    EXPECT_EQ(walk(ds), "carol/10 alice/9 ann/x3 bob/100 zed/2");
    EXPECT_EQ(ds.changeCount(), 3u);
}

TEST_F(SortedDataSetTest, FilterShowsTheMatchesAndCountsThem)
{
    ds.sortBy(0, SortDirection::Descending);
    ds.first();        // dave
    ds.filterBy("AL"); // as find folds it
    EXPECT_EQ(walk(ds), "alice/9 alice/2");
    EXPECT_EQ(ds.recordCount(), 2u);
    EXPECT_EQ(ds.totalCount(), 5u);
    ds.filterBy("0"); // numbers: 10, 100, 09
    EXPECT_EQ(walk(ds), "dave/09 carol/10 bob/100");
    ds.first();
    ds.next(); // carol
    ds.filterBy("");
    EXPECT_EQ(ds.field(0).asString(), "carol");
    EXPECT_EQ(ds.recordCount(), 5u);
    EXPECT_EQ(walk(ds), "dave/09 carol/10 bob/100 alice/9 alice/2");
}

TEST_F(SortedDataSetTest, NothingShownBehavesAsAnEmptyTable)
{
    ds.filterBy("nobody");
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_EQ(ds.recNo(), 0u);
    EXPECT_TRUE(ds.bof() && ds.eof());
    ds.edit(); // as on an empty table: a new record
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    runStep(ds, "fill");
    ds.field(0).setText("nina");
    ds.field(2).setText("x3");
    ds.post();
    // It stays shown until the filter changes, though it does not match.
    EXPECT_EQ(walk(ds), "nina/x3");
    ds.filterBy("");
    EXPECT_EQ(ds.recordCount(), 6u);
    EXPECT_EQ(ds.field(0).asString(), "nina");
}

TEST_F(SortedDataSetTest, ASortBeginsWithTheImplicitPost)
{
    ds.edit();
    ds.field(0).setText("aaron");
    ds.sortBy(0, SortDirection::Ascending);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(walk(ds), "aaron/10 alice/9 alice/2 bob/100 dave/09");
}

struct EnvironmentCase {
    const char *lcAll, *lcCollate, *lang;
    const char *expected;
};

TEST(SortLanguageTest, NamesSortInTheLanguageTheEnvironmentGives)
{
    // 一 (1 stroke, yi), 王 (4, wang), 李 (7, li), 陳 (11, chen); 张 and 張 both zhang.
    const EnvironmentCase cases[] = {
        {"zh_TW.UTF-8", nullptr, nullptr, "一 王 张 李 張 陳 ann Bob"},
        {nullptr, "zh_HK.UTF-8", "zh_CN.UTF-8", "一 王 张 李 張 陳 ann Bob"},
        {nullptr, nullptr, "zh_CN.UTF-8", "陳 李 王 一 张 張 ann Bob"},
        {"", "zh_SG.UTF-8", "zh_TW.UTF-8", "陳 李 王 一 张 張 ann Bob"},
        {"C", "zh_TW.UTF-8", nullptr, "ann Bob 一 张 張 李 王 陳"},
    };
    const char *names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char *v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    for (const EnvironmentCase &c : cases) {
        const char *values[] = {c.lcAll, c.lcCollate, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        TSimpleDataSet ds;
        std::vector<TSimpleDataSet::MemoryRow> rows;
        for (const char *n : {"張", "王", "Bob", "李", "陳", "ann", "一", "张"})
            rows.push_back(user(n, "1"));
        ds.openWithRows(rows);
        ds.sortBy(0, SortDirection::Ascending);
        std::string shown;
        for (std::size_t r = 0; r < ds.recordCount(); ++r)
            shown += (r ? " " : "") + std::string(ds.displayText(r, 0));
        EXPECT_EQ(shown, c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCollate ? c.lcCollate : "-") << " "
            << (c.lang ? c.lang : "-");
    }
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

/// Enough rows for the worker.
std::vector<TSimpleDataSet::MemoryRow> manyPeople(std::size_t count)
{
    std::vector<TSimpleDataSet::MemoryRow> rows;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string((i * 7919) % count);
        rows.push_back({"p" + n, std::string("pw"), n, std::string("1"), std::string("0")});
    }
    return rows;
}

TEST(SortWorkerTest, ANewerRequestOvertakesAnOlderOne)
{
    const std::size_t count = ShownOrder::AtOnceRows * 2;
    TSimpleDataSet ds;
    ds.openWithRows(manyPeople(count));
    std::atomic<int> ready{0};
    ds.viewReady = [&] { ++ready; };
    ds.sortBy(0, SortDirection::Ascending);
    EXPECT_TRUE(ds.viewPending());
    ds.sortBy(2, SortDirection::Descending); // before the first is done
    ds.filterBy("99");
    ds.waitForView();
    EXPECT_FALSE(ds.viewPending());
    EXPECT_GE(ready.load(), 1);
    ASSERT_GT(ds.recordCount(), 2u);
    EXPECT_LT(ds.recordCount(), count);
    long previous = -1;
    for (std::size_t r = 0; r < ds.recordCount(); ++r) {
        const long n = std::stol(std::string(ds.displayText(r, 2)));
        EXPECT_NE(std::to_string(n).find("99"), std::string::npos) << n;
        if (previous >= 0) {
            ASSERT_LT(n, previous) << r;
        }
        previous = n;
    }
}

TEST(SortWorkerTest, RecordsInsertedMeanwhileAreSortedToo)
{
    const std::size_t count = ShownOrder::AtOnceRows * 2;
    TSimpleDataSet ds;
    ds.openWithRows(manyPeople(count));
    ds.sortBy(2, SortDirection::Ascending);
    ds.append(); // while the worker runs: its positions go out of date
    runStep(ds, "fill");
    ds.field(2).setText("x"); // after every number
    ds.post();
    ds.waitForView(); // starts again on the new rows
    ds.waitForView();
    EXPECT_FALSE(ds.viewPending());
    EXPECT_EQ(ds.recordCount(), count + 1);
    EXPECT_EQ(std::string(ds.displayText(0, 2)), "0");
    EXPECT_EQ(std::string(ds.displayText(count, 2)), "x");
    EXPECT_EQ(ds.recNo(), count + 1); // still the current record
}

TEST(SortWorkerTest, AFilterShowsItsFirstRecordsAtOnce)
{
    const std::size_t count = ShownOrder::FirstRows * 3;
    const auto rows = manyPeople(count);
    auto matches = [](const std::string &number) { return number.find("99") != std::string::npos; };
    std::size_t expected = 0, last = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (matches(*rows[i][2])) {
            ++expected;
            last = i;
        }
    ASSERT_GT(last, ShownOrder::FirstRows);
    TSimpleDataSet ds;
    ds.openWithRows(rows);
    ds.moveToRow(last); // a record that matches, beyond the first rows looked through
    const std::string current = ds.field(2).asString();

    ds.filterBy("99");
    // The worker may have been done before the first records could show, once in a while
    // on a loaded machine: then again.
    for (int again = 0; again < 5 && !ds.viewPartial(); ++again) {
        ds.waitForView();
        ds.filterBy("");
        ds.waitForView();
        ds.moveToRow(last);
        ds.filterBy("99");
    }
    ASSERT_TRUE(ds.viewPartial());
    EXPECT_GT(ds.recordCount(), 40u); // more than a screen
    EXPECT_LT(ds.recordCount(), expected);
    EXPECT_EQ(ds.field(2).asString(), current);
    for (std::size_t r = 0; r < ds.recordCount(); ++r)
        ASSERT_TRUE(matches(std::string(ds.displayText(r, 2)))) << r;

    ds.waitForView();
    EXPECT_FALSE(ds.viewPartial());
    EXPECT_EQ(ds.recordCount(), expected);
    EXPECT_EQ(ds.field(2).asString(), current);
    EXPECT_EQ(ds.recNo(), expected); // the last match, as it was the last record

    // A sort keeps every match showing until the sorted order is there.
    ds.sortBy(2, SortDirection::Descending);
    EXPECT_FALSE(ds.viewPartial());
    EXPECT_EQ(ds.recordCount(), expected);
    ds.waitForView();
    EXPECT_EQ(ds.recordCount(), expected);
    ds.sortBy(-1, SortDirection::None);
    ds.waitForView();

    // A refresh shows no record the filter hides, even before the worker is done.
    ds.filterBy("123");
    ds.waitForView();
    const std::size_t shown = ds.recordCount();
    ds.refresh();
    for (std::size_t r = 0; r < ds.recordCount(); ++r)
        ASSERT_NE(std::string(ds.displayText(r, 2)).find("123"), std::string::npos) << r;
    ds.waitForView();
    EXPECT_EQ(ds.recordCount(), shown);
}

// ---- against the server ----

void openOn(const TestDatabase &db, TSimpleDataSet &ds)
{
    ds.connection().settings() = db.settings();
    ds.open();
}

TEST(ServerSortTest, PendingChangesOfHiddenRecordsAreStillSent)
{
    TestDatabase db("data_sort_pending");
    for (const char *n : {"carol", "alice", "bob", "dave"})
        db.insertUser(row({n, "pw", "1", "1", "0"}));
    TSimpleDataSet ds;
    openOn(db, ds);
    // Two changes wait in the log: bob edited, dave deleted.
    runStep(ds, "row:2");
    ds.edit();
    ds.field(2).setText("22");
    ds.post();
    runStep(ds, "last");
    ds.deleteRecord();
    ds.filterBy("ali");
    ASSERT_EQ(ds.recordCount(), 1u);
    EXPECT_EQ(ds.changeCount(), 2u);
    int failed = 0;
    ds.afterPost = [&](TSimpleDataSet &d) { failed += d.applyUpdates(0); };
    ds.edit();
    ds.field(2).setText("11");
    ds.post();
    EXPECT_EQ(failed, 0) << englishText(ds.lastApplyError());
    EXPECT_EQ(ds.changeCount(), 0u);
    const std::vector<ServerRow> expected{row({"carol", "pw", "1", "1", "0"}),
                                          row({"alice", "pw", "11", "1", "0"}),
                                          row({"bob", "pw", "22", "1", "0"})};
    EXPECT_EQ(db.users(), expected);
}

TEST(ServerSortTest, RefreshKeepsTheSortAndTheFilter)
{
    TestDatabase db("data_sort_refresh");
    for (const char *n : {"li4", "wang3", "li1", "zhao"})
        db.insertUser(row({n, "pw", "1", "1", "0"}));
    TSimpleDataSet ds;
    openOn(db, ds);
    ds.sortBy(0, SortDirection::Descending);
    ds.filterBy("li");
    EXPECT_EQ(walk(ds), "li4/1 li1/1");
    db.insertUser(row({"li9", "pw", "1", "1", "0"}));
    db.insertUser(row({"ma", "pw", "1", "1", "0"}));
    ds.refresh();
    EXPECT_EQ(ds.sortDirection(), SortDirection::Descending);
    EXPECT_EQ(ds.filterText(), "li");
    EXPECT_EQ(walk(ds), "li9/1 li4/1 li1/1");
    EXPECT_EQ(ds.totalCount(), 6u);
}

} // namespace
