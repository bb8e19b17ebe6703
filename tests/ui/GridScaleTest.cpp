// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/DataSource.h"
#include "session/DriverApi.h"
#include "data/SimpleDataSet.h"
#include "ui/controls/TDBGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <array>
#include <string>

namespace
{

constexpr int kRows = 1'000'000;

// Generates the users rows straight into the record cache, without a vector of them.
void feedGeneratedRows(RowSink &sink)
{
    sink.columns({{"name", 4, dbx::ColumnType::String, 12},
                  {"password", 8, dbx::ColumnType::String, 30},
                  {"number", 6, dbx::ColumnType::String, 30},
                  {"languages", 9, dbx::ColumnType::Integer, 0},
                  {"control", 7, dbx::ColumnType::Integer, 0}});
    std::string name, number;
    for (int i = 0; i < kRows; ++i) {
        name = "u" + std::to_string(i);
        number = std::to_string(100000 + i);
        const std::array<const char *, 5> values{name.c_str(), "pw", number.c_str(), "1", "0"};
        const std::array<unsigned long, 5> lengths{name.size(), 2, number.size(), 1, 1};
        sink.row(values.data(), lengths.data());
    }
}

} // namespace

// The grid over a million records: its row count follows the dataset through single-row
// notifications, and the far end is reached without walking the rows.
TEST(GridScaleTest, MillionRowsBrowseInsertAndCancel)
{
    TSimpleDataSet ds;
    TDataSource source(&ds);
    TDBGrid grid;
    grid.setColumns({{"number", 80}, {"name", 80}});
    grid.setDataSource(&source);
    ds.setRowSource(feedGeneratedRows);
    ds.open();
    grid.resize(209, 241);
    grid.show();
    QApplication::setActiveWindow(&grid);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));

    QAbstractItemModel *model = grid.model();
    ASSERT_EQ(model->rowCount(), kRows);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.currentIndex().row(), kRows - 1);
    EXPECT_EQ(model->data(model->index(kRows - 1, 1)).toString(), "u999999");
    EXPECT_TRUE(grid.viewport()->rect().intersects(grid.visualRect(grid.currentIndex())));

    QTest::keyClick(&grid, Qt::Key_Insert);
    EXPECT_EQ(model->rowCount(), kRows + 1);
    EXPECT_EQ(model->data(model->index(kRows, 1)).toString(), "u999999");
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(model->rowCount(), kRows);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(grid.currentIndex().row(), kRows - 1);
}
