// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/TDBGrid.h"

#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "ui/Dialogs.h"
#include "ui/TitleSort.h"
#include "ui/controls/DataSetFocus.h"
#include "ui/controls/Glyphs.h"
#include "ui/controls/TFieldLineEdit.h"
#include "ui/controls/TabOrder.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

// ---------------------------------------------------------------------------------------
// Indicator column and cell delegate

namespace
{

class IndicatorHeader : public QHeaderView
{
  public:
    IndicatorHeader(TDBGrid *grid, std::function<int()> currentRow,
                    std::function<DataSetState()> state)
        : QHeaderView(Qt::Vertical, grid), m_currentRow(std::move(currentRow)),
          m_state(std::move(state))
    {
        setSectionsClickable(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setHighlightSections(false);
    }
    QSize sizeHint() const override { return QSize(12, defaultSectionSize()); }

  protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // The style leaves its own clip behind when it draws a section.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (logicalIndex == m_currentRow()) {
            painter->save();
            painter->setClipRect(rect);
            Glyphs::drawIndicator(*painter, rect, m_state(), palette().color(QPalette::ButtonText));
            painter->restore();
        }
    }

  private:
    std::function<int()> m_currentRow;
    std::function<DataSetState()> m_state;
};

class CellDelegate : public QStyledItemDelegate
{
  public:
    explicit CellDelegate(TDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        return m_grid->createCellEditor(parent, index);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        m_grid->loadCellEditor(editor, index);
    }
    // The grid writes the field itself, at its own moments.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

  protected:
    bool eventFilter(QObject *editor, QEvent *event) override
    {
        return m_grid->handleEditorEvent(editor, event);
    }

  private:
    TDBGrid *m_grid;
};

/// Marks the grid's own moves of the view's current cell for as long as it lives, so that
/// currentChanged does not take them for the user's.
class SyncScope
{
  public:
    explicit SyncScope(int &depth) : m_depth(depth) { ++m_depth; }
    ~SyncScope() { --m_depth; }
    SyncScope(const SyncScope &) = delete;
    SyncScope &operator=(const SyncScope &) = delete;

  private:
    int &m_depth;
};

bool isEditState(const TSimpleDataSet *ds)
{
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Grid

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent), m_model(new TDBGridModel(this))
{
    setVerticalHeader(new IndicatorHeader(
        this, [this] { return currentRowOfDataSet(); },
        [this] {
            TSimpleDataSet *ds = activeDataSet();
            return ds ? ds->state() : DataSetState::Browse;
        }));
    m_model->setLink(this);
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView *titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setMinimumSectionSize(4);
    new TitleSort(
        titles, this, [this](int c) { return m_model->field(c); },
        [this] { return currentColumnOrFirst(); }); // sorting by the titles

    // Every row has the same height, so the view never measures rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumSectionSize(1);

    connect(qApp, &QApplication::focusChanged, this, &TDBGrid::onFocusChanged);
}

TDBGrid::~TDBGrid()
{
    disconnect(qApp, &QApplication::focusChanged, this, &TDBGrid::onFocusChanged);
    // The editor's events reach this grid through the delegate: it has to go while the
    // grid is whole, not with the view's children, when its focus-out would call a
    // half-destroyed grid.
    if (QWidget *editor = m_editor) {
        closeCellEditor();
        delete editor;
    }
    setDataSource(nullptr);
}

void TDBGrid::setColumns(std::vector<TDBGridModel::Column> columns)
{
    m_model->setColumns(columns);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        setColumnWidth(c, columns[static_cast<std::size_t>(c)].width);
}

TSimpleDataSet *TDBGrid::activeDataSet() const
{
    TSimpleDataSet *ds = dataSet();
    return ds && ds->active() ? ds : nullptr;
}

int TDBGrid::currentRowOfDataSet() const
{
    TSimpleDataSet *ds = activeDataSet();
    if (!ds || ds->displayCount() == 0)
        return -1;
    return static_cast<int>(ds->currentRow());
}

bool TDBGrid::isEditing() const
{
    return isEditState(activeDataSet());
}

bool TDBGrid::isEditorChanged() const
{
    return m_editor && m_editor->isChanged();
}

bool TDBGrid::isUntouchedInsert() const
{
    TSimpleDataSet *ds = activeDataSet();
    return ds && ds->state() == DataSetState::Insert && !ds->modified() && !isEditorChanged();
}

