// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/DataSource.h"

#include <QAbstractTableModel>

#include <string>
#include <vector>

class TField;
class TSimpleDataSet;

/// The grid's view of the dataset. It reads only the cells the view asks for, and its
/// row count follows the dataset's display rows through the grid's notifications, so
/// that a table of any size costs nothing per row.
class TDBGridModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    struct Column {
        std::string fieldName;
        int width = 64;
    };

    explicit TDBGridModel(QObject *parent = nullptr);

    /// The model reads the dataset of this link, whatever it is bound to at the time.
    void setLink(const TDataLink *link) { m_link = link; }
    void setColumns(std::vector<Column> columns);
    const std::vector<Column> &columns() const { return m_columns; }
    /// The field of a column; nullptr while the dataset is closed.
    TField *field(int column) const;
    /// The column that shows field; -1 when none.
    int columnOf(const TField &field) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Driven by the grid's data link.
    void resetRows();
    void insertRow(int row);
    void removeRow(int row);
    void rowChanged(int row);

  private:
    TSimpleDataSet *dataSet() const { return m_link ? m_link->dataSet() : nullptr; }

    /// The dataset's row behind a row of the model. The dataset notifies after it has
    /// changed, so between begin and end of an insert or a removal the model still shows
    /// the rows as they were.
    int dataSetRow(int row) const;

    const TDataLink *m_link = nullptr;
    std::vector<Column> m_columns;
    int m_rows = 0;
    int m_insertedRow = -1;
    int m_removedRow = -1;
};
