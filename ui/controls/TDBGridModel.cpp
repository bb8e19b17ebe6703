// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/TDBGridModel.h"

#include "data/Field.h"
#include "data/SimpleDataSet.h"

// Answers a Qt view's cell requests by reading the dataset directly, keeping only the column list
// and a row count of its own. The dataset changes first and the grid then reports it, so each
// insert or removal is checked against the new record count before the view is told. While the
// view is being told, a temporary row mark shifts reads so that the old rows still appear. A count
// that doesn't fit leads to a full reset.
TDBGridModel::TDBGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void TDBGridModel::setColumns(std::vector<Column> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

TField *TDBGridModel::field(int column) const
{
    if (!dataSet() || !dataSet()->active() || column < 0 ||
        column >= static_cast<int>(m_columns.size()))
        return nullptr;
    return dataSet()->findField(m_columns[static_cast<std::size_t>(column)].fieldName);
}

int TDBGridModel::columnOf(const TField &f) const
{
    // Fields are looked up by name for each column, so if two columns show the same field the
    // leftmost wins. While the dataset is closed every lookup gives nullptr and the result is -1.
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c)
        if (field(c) == &f)
            return c;
    return -1;
}

int TDBGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    TField *f = field(index.column());
    const int mapped = dataSetRow(index.row());
    if (mapped < 0)
        return {};
    const auto row = static_cast<std::size_t>(mapped);
    TSimpleDataSet *ds = dataSet();
    // m_rows can lag behind the dataset until the next notification, so the row is also checked
    // against the live count.
    if (!f || row >= ds->displayCount())
        return {};
    const std::string_view text = ds->displayText(row, f->index());
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(m_columns.size()))
        return {};
    if (role == Qt::DisplayRole) {
        // The title is the field's display name; while closed, the column's field name.
        if (TField *f = field(section))
            return QString::fromStdString(f->displayName());
        return QString::fromStdString(m_columns[static_cast<std::size_t>(section)].fieldName);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

int TDBGridModel::dataSetRow(int row) const
{
    // With 3 rows and an insert at 1, the dataset already holds 4: model row 0 reads 0, row 1
    // reads 2 and row 2 reads 3. For a removal at 1, row 2 reads 1, and row 1 gives -1 because its
    // record is gone, so its cell is empty.
    if (m_insertedRow >= 0 && row >= m_insertedRow)
        return row + 1;
    if (m_removedRow >= 0 && row >= m_removedRow)
        return row == m_removedRow ? -1 : row - 1;
    return row;
}

void TDBGridModel::resetRows()
{
    beginResetModel();
    m_rows = dataSet() && dataSet()->active() ? static_cast<int>(dataSet()->displayCount()) : 0;
    endResetModel();
}

void TDBGridModel::insertRow(int row)
{
    const int expected =
        dataSet() && dataSet()->active() ? static_cast<int>(dataSet()->displayCount()) : 0;
    if (row < 0 || row > m_rows || expected != m_rows + 1) {
        resetRows(); // out of step: start again rather than show wrong rows
        return;
    }
    m_insertedRow = row;
    beginInsertRows(QModelIndex(), row, row);
    // The mark must go before endInsertRows(), whose signal makes views read rows by their new
    // numbers.
    m_insertedRow = -1;
    ++m_rows;
    endInsertRows();
}

void TDBGridModel::removeRow(int row)
{
    const int expected =
        dataSet() && dataSet()->active() ? static_cast<int>(dataSet()->displayCount()) : 0;
    if (row < 0 || row >= m_rows || expected != m_rows - 1) {
        resetRows();
        return;
    }
    m_removedRow = row;
    beginRemoveRows(QModelIndex(), row, row);
    m_removedRow = -1;
    --m_rows;
    endRemoveRows();
}

void TDBGridModel::rowChanged(int row)
{
    // Without columns the last index would have column -1 and be invalid.
    if (row < 0 || row >= m_rows || m_columns.empty())
        return;
    emit dataChanged(index(row, 0), index(row, static_cast<int>(m_columns.size()) - 1));
}
