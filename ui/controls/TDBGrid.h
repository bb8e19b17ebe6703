// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/DataSource.h"
#include "ui/controls/TDBGridModel.h"
#include "ui/controls/TFieldLineEdit.h"

#include <QAbstractItemView>
#include <QPointer>

#include <string>
#include <vector>

class TSimpleDataSet;

class QHeaderView;

/// The data grid: one row per record, the current record marked in the indicator column,
/// cells edited in place. Moves, inserts, appends and deletes go to the dataset, whose
/// notifications bring the view back in step.
///
/// Every row has the same height and only the rows in sight are drawn, so a table of any
/// size costs nothing per row: no per-row header sections, nothing rebuilt when the rows
/// are reset. The titles are a horizontal QHeaderView (resizable, movable, clickable once
/// someone connects to it).
class TDBGrid : public QAbstractItemView, public TDataLink
{
    Q_OBJECT
    Q_PROPERTY(QString ImeName MEMBER m_imeName)
  public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    void setColumns(std::vector<TDBGridModel::Column> columns);
    /// The open cell editor, or nullptr.
    TFieldLineEdit *cellEditor() const { return m_editor; }
    bool isEditorChanged() const;

    /// The title row.
    QHeaderView *horizontalHeader() const { return m_titles; }
    /// The indicator column beside the rows.
    QWidget *indicatorColumn() const { return m_indicator; }
    int rowHeight() const { return m_rowHeight; }
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    /// The first row in sight.
    int topRow() const;
    /// Rows that fit wholly in the viewport (at least one).
    int visibleRows() const;

    // QAbstractItemView
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

    // TDataLink
    void activeChanged() override;
    void dataSetChanged() override;
    void recordChanged(const TField *field) override;
    void stateChanged() override;
    void scrolled(std::size_t previousRow) override;
    void rowInserted(std::size_t row) override;
    void rowRemoved(std::size_t row) override;
    void updateData() override;
    bool focusControl(const TField &field) override;

    // Used by the cell delegate.
    QWidget *createCellEditor(QWidget *parent, const QModelIndex &index);
    void loadCellEditor(QWidget *editor, const QModelIndex &index) const;
    bool handleEditorEvent(QObject *editor, QEvent *event);
    // Used by the indicator column: draws the rows in sight.
    void paintIndicator(QPainter &painter, const QRect &exposed) const;

  protected:
    // QAbstractItemView
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void reset() override;

    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    /// No search by typed text: typing edits the current cell.
    void keyboardSearch(const QString &) override {}
    void mousePressEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

  private:
    TSimpleDataSet *activeDataSet() const;
    int currentRowOfDataSet() const;
    bool isEditing() const;
    /// A new record that nothing has been written into and whose cell is unchanged.
    bool isUntouchedInsert() const;

    void openEditor();
    void closeCellEditor();
    /// Writes the editor's text when the user changed it; false (error shown) on failure.
    bool commitEditor();
    void writeEditor();
    void syncCurrent();
    void moveColumn(int visualColumn);
    void tab(bool forward);
    void moveUp();
    void moveDown();
    void moveByPage(int direction);
    void typeKey(QKeyEvent *event);
    void escape();
    void leaveGrid();
    void onFocusChanged(QWidget *old, QWidget *now);
    int currentColumnOrFirst() const;

    void updateScrollRanges();
    /// After rows came or went: scroll range, painting, a screen reader's view.
    void rowsChanged();
    /// Tells a screen reader of the cell that is current now.
    void announceCurrent(const QModelIndex &current);

    TDBGridModel *m_model;
    QHeaderView *m_titles = nullptr;
    QWidget *m_indicator = nullptr;
    QWidget *m_corner = nullptr;
    int m_rowHeight = 20;
    bool m_laying = false;
    QPointer<TFieldLineEdit> m_editor;
    QString m_imeName;
    int m_syncing = 0;
};
