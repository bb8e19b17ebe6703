// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/TDBGrid.h"
#include "ui/controls/TDBGridAccessible.h"

#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "ui/Dialogs.h"
#include "ui/Messages.h"
#include "ui/TitleSort.h"
#include "ui/controls/DataSetFocus.h"
#include "ui/controls/Glyphs.h"
#include "ui/controls/TFieldLineEdit.h"
#include "ui/controls/TabOrder.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <algorithm>

// ---------------------------------------------------------------------------------------
// Indicator column, corner and cell delegate

namespace
{

/// The column left of the rows: a header section per row in sight, the current record's
/// with its glyph. It draws from the grid's rows, so it holds nothing per row.
class IndicatorColumn : public QWidget
{
  public:
    explicit IndicatorColumn(TDBGrid *grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("Indicator"));
        setFocusPolicy(Qt::NoFocus);
        setBackgroundRole(QPalette::Button);
        setAutoFillBackground(true);
    }

  protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        m_grid->paintIndicator(painter, event->rect());
    }
    void wheelEvent(QWheelEvent *event) override
    {
        // This column lies outside the viewport, so the wheel is passed to the scroll bar by hand
        // to move the rows.
        QCoreApplication::sendEvent(m_grid->verticalScrollBar(), event);
    }

  private:
    TDBGrid *m_grid;
};

/// Where the title row meets the indicator column: an empty title.
class Corner : public QWidget
{
  public:
    explicit Corner(QWidget *parent) : QWidget(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setBackgroundRole(QPalette::Button);
        setAutoFillBackground(true);
    }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = rect();
        option.position = QStyleOptionHeader::OnlyOneSection;
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    }
};

// Hands the view's editor callbacks to the grid, so that creating and loading the editor and
// filtering its keys happen in one place.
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
    // The base class's filter is not called, so its own handling of Tab, Enter, Escape and
    // focus-out does not apply. True consumes the event, false leaves it to the editor.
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
    // A counter rather than a flag lets scopes nest: the mark is gone only when the outermost one
    // ends.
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

TDBGrid::TDBGrid(QWidget *parent)
    : QAbstractItemView(parent), m_model(new TDBGridModel(this)),
      m_titles(new QHeaderView(Qt::Horizontal, this)), m_indicator(new IndicatorColumn(this)),
      m_corner(new Corner(this))
{
    installGridAccessibility();
    m_model->setLink(this);
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));
    // With the view's triggers off, the editor opens through openEditor, which passes
    // AllEditTriggers because the edit override refuses anything else.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);

    m_titles->setObjectName(QStringLiteral("Titles"));
    m_titles->setModel(m_model);
    // Moving a title changes only the visual order; the model keeps its logical columns. Code that
    // steps through columns as the user sees them therefore converts with visualIndex and
    // logicalIndex.
    m_titles->setSectionsMovable(true);
    m_titles->setSectionsClickable(false);
    m_titles->setSectionResizeMode(QHeaderView::Interactive);
    m_titles->setHighlightSections(false);
    m_titles->setStretchLastSection(false);
    m_titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_titles->setMinimumSectionSize(4);
    m_titles->setFocusPolicy(Qt::NoFocus);
    new TitleSort(
        m_titles, this, [this](int c) { return m_model->field(c); },
        [this] { return currentColumnOrFirst(); }); // sorting by the titles
    // Widths, order and number of columns decide the scroll ranges and cell positions, so each of
    // these signals lays the grid out anew. The m_laying flag in updateGeometries stops the loop
    // when the layout itself makes the header signal again.
    const auto relayout = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(m_titles, &QHeaderView::sectionResized, this, relayout);
    connect(m_titles, &QHeaderView::sectionMoved, this, relayout);
    connect(m_titles, &QHeaderView::sectionCountChanged, this, relayout);
    connect(m_titles, &QHeaderView::geometriesChanged, this, relayout);
    // The view has virtual functions for inserted rows and for a reset, both overridden below, but
    // none for rows already removed, so the signal is used.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        rowsChanged();
    });

    // Every row has the same height, so the view never measures rows.
    m_rowHeight = fontMetrics().height() + 4;

    // Watched for the whole application, because the focus may sit in the cell editor, whose loss
    // of focus the grid's own focus-out handler would not see.
    connect(qApp, &QApplication::focusChanged, this, &TDBGrid::onFocusChanged);
}