int TDBGrid::currentColumnOrFirst() const
{
    const QModelIndex current = currentIndex();
    if (current.isValid())
        return current.column();
    return m_model->columnCount() > 0 ? horizontalHeader()->logicalIndex(0) : 0;
}

void TDBGrid::syncCurrent()
{
    const SyncScope sync(m_syncing);
    const int row = currentRowOfDataSet();
    if (row >= 0 && row < m_model->rowCount() && m_model->columnCount() > 0) {
        const QModelIndex index = m_model->index(row, currentColumnOrFirst());
        if (currentIndex() != index || !selectionModel()->isSelected(index))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    }
    verticalHeader()->viewport()->update();
}

// --- the cell editor ---

QWidget *TDBGrid::createCellEditor(QWidget *parent, const QModelIndex &index)
{
    auto *editor = new TFieldLineEdit(parent);
    editor->setFrame(false);
    TField *f = m_model->field(index.column());
    editor->setMaxChars(f ? f->size() : 0);
    editor->editRequest = [this] { return TDataLink::edit(); };
    editor->setWritable(isEditing());
    editor->setProperty("column", index.column());
    m_editor = editor;
    return editor;
}

void TDBGrid::loadCellEditor(QWidget *editor, const QModelIndex &index) const
{
    auto *lineEdit = qobject_cast<TFieldLineEdit *>(editor);
    if (!lineEdit || lineEdit->isChanged())
        return;
    lineEdit->loadText(m_model->data(index, Qt::EditRole).toString());
}

bool TDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Only the grid's own moments open the editor (F2, Enter, typing, a click on the
    // current cell); the view's triggers are off.
    if (trigger != QAbstractItemView::AllEditTriggers)
        return false;
    return QTableView::edit(index, trigger, event);
}

void TDBGrid::openEditor()
{
    if (m_editor || !activeDataSet() || m_model->rowCount() == 0)
        return;
    syncCurrent();
    const QModelIndex index = currentIndex();
    if (index.isValid())
        QTableView::edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

void TDBGrid::closeCellEditor()
{
    if (!m_editor)
        return;
    QWidget *editor = m_editor;
    m_editor = nullptr;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TDBGrid::writeEditor()
{
    if (!m_editor || !m_editor->isChanged())
        return;
    TField *f = m_model->field(m_editor->property("column").toInt());
    if (!f)
        return;
    f->setText(m_editor->text().toStdString());
    if (m_editor)
        m_editor->setChanged(false);
}

bool TDBGrid::commitEditor()
{
    if (!isEditorChanged())
        return true;
    return guarded([this] { writeEditor(); });
}

bool TDBGrid::handleEditorEvent(QObject *editor, QEvent *event)
{
    if (editor != m_editor || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Escape:
        escape();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (commitEditor())
            closeCellEditor();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        keyPressEvent(key);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier) {
            keyPressEvent(key);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// --- keys and mouse ---

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    // Tab walks the cells; Ctrl+Tab leaves the grid, as in every widget that keeps Tab.
    if (bool forward = true; TabOrder::isControlTab(event, &forward)) {
        TabOrder::focusNext(this, forward);
        return;
    }
    TSimpleDataSet *ds = activeDataSet();
    if (!ds)
        return;
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const int lastVisual = m_model->columnCount() - 1;
    const int visual = horizontalHeader()->visualIndex(currentColumnOrFirst());
    switch (event->key()) {
    case Qt::Key_Up:
        moveUp();
        return;
    case Qt::Key_Down:
        moveDown();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int direction = event->key() == Qt::Key_PageUp ? -1 : 1;
        if (ctrl)
            guarded([&] { direction < 0 ? ds->first() : ds->last(); });
        else
            moveByPage(direction);
        return;
    }
    case Qt::Key_Left:
        moveColumn(visual - 1);
        return;
    case Qt::Key_Right:
        moveColumn(visual + 1);
        return;
    case Qt::Key_Home:
        if (ctrl)
            guarded([&] { ds->first(); });
        else
            moveColumn(0);
        return;
    case Qt::Key_End:
        if (ctrl)
            guarded([&] { ds->last(); });
        else
            moveColumn(lastVisual);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        tab(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && ds->canModify())
            guarded([&] { ds->insert(); });
        return;
    case Qt::Key_Delete:
        if (ctrl && ds->canModify() && !ds->isEmpty())
            guarded([&] {
                if (confirmHeld(*ds, "Delete record?"))
                    ds->deleteRecord();
            });
        return;
    case Qt::Key_F2:
        openEditor();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_editor) {
            if (commitEditor())
                closeCellEditor();
        } else {
            openEditor();
        }
        return;
    case Qt::Key_Escape:
        escape();
        return;
    default:
        if (isTypingKey(event) ||
            (m_editor && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)))
            typeKey(event);
        else
            event->ignore();
        return;
    }
}

