// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/TDBGridAccessible.h"

#include "ui/controls/TDBGrid.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QWindow>

// The table's children are the column titles, then the cells row by row. A child stands
// for a place in the grid (a row and a column as shown), so it stays right when rows come
// and go; the interfaces are made when a screen reader first asks for them, never per row.

namespace
{

// Gives screen readers a table view of a data grid. Once installed, a factory answers Qt's request
// for the grid's interface with a table object, which makes cell objects on demand and keeps their
// ids under their child numbers. A cell stores only its place and asks the grid for text, geometry
// and state at each call, so nothing has to be updated when data changes. Child numbers count
// columns as shown while the model counts them logically, so the header translates in both
// directions. The numbering formula is shared with callers outside and must stay the same
// everywhere.
class GridTable;

// Holds no QObject and no data of its own. The grid pointer is guarded, so a cell that outlives
// the grid turns invalid instead of dangling.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface
{
  public:
    /// row -1: the column's title.
    GridCell(TDBGrid *grid, int row, int column) : m_grid(grid), m_row(row), m_column(column) {}

    // Checked against the model's present size on each call: a cell for row 9 is invalid while the
    // grid has 9 rows and valid again once a tenth arrives. Row -1 passes, being the title.
    bool isValid() const override
    {
        return m_grid && m_row >= -1 && m_row < m_grid->model()->rowCount() && m_column >= 0 &&
               m_column < m_grid->model()->columnCount();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_grid ? m_grid->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        // Qt caches the interface it makes for a widget, so this is the same table object each
        // time; indexOfChild compares against it by pointer.
        return QAccessible::queryAccessibleInterface(m_grid.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        const int column = logicalColumn();
        if (m_row < 0)
            return m_grid->model()->headerData(column, Qt::Horizontal).toString();
        return m_grid->model()->index(m_row, column).data().toString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        QHeaderView *titles = m_grid->horizontalHeader();
        if (m_row < 0) {
            const int column = logicalColumn();
            // The section position is relative to the header's viewport, so the title is mapped
            // through that viewport and the cells below through the grid's.
            const QRect r(titles->sectionViewportPosition(column), 0, titles->sectionSize(column),
                          titles->height());
            return QRect(titles->viewport()->mapToGlobal(r.topLeft()), r.size());
        }
        const QRect r = m_grid->visualRect(m_grid->model()->index(m_row, logicalColumn()));
        if (!r.isValid())
            return {};
        return QRect(m_grid->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override
    {
        return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const QRect shown = m_grid->viewport()->rect();
        if (m_row >= 0) {
            s.selectable = true;
            s.focusable = true;
            const QRect r = m_grid->visualRect(m_grid->model()->index(m_row, logicalColumn()));
            // A cell scrolled out of the viewport still exists for a reader but is marked
            // invisible; one that is partly in view counts as visible.
            s.invisible = !r.isValid() || !shown.intersects(r);
            if (isSelected()) {
                s.selected = true;
                // Focused is set just for the current cell, and just while the grid itself has the
                // keyboard focus. While a cell editor has it, the table's focusChild answers with
                // the editor instead.
                s.focused = m_grid->hasFocus();
            }
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override
    {
        if (!isValid() || m_row < 0)
            return false;
        const QModelIndex current = m_grid->currentIndex();
        return current.isValid() && current.row() == m_row && current.column() == logicalColumn();
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    // A title reports row 0, the same as the first data row, so the role is needed to tell the two
    // apart.
    int rowIndex() const override { return qMax(0, m_row); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

  private:
    // Turns the place as shown into the model's column. It uses the grid without a check, so
    // callers test isValid() first.
    int logicalColumn() const { return m_grid->horizontalHeader()->logicalIndex(m_column); }

    QPointer<TDBGrid> m_grid;
    int m_row;
    int m_column; // as shown, left to right
};

// Owns the cells it has handed out, through the ids they are registered under. Row and column
// counts are read from the model at each call, so the grid must have one.
class GridTable : public QAccessibleWidget, public QAccessibleTableInterface
{
  public:
    explicit GridTable(TDBGrid *grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~GridTable() override { forgetCells(); }

    TDBGrid *grid() const { return static_cast<TDBGrid *>(object()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The extra row is the titles: 3 columns and 4 rows make 15 children, and a grid without rows
    // still has its 3 titles.
    int childCount() const override { return columnCount() * (rowCount() + 1); }

    QAccessibleInterface *child(int index) const override
    {
        const int columns = columnCount();
        // Past this check there is at least one column, so the division below is defined.
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        // An id whose interface has since been deleted finds nothing here; a new cell is then made
        // and its id replaces the old one.
        if (auto it = m_cells.constFind(index); it != m_cells.constEnd())
            if (QAccessibleInterface *known = QAccessible::accessibleInterface(*it))
                return known;
        // With 3 columns, child 1 is the title of column 1 (row -1), and child 7 is row 1, column
        // 1.
        auto *cell = new GridCell(grid(), index / columns - 1, index % columns);
        // A cell has no QObject for Qt to tie its lifetime to, so it is registered by hand and
        // lives until forgetCells deletes it.
        m_cells.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || child->parent() != this)
            return -1;
        auto *cell = const_cast<QAccessibleInterface *>(child)->tableCellInterface();
        if (!cell)
            return -1;
        // rowIndex() gives 0 for a title, so the role restores the -1; otherwise a title would get
        // the number of the cell below it.
        const int row = child->role() == QAccessible::ColumnHeader ? -1 : cell->rowIndex();
        return (row + 1) * columnCount() + cell->columnIndex();
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        TDBGrid *g = grid();
        const QPoint inViewport = g->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = g->indexAt(inViewport);
        if (!g->viewport()->rect().contains(inViewport) || !index.isValid())
            return nullptr;
        return child(gridAccessibleChild(*g, index.row(), index.column()));
    }

    QAccessibleInterface *focusChild() const override
    {
        TDBGrid *g = grid();
        // An open editor with the focus goes before the current cell, so that the reader follows
        // the typing.
        if (QWidget *editor = g->cellEditor(); editor && editor->hasFocus())
            return QAccessible::queryAccessibleInterface(editor);
        const QModelIndex current = g->currentIndex();
        if (!current.isValid())
            return nullptr;
        return child(gridAccessibleChild(*g, current.row(), current.column()));
    }

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        // Row -1 has to be refused here, because the formula below would turn it into a title.
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return child((row + 1) * columnCount() + column);
    }
    int selectedCellCount() const override { return grid()->currentIndex().isValid() ? 1 : 0; }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        const QModelIndex current = grid()->currentIndex();
        if (!current.isValid())
            return {};
        return {child(gridAccessibleChild(*grid(), current.row(), current.column()))};
    }
    QString columnDescription(int column) const override
    {
        QHeaderView *titles = grid()->horizontalHeader();
        return grid()->model()->headerData(titles->logicalIndex(column), Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return grid()->model()->columnCount(); }
    int rowCount() const override { return grid()->model()->rowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    // The current cell is the grid's one selection, moved by the user, not by a reader.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override
    {
        // Places stay places, but a column count change renumbers them all.
        if (m_columns != columnCount()) {
            // When 3 columns become 4, child 7 moves from row 1, column 1 to row 0, column 3, so
            // each cached cell would answer for the wrong place.
            forgetCells();
            m_columns = columnCount();
        }
    }

  private:
    void forgetCells()
    {
        // Deletes the interfaces as well as their ids; a cell pointer obtained earlier must not be
        // used after this.
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }

    // Child number to registered id; mutable because child() is const and fills it on demand.
    mutable QHash<int, QAccessible::Id> m_cells;
    // Starts at a count no model has, so the first model change always clears the cache and
    // records the real count.
    int m_columns = -1;
};

QList<QAccessibleInterface *> GridCell::columnHeaderCells() const
{
    if (!isValid() || m_row < 0)
        return {};
    QAccessibleInterface *t = parent();
    QAccessibleTableInterface *table = t ? t->tableInterface() : nullptr;
    if (!table)
        return {};
    // The titles come first among the children, so a column's place as shown is also its title's
    // child number.
    return {t->child(m_column)};
}

// Returning nullptr for other classes lets Qt go on to its other factories. The cast relies on the
// class name having matched.
QAccessibleInterface *gridFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TDBGrid") && object && object->isWidgetType())
        return new GridTable(static_cast<TDBGrid *>(object));
    return nullptr;
}

} // namespace

void installGridAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    QAccessible::installFactory(gridFactory);
    installed = true;
}

// Takes the model's column, not the place as shown, and must agree with child() and
// indexOfChild(). With 3 columns, row 1 and a column shown second, the result is (1 + 1) * 3 + 1 =
// 7.
int gridAccessibleChild(const TDBGrid &grid, int row, int column)
{
    const int columns = grid.model()->columnCount();
    return (row + 1) * columns + grid.horizontalHeader()->visualIndex(column);
}