TDBGrid::~TDBGrid()
{
    // Cut first, because deleting the editor below can move the focus, which would start leaveGrid
    // in a grid that is being torn down.
    disconnect(qApp, &QApplication::focusChanged, this, &TDBGrid::onFocusChanged);
    // The titles and the model go with the widget's children, after this object has
    // become a plain widget: what they say then must not reach the grid.
    m_titles->disconnect(this);
    m_model->disconnect(this);
    // The editor's events reach this grid through the delegate: it has to go while the
    // grid is whole, not with the view's children, when its focus-out would call a
    // half-destroyed grid.
    if (QWidget *editor = m_editor) {
        // Closing only schedules the editor for deletion, which would come too late here; the
        // direct delete removes it now and drops the scheduled one.
        closeCellEditor();
        delete editor;
    }
    setDataSource(nullptr);
}

void TDBGrid::setColumns(std::vector<TDBGridModel::Column> columns)
{
    // The model gets the columns first, since the header has no sections to resize before the
    // model reports them. The vector is not moved, as its widths are read below.
    m_model->setColumns(columns);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        setColumnWidth(c, columns[static_cast<std::size_t>(c)].width);
}

int TDBGrid::columnWidth(int column) const
{
    return m_titles->sectionSize(column);
}

void TDBGrid::setColumnWidth(int column, int width)
{
    m_titles->resizeSection(column, width);
}

// --- the view: rows of one height, only those in sight drawn ---

int TDBGrid::topRow() const
{
    // The vertical scroll bar counts rows, not pixels, so its value is the index of the first row
    // in sight. The horizontal bar counts pixels.
    return verticalScrollBar()->value();
}

int TDBGrid::visibleRows() const
{
    // Counts whole rows: 100 pixels with rows of 19 give 5, and the partly visible sixth is
    // painted but not counted. At least 1, so that paging still moves in a viewport lower than one
    // row.
    return qMax(1, viewport()->height() / m_rowHeight);
}

int TDBGrid::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int TDBGrid::verticalOffset() const
{
    return topRow() * m_rowHeight;
}

bool TDBGrid::isIndexHidden(const QModelIndex &index) const
{
    return m_titles->isSectionHidden(index.column());
}

QRect TDBGrid::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_model || index.row() >= m_model->rowCount() ||
        m_titles->isSectionHidden(index.column()))
        return {};
    // Far rows lie far outside the viewport; kept within int.
    const qint64 y = qint64(index.row() - topRow()) * m_rowHeight;
    // Row 1,000,000 with rows of 20 pixels lies at 20,000,000 when the top row is 0 and is cut to
    // 16,777,216, still well outside the viewport.
    const int top = static_cast<int>(std::clamp<qint64>(y, -(1 << 24), 1 << 24));
    // The last pixel of a cell is the grid line.
    return QRect(m_titles->sectionViewportPosition(index.column()), top,
                 m_titles->sectionSize(index.column()) - 1, m_rowHeight - 1);
}

QModelIndex TDBGrid::indexAt(const QPoint &point) const
{
    // Integer division rounds toward zero, so a y of -5 would count as the top row; points above
    // the viewport are turned away first.
    if (point.y() < 0)
        return {};
    const qint64 row = qint64(topRow()) + point.y() / m_rowHeight;
    const int column = m_titles->logicalIndexAt(point.x());
    // Below the last row or beside the last column there is no cell. The row is compared in 64
    // bits before it is narrowed to int.
    if (row >= m_model->rowCount() || column < 0)
        return {};
    return m_model->index(static_cast<int>(row), column);
}

void TDBGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != m_model)
        return;
    const int row = index.row();
    const int top = topRow();
    const int page = visibleRows();
    int newTop = top;
    switch (hint) {
    case PositionAtTop:
        newTop = row;
        break;
    case PositionAtBottom:
        // With 5 rows to a page, row 12 at the bottom makes row 8 the top, so rows 8 to 12 are in
        // sight.
        newTop = row - page + 1;
        break;
    case PositionAtCenter:
        newTop = row - page / 2;
        break;
    case EnsureVisible:
        // Scrolls by the least amount; a row already within the page leaves the top as it is.
        if (row < top)
            newTop = row;
        else if (row >= top + page)
            newTop = row - page + 1;
        break;
    }
    // The wanted top may be negative or past the end; setValue clamps it to the range that
    // updateScrollRanges set.
    verticalScrollBar()->setValue(newTop);

    if (m_titles->isSectionHidden(index.column()))
        return;
    const int x = m_titles->sectionPosition(index.column());
    const int width = m_titles->sectionSize(index.column());
    const int shown = viewport()->width();
    int left = horizontalScrollBar()->value();
    // A column at least as wide as the viewport is aligned at its left edge, so that its start can
    // be read. One cut off at the right moves in just far enough: x 300, width 80 and a viewport
    // of 350 give 30.
    if (x < left || width >= shown)
        left = x;
    else if (x + width > left + shown)
        left = x + width - shown;
    horizontalScrollBar()->setValue(left);
}

// Steps in visual columns and converts back to a logical one at the end. Results outside the grid
// are clamped, so a step up from the first row or right from the last column stays there. An empty
// grid gives an invalid index.
QModelIndex TDBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    if (rows == 0 || columns == 0)
        return {};
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : 0;
    int visual = current.isValid() ? m_titles->visualIndex(current.column()) : 0;
    switch (action) {
    case MoveUp:
        --row;
        break;
    case MoveDown:
        ++row;
        break;
    case MoveLeft:
    case MovePrevious:
        --visual;
        break;
    case MoveRight:
    case MoveNext:
        ++visual;
        break;
    case MoveHome:
        visual = 0;
        break;
    case MoveEnd:
        visual = columns - 1;
        break;
    case MovePageUp:
        row -= visibleRows();
        break;
    case MovePageDown:
        row += visibleRows();
        break;
    }
    return m_model->index(qBound(0, row, rows - 1),
                          m_titles->logicalIndex(qBound(0, visual, columns - 1)));
}

void TDBGrid::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    // One cell at a time: the one under the pointer.
    const QModelIndex index = indexAt(rect.normalized().bottomRight());
    if (index.isValid())
        selectionModel()->select(index, command);
}

QRegion TDBGrid::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    // visualRect leaves out the grid lines; the extra pixel at the right and bottom takes them in.
    for (const QModelIndex &index : selection.indexes())
        region += visualRect(index).adjusted(0, 0, 1, 1);
    return region;
}

void TDBGrid::updateGeometries()
{
    // Setting the margins and moving the header can lead back here through resize events and the
    // header's signals; the flag cuts that recursion.
    if (m_laying)
        return;
    m_laying = true;
    const int titleHeight =
        m_titles->isHidden()
            ? 0
            : qBound(m_titles->minimumHeight(), m_titles->sizeHint().height(),
                     m_titles->maximumHeight());
    const int indicatorWidth = 12;
    setViewportMargins(indicatorWidth, titleHeight, 0, 0);
    // Read after the margins are set, because they move the viewport. The titles, the indicator
    // and the corner are then placed in the space freed above and to the left of it.
    const QRect shown = viewport()->geometry();
    m_titles->setGeometry(shown.left(), shown.top() - titleHeight, shown.width(), titleHeight);
    m_indicator->setGeometry(shown.left() - indicatorWidth, shown.top(), indicatorWidth,
                             shown.height());
    m_corner->setGeometry(shown.left() - indicatorWidth, shown.top() - titleHeight,
                          indicatorWidth, titleHeight);
    updateScrollRanges();
    m_laying = false;
    QAbstractItemView::updateGeometries();
}

void TDBGrid::updateScrollRanges()
{
    const int page = visibleRows();
    QScrollBar *rows = verticalScrollBar();
    rows->setSingleStep(1);
    rows->setPageStep(page);
    // With 30 rows and 5 to a page the range ends at 25, which shows rows 25 to 29. Fewer rows
    // than a page give 0, and nothing scrolls.
    rows->setRange(0, qMax(0, m_model->rowCount() - page));
    QScrollBar *columns = horizontalScrollBar();
    const int shown = viewport()->width();
    columns->setSingleStep(qMax(1, m_rowHeight));
    columns->setPageStep(qMax(1, shown));
    columns->setRange(0, qMax(0, m_titles->length() - shown));
    // The titles scroll by an offset of their own, which must match the bar after a shorter range
    // may have pulled its value in.
    m_titles->setOffset(columns->value());
}