void TDBGrid::typeKey(QKeyEvent *event)
{
    if (!m_editor) {
        // Before a key changes the text, the dataset has to accept changes.
        bool accepted = false;
        guarded([&] { accepted = TDataLink::edit(); });
        if (!accepted)
            return;
        openEditor();
        if (!m_editor)
            return;
        m_editor->selectAll(); // the typed character replaces the cell
    }
    QCoreApplication::sendEvent(m_editor, event);
}

void TDBGrid::inputMethodEvent(QInputMethodEvent *event)
{
    // A commit counts as typed text; the view's own handling would search the rows.
    if (!m_editor && !event->commitString().isEmpty()) {
        bool accepted = false;
        guarded([&] { accepted = activeDataSet() && TDataLink::edit(); });
        if (accepted)
            openEditor();
        if (m_editor) {
            m_editor->selectAll();
            QCoreApplication::sendEvent(m_editor, event);
        }
    }
    event->accept();
}

void TDBGrid::escape()
{
    if (isEditorChanged()) {
        TField *f = m_model->field(m_editor->property("column").toInt());
        const std::string_view text = f ? f->text() : std::string_view();
        m_editor->loadText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        m_editor->selectAll();
        return;
    }
    closeCellEditor();
    if (isEditing())
        guarded([this] { dataSet()->cancel(); });
}

void TDBGrid::moveUp()
{
    TSimpleDataSet *ds = activeDataSet();
    if (isUntouchedInsert()) {
        guarded([&] { ds->cancel(); });
        return;
    }
    guarded([&] { ds->prior(); });
}

void TDBGrid::moveDown()
{
    TSimpleDataSet *ds = activeDataSet();
    const int row = currentRowOfDataSet();
    const bool onLastRow = row < 0 || row >= static_cast<int>(ds->displayCount()) - 1;
    if (isUntouchedInsert()) {
        if (!onLastRow)
            guarded([&] { ds->cancel(); });
        return;
    }
    if (onLastRow) {
        if (ds->canModify())
            guarded([&] { ds->append(); });
        return;
    }
    guarded([&] { ds->next(); });
}

void TDBGrid::moveByPage(int direction)
{
    TSimpleDataSet *ds = activeDataSet();
    const int rowHeight = qMax(1, verticalHeader()->defaultSectionSize());
    const long page = qMax(1, viewport()->height() / rowHeight);
    guarded([&] { ds->moveBy(direction * page); });
}

void TDBGrid::moveColumn(int visualColumn)
{
    const int count = m_model->columnCount();
    if (count == 0 || m_model->rowCount() == 0)
        return;
    visualColumn = qBound(0, visualColumn, count - 1);
    const int row = qMax(0, currentRowOfDataSet());
    setCurrentIndex(m_model->index(row, horizontalHeader()->logicalIndex(visualColumn)));
}

void TDBGrid::tab(bool forward)
{
    TSimpleDataSet *ds = activeDataSet();
    const int count = m_model->columnCount();
    if (!ds || count == 0)
        return;
    const int visual = horizontalHeader()->visualIndex(currentColumnOrFirst());
    const int row = currentRowOfDataSet();
    const int rows = static_cast<int>(ds->displayCount());
    if (forward) {
        if (visual < count - 1 && rows > 0) {
            moveColumn(visual + 1);
        } else if (row >= 0 && row < rows - 1) {
            setCurrentIndex(m_model->index(row + 1, horizontalHeader()->logicalIndex(0)));
        } else if (ds->canModify()) {
            // Past the last cell of the last record: a new record at the end.
            if (!commitEditor())
                return;
            closeCellEditor();
            if (guarded([&] { ds->append(); }))
                moveColumn(0);
        }
    } else {
        if (visual > 0)
            moveColumn(visual - 1);
        else if (row > 0)
            setCurrentIndex(m_model->index(row - 1, horizontalHeader()->logicalIndex(count - 1)));
    }
}

void TDBGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool onCurrent = index.isValid() && index == currentIndex();
    QTableView::mousePressEvent(event);
    if (onCurrent && event->button() == Qt::LeftButton && !m_editor)
        openEditor();
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (m_syncing) {
        QTableView::currentChanged(current, previous);
        return;
    }
    // The user moved the cell (mouse or view keys): write the cell, then move the dataset.
    bool ok = commitEditor();
    if (ok)
        closeCellEditor();
    TSimpleDataSet *ds = activeDataSet();
    if (ok && ds && current.isValid() && current.row() != currentRowOfDataSet()) {
        ok = guarded([&] {
            int target = current.row();
            if (isUntouchedInsert()) {
                // The move drops the untouched new record; rows below it shift up.
                const int inserted = currentRowOfDataSet();
                ds->cancel();
                if (target > inserted)
                    --target;
            }
            ds->moveToRow(static_cast<std::size_t>(target));
        });
    }
    if (!ok) {
        const SyncScope sync(m_syncing);
        const int row = currentRowOfDataSet();
        if (row >= 0 && previous.isValid())
            selectionModel()->setCurrentIndex(m_model->index(row, previous.column()),
                                              QItemSelectionModel::ClearAndSelect);
        return;
    }
    QTableView::currentChanged(current, previous);
    syncCurrent();
}

void TDBGrid::onFocusChanged(QWidget *old, QWidget *now)
{
    const auto inGrid = [this](QWidget *w) { return w && (w == this || isAncestorOf(w)); };
    // Another window (an error box, a question) is not leaving the grid.
    if (!inGrid(old) || inGrid(now) || !now || now->window() != window())
        return;
    if (DataSetFocus::moving()) {
        // A post naming a null field moved the focus: the cell was written by the post,
        // and the new record it is about must stay.
        closeCellEditor();
        return;
    }
    leaveGrid();
}

void TDBGrid::leaveGrid()
{
    if (m_editor) {
        if (!commitEditor()) {
            m_editor->setFocus(Qt::OtherFocusReason);
            m_editor->selectAll();
            return;
        }
        closeCellEditor();
    }
    if (isUntouchedInsert())
        guarded([this] { dataSet()->cancel(); });
}

// --- notifications ---

void TDBGrid::activeChanged()
{
    dataSetChanged();
}

void TDBGrid::dataSetChanged()
{
    {
        const SyncScope sync(m_syncing);
        closeCellEditor();
        m_model->resetRows();
    }
    syncCurrent();
}

void TDBGrid::recordChanged(const TField *)
{
    {
        const SyncScope sync(m_syncing);
        m_model->rowChanged(currentRowOfDataSet());
    }
    if (m_editor && !m_editor->isChanged())
        loadCellEditor(m_editor, m_model->index(qMax(0, currentRowOfDataSet()),
                                                m_editor->property("column").toInt()));
}

void TDBGrid::stateChanged()
{
    if (!isEditing())
        closeCellEditor();
    else if (m_editor)
        m_editor->setWritable(true);
    {
        const SyncScope sync(m_syncing);
        m_model->rowChanged(currentRowOfDataSet());
    }
    syncCurrent();
}

void TDBGrid::scrolled(std::size_t previousRow)
{
    closeCellEditor();
    {
        const SyncScope sync(m_syncing);
        m_model->rowChanged(static_cast<int>(previousRow));
        m_model->rowChanged(currentRowOfDataSet());
    }
    syncCurrent();
}

void TDBGrid::rowInserted(std::size_t row)
{
    {
        const SyncScope sync(m_syncing);
        m_model->insertRow(static_cast<int>(row));
    }
    syncCurrent();
}

void TDBGrid::rowRemoved(std::size_t row)
{
    {
        const SyncScope sync(m_syncing);
        if (m_editor && currentIndex().row() == static_cast<int>(row))
            closeCellEditor();
        m_model->removeRow(static_cast<int>(row));
    }
    syncCurrent();
}

void TDBGrid::updateData()
{
    guarded([this] { writeEditor(); });
}

bool TDBGrid::focusControl(const TField &f)
{
    const int column = m_model->columnOf(f);
    if (column < 0 || !isVisible() || !isEnabled())
        return false;
    setFocus(Qt::OtherFocusReason);
    const int row = currentRowOfDataSet();
    if (row >= 0) {
        const SyncScope sync(m_syncing);
        selectionModel()->setCurrentIndex(m_model->index(row, column),
                                          QItemSelectionModel::ClearAndSelect);
    }
    return true;
}
