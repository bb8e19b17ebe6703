// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/DataSource.h"
#include "ui/controls/TDBGridModel.h"
#include "ui/controls/TFieldLineEdit.h"

#include <QPointer>
#include <QTableView>

#include <string>
#include <vector>

class TSimpleDataSet;

/// The data grid: one row per record, the current record marked in the indicator column,
/// cells edited in place. Moves, inserts, appends and deletes go to the dataset, whose
/// notifications bring the view back in step.
class TDBGrid : public QTableView, public TDataLink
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

  protected:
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

    TDBGridModel *m_model;
    QPointer<TFieldLineEdit> m_editor;
    QString m_imeName;
    int m_syncing = 0;
};