// Nothing is shifted on screen: the vertical delta is in rows, not pixels, so the viewport and the
// indicator are repainted instead. An open editor is a widget and has to be moved along
// separately.
void TDBGrid::scrollContentsBy(int dx, int)
{
    if (dx)
        m_titles->setOffset(horizontalScrollBar()->value());
    updateEditorGeometries();
    viewport()->update();
    m_indicator->update();
}

void TDBGrid::rowsChanged()
{
    updateScrollRanges();
    viewport()->update();
    m_indicator->update();
    if (QAccessible::isActive()) {
        // Insertions, removals and resets all arrive here and are reported alike, as a reset of
        // the whole table.
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
}

void TDBGrid::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    rowsChanged();
}

void TDBGrid::reset()
{
    QAbstractItemView::reset();
    rowsChanged();
}

void TDBGrid::changeEvent(QEvent *event)
{
    QAbstractItemView::changeEvent(event);
    // Rows take the height of the grid's font.
    if (event->type() == QEvent::FontChange) {
        // The same formula as in the constructor; both must change together. The height also
        // decides the page size, hence the new layout.
        m_rowHeight = fontMetrics().height() + 4;
        updateGeometries();
        viewport()->update();
        m_indicator->update();
    }
}

void TDBGrid::paintEvent(QPaintEvent *event)
{
    const int columns = m_model->columnCount();
    const int rows = m_model->rowCount();
    if (columns == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QRect exposed = event->rect();
    const int top = topRow();
    // Rows are found by division, so the cost depends on the exposed area and not on the number of
    // records. With rows of 20 pixels, top row 10 and an exposed band from y 40 to 79, rows 12 and
    // 13 are drawn.
    const int first = top + qMax(0, exposed.top()) / m_rowHeight;
    const int last = qMin(rows - 1, top + exposed.bottom() / m_rowHeight);
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    int right = 0;
    for (int visual = 0; visual < columns; ++visual) {
        const int column = m_titles->logicalIndex(visual);
        if (m_titles->isSectionHidden(column))
            continue;
        const int x = m_titles->sectionViewportPosition(column);
        const int width = m_titles->sectionSize(column);
        // Taken before the exposure test, so that the horizontal lines reach the last column even
        // when only a part of the grid is repainted.
        right = qMax(right, x + width);
        if (x + width <= exposed.left() || x > exposed.right())
            continue;
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = m_model->index(row, column);
            QStyleOptionViewItem option = base;
            // One pixel short in each direction, as in visualRect, which leaves room for the grid
            // lines drawn after the cells.
            option.rect = QRect(x, (row - top) * m_rowHeight, width - 1, m_rowHeight - 1);
            if (selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (focus && index == current)
                option.state |= QStyle::State_HasFocus;
            itemDelegate()->paint(&painter, option, index);
        }
    }
    // The grid lines, right and below each cell.
    const QColor line = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &base, this)));
    painter.setPen(line);
    // The vertical lines end with the last row drawn: top 10, last 13 and rows of 20 pixels give
    // 80. They do not run on into the empty space below the records.
    const int bottom = qMax(0, last - top + 1) * m_rowHeight;
    for (int visual = 0; visual < columns; ++visual) {
        const int column = m_titles->logicalIndex(visual);
        if (m_titles->isSectionHidden(column))
            continue;
        const int x = m_titles->sectionViewportPosition(column) + m_titles->sectionSize(column) - 1;
        painter.drawLine(x, 0, x, bottom - 1);
    }
    for (int row = first; row <= last; ++row) {
        const int y = (row - top + 1) * m_rowHeight - 1;
        painter.drawLine(0, y, right - 1, y);
    }
}

void TDBGrid::paintIndicator(QPainter &painter, const QRect &exposed) const
{
    const int rows = m_model->rowCount();
    const int top = topRow();
    // This is -1 for a closed or empty dataset, so no row matches and no glyph is drawn.
    const int current = currentRowOfDataSet();
    TSimpleDataSet *ds = activeDataSet();
    const DataSetState state = ds ? ds->state() : DataSetState::Browse;
    const QColor ink = m_indicator->palette().color(QPalette::ButtonText);
    const int width = m_indicator->width();
    for (int row = top + qMax(0, exposed.top()) / m_rowHeight; row < rows; ++row) {
        const QRect rect(0, (row - top) * m_rowHeight, width, m_rowHeight);
        if (rect.top() > exposed.bottom())
            break;
        QStyleOptionHeader option;
        option.initFrom(m_indicator);
        option.rect = rect;
        option.orientation = Qt::Vertical;
        option.section = row;
        option.position = QStyleOptionHeader::Middle;
        option.state |= QStyle::State_Raised;
        // The style leaves its own clip behind when it draws a section.
        painter.save();
        m_indicator->style()->drawControl(QStyle::CE_Header, &option, &painter, m_indicator);
        painter.restore();
        if (row == current) {
            painter.save();
            painter.setClipRect(rect);
            Glyphs::drawIndicator(painter, rect, state, ink);
            painter.restore();
        }
    }
}

TSimpleDataSet *TDBGrid::activeDataSet() const
{
    TSimpleDataSet *ds = dataSet();
    return ds && ds->active() ? ds : nullptr;
}

int TDBGrid::currentRowOfDataSet() const
{
    TSimpleDataSet *ds = activeDataSet();
    // Without records there is no current row. Callers either test for -1 or raise it to 0 before
    // they build an index.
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

// True for a new record in which nothing was entered, counting text that still waits in the cell
// editor. The grid drops such a record when the user moves off it.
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
    // Without a current cell the column in the first visual place is taken, which need not be
    // logical column 0 once titles have been moved.
    return m_model->columnCount() > 0 ? horizontalHeader()->logicalIndex(0) : 0;
}

// Brings the view's cell to the dataset's current row and keeps the column. The scope stops
// currentChanged from treating this as a move by the user, which would write the editor and move
// the dataset again.
void TDBGrid::syncCurrent()
{
    const SyncScope sync(m_syncing);
    const int row = currentRowOfDataSet();
    if (row >= 0 && row < m_model->rowCount() && m_model->columnCount() > 0) {
        const QModelIndex index = m_model->index(row, currentColumnOrFirst());
        // The selection is tested too, since the right cell can be current without being selected.
        // A cell that is both is left alone, which avoids a needless change signal.
        if (currentIndex() != index || !selectionModel()->isSelected(index))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    }
    m_indicator->update();
}

// --- the cell editor ---

QWidget *TDBGrid::createCellEditor(QWidget *parent, const QModelIndex &index)
{
    auto *editor = new TFieldLineEdit(parent);
    editor->setFrame(false);
    TField *f = m_model->field(index.column());
    editor->setMaxChars(f ? f->size() : 0);
    // Qualified because the view has edit functions of its own: this one asks the dataset for edit
    // state, while the view's opens an editor.
    editor->editRequest = [this] { return TDataLink::edit(); };
    editor->setWritable(isEditing());
    // The editor carries its own column, because currentChanged writes it when currentIndex
    // already names the new cell.
    editor->setProperty("column", index.column());
    m_editor = editor;
    return editor;
}

void TDBGrid::loadCellEditor(QWidget *editor, const QModelIndex &index) const
{
    auto *lineEdit = qobject_cast<TFieldLineEdit *>(editor);
    // The view may load an open editor again when the model's data changes; text typed but not yet
    // written must survive that.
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
    return QAbstractItemView::edit(index, trigger, event);
}

void TDBGrid::openEditor()
{
    if (m_editor || !activeDataSet() || m_model->rowCount() == 0)
        return;
    // writeEditor writes to the dataset's current record, so the view's cell has to be on that
    // record before the editor opens.
    syncCurrent();
    const QModelIndex index = currentIndex();
    if (index.isValid())
        QAbstractItemView::edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

void TDBGrid::closeCellEditor()
{
    if (!m_editor)
        return;
    QWidget *editor = m_editor;
    // Cleared before the view closes the editor, so that whatever the closing sets off finds no
    // open editor. Unwritten text is dropped; callers that want it kept call commitEditor first.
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
    // Writing the field may bring notifications back to the grid, and some of its handlers close
    // the editor, so the pointer is tested again. If setText throws, the changed flag stays set
    // and the text remains pending.
    if (m_editor)
        m_editor->setChanged(false);
}

bool TDBGrid::commitEditor()
{
    // Nothing to write counts as success. On false the caller has to leave the editor open, since
    // it holds the only copy of the text.
    if (!isEditorChanged())
        return true;
    return guarded([this] { writeEditor(); });
}

bool TDBGrid::handleEditorEvent(QObject *editor, QEvent *event)
{
    if (editor != m_editor || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is masked out, so that Ctrl+Home on the number pad also compares equal to
    // Qt::ControlModifier.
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
    // These keys move between records or cells even during editing. Left, Right and plain Home and
    // End stay with the editor and move its caret.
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
        // With Ctrl these go to the first or last record or delete the record; without it they
        // edit the text.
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
    // Accepted at the start, so that keys without effect, such as those pressed while the dataset
    // is closed, do not travel on to the parent. The default branch below takes this back for keys
    // the grid does not know.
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
        // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier; both go backward.
        tab(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && ds->canModify())
            guarded([&] { ds->insert(); });
        return;
    case Qt::Key_Delete:
        if (ctrl && ds->canModify() && !ds->isEmpty())
            guarded([&] {
                if (confirmHeld(*ds, Messages::wording(ErrorKind::DeleteRecordQuestion)))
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
        // A refusal can come as false or as an exception caught by guarded; accepted stays false
        // in both cases and the key is dropped.
        guarded([&] { accepted = TDataLink::edit(); });
        if (!accepted)
            return;
        openEditor();
        if (!m_editor)
            return;
        m_editor->selectAll(); // the typed character replaces the cell
    }
    // The key that opened the editor is delivered to it as well, so the first character is not
    // lost.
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

// Undoes the innermost change first. An editor with changed text gets the field's text back and
// stays open; otherwise the editor closes and the record's edit or insert is cancelled.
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
    // Dropping the untouched new record is the whole move; prior is not called on top of it.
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
    // An empty dataset, with row -1, counts as being on the last row, so Down begins its first
    // record. With 3 records the last row is 2.
    const bool onLastRow = row < 0 || row >= static_cast<int>(ds->displayCount()) - 1;
    if (isUntouchedInsert()) {
        // An untouched new record at the end stays as it is, so pressing Down again does not pile
        // up empty records.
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
    const long page = visibleRows();
    // The dataset moves, not the view's cell; the cell follows when the scrolled notification
    // calls syncCurrent.
    guarded([&] { ds->moveBy(direction * page); });
}

void TDBGrid::moveColumn(int visualColumn)
{
    const int count = m_model->columnCount();
    if (count == 0 || m_model->rowCount() == 0)
        return;
    visualColumn = qBound(0, visualColumn, count - 1);
    const int row = qMax(0, currentRowOfDataSet());
    // Made without a SyncScope, so currentChanged treats it as the user's move and writes the open
    // editor before the cell is left.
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
        // With 3 columns and 2 records, Tab goes from the last column of row 0 to the first of row
        // 1, and from the last column of row 1 to a new record. An empty dataset goes straight to
        // a new record.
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
    // Settled before the base class handles the press, which makes the clicked cell current.
    // Tested afterwards, the first click on another cell would already open the editor.
    const bool onCurrent = index.isValid() && index == currentIndex();
    QAbstractItemView::mousePressEvent(event);
    if (onCurrent && event->button() == Qt::LeftButton && !m_editor)
        openEditor();
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The grid's own moves follow the dataset, so there is nothing to write and no record to move
    // to.
    if (m_syncing) {
        QAbstractItemView::currentChanged(current, previous);
        announceCurrent(current);
        return;
    }
    // The user moved the cell (mouse or view keys): write the cell, then move the dataset.
    bool ok = commitEditor();
    if (ok)
        closeCellEditor();
    TSimpleDataSet *ds = activeDataSet();
    // A move within the same row changes only the column and leaves the record in its present
    // state.
    if (ok && ds && current.isValid() && current.row() != currentRowOfDataSet()) {
        ok = guarded([&] {
            int target = current.row();
            if (isUntouchedInsert()) {
                // The move drops the untouched new record; rows below it shift up.
                const int inserted = currentRowOfDataSet();
                ds->cancel();
                // With the new record at row 2, a click on row 5 has to aim at row 4 once row 2 is
                // gone; a click on row 1 keeps its number.
                if (target > inserted)
                    --target;
            }
            ds->moveToRow(static_cast<std::size_t>(target));
        });
    }
    // The cell could not be written or the dataset did not move, so the view returns to the
    // dataset's row and the earlier column. The scope keeps this return from counting as another
    // move. If the write failed, the editor is still open with its text.
    if (!ok) {
        const SyncScope sync(m_syncing);
        const int row = currentRowOfDataSet();
        if (row >= 0 && previous.isValid())
            selectionModel()->setCurrentIndex(m_model->index(row, previous.column()),
                                              QItemSelectionModel::ClearAndSelect);
        return;
    }
    QAbstractItemView::currentChanged(current, previous);
    announceCurrent(current);
    // Cancelling a new record shifts rows, so the clicked index may no longer be the dataset's
    // row; the view is aligned once more.
    syncCurrent();
}

void TDBGrid::announceCurrent(const QModelIndex &current)
{
    // Without the focus, for instance while another control has it, a focus event for the cell
    // would mislead a screen reader.
    if (!QAccessible::isActive() || !current.isValid() || !hasFocus())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(gridAccessibleChild(*this, current.row(), current.column()));
    QAccessible::updateAccessibility(&event);
}

void TDBGrid::onFocusChanged(QWidget *old, QWidget *now)
{
    // The editor and the grid's other children count as the grid, so opening the editor is not
    // leaving.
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
        // A cell that cannot be written calls the user back to its editor, and the new record is
        // not touched.
        if (!commitEditor()) {
            m_editor->setFocus(Qt::OtherFocusReason);
            m_editor->selectAll();
            return;
        }
        closeCellEditor();
    }
    // Only an untouched new record is dropped here. One with entered data is neither posted nor
    // cancelled by the focus leaving.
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
        // Closed before the reset, which invalidates the index the editor belongs to. The inner
        // scope ends before syncCurrent, which opens its own.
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
    // An unchanged editor takes the new value; one with typed text keeps it until it is written or
    // undone.
    if (m_editor && !m_editor->isChanged())
        loadCellEditor(m_editor, m_model->index(qMax(0, currentRowOfDataSet()),
                                                m_editor->property("column").toInt()));
}

void TDBGrid::stateChanged()
{
    // Leaving edit state closes the editor. On entering it an open editor becomes writable, since
    // F2 can open one read-only in browse state.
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
        // Both the row left and the row now current are refreshed, as the current record's marks
        // move from one to the other.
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
        // Compared before the model drops the row, while the view's index still uses the old
        // numbering.
        if (m_editor && currentIndex().row() == static_cast<int>(row))
            closeCellEditor();
        m_model->removeRow(static_cast<int>(row));
    }
    syncCurrent();
}

void TDBGrid::updateData()
{
    // A failed write must not throw through the notification; the editor then keeps its text and
    // its changed flag.
    guarded([this] { writeEditor(); });
}

bool TDBGrid::focusControl(const TField &f)
{
    const int column = m_model->columnOf(f);
    // False means that no column shows the field or that the grid cannot take the focus now.
    if (column < 0 || !isVisible() || !isEnabled())
        return false;
    setFocus(Qt::OtherFocusReason);
    const int row = currentRowOfDataSet();
    if (row >= 0) {
        // Only the column changes, on the record the dataset is already at, so currentChanged must
        // not write the editor or move the dataset.
        const SyncScope sync(m_syncing);
        selectionModel()->setCurrentIndex(m_model->index(row, column),
                                          QItemSelectionModel::ClearAndSelect);
    }
    return true;
}
