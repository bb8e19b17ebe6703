// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/TitleSort.h"

#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "data/SortOrder.h"
#include "ui/Dialogs.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QHeaderView>
#include <QShortcut>

// Turns a title click or F6 into the next sort step of the dataset and then makes the header show
// the result. Both ways in lead to cycle(), which maps the section to a field, picks the next
// direction and has the dataset sort. showSort() then reads the sort back from the dataset, so the
// dataset holds the only record of it and this object keeps none.
TitleSort::TitleSort(QHeaderView *titles, QWidget *grid, std::function<TField *(int)> fieldOf,
                     std::function<int()> currentSection)
    : QObject(titles), m_titles(titles), m_grid(grid), m_fieldOf(std::move(fieldOf)),
      m_currentSection(std::move(currentSection))
{
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    titles->setSortIndicator(-1, Qt::AscendingOrder); // the server's order: no arrow
    connect(titles, &QHeaderView::sectionClicked, this, &TitleSort::cycle);
    // The window is looked up once, here, so the grid must already be inside the window whose F6
    // it should answer.
    auto *key = new QShortcut(QKeySequence(Qt::Key_F6), grid->window());
    key->setContext(Qt::WindowShortcut);
    // The shortcut belongs to the window; with this object as the connection's context, the lambda
    // is no longer called once this object is gone.
    connect(key, &QShortcut::activated, this, [this] { cycle(m_currentSection()); });
}

void TitleSort::cycle(int section)
{
    TField *field = section >= 0 ? m_fieldOf(section) : nullptr;
    // No current cell or no field: nothing is sorted, and the arrow Qt may have set on the click
    // is cleared.
    if (!field) {
        showSort(-1);
        return;
    }
    TSimpleDataSet &ds = field->dataSet();
    SortDirection next = SortDirection::Ascending;
    // Another column starts at ascending. The same column goes from ascending to descending to
    // none, and from none to ascending again.
    if (ds.sortField() == field->index()) {
        next = ds.sortDirection() == SortDirection::Ascending    ? SortDirection::Descending
               : ds.sortDirection() == SortDirection::Descending ? SortDirection::None
                                                                 : SortDirection::Ascending;
    }
    guarded([&] { ds.sortBy(field->index(), next); });
    // Runs whether or not the sort succeeded: the header shows what the dataset reports, not the
    // direction asked for.
    showSort(section);
    // The rows were laid out again: the current cell stays in the sorted column, so that
    // F6 again goes on with it.
    if (auto *view = qobject_cast<QAbstractItemView *>(m_grid.data())) {
        const QModelIndex current = view->currentIndex();
        // Only the column changes; the row number is taken as it stands after the sort.
        if (view->model() && current.isValid() && current.column() != section)
            view->setCurrentIndex(view->model()->index(current.row(), section));
    }
}

void TitleSort::showSort(int section)
{
    if (!m_titles)
        return;
    TField *field = section >= 0 ? m_fieldOf(section) : nullptr;
    // The arrow is shown only if the dataset's sort is on this section's field and has a
    // direction.
    const bool sorted = field && field->dataSet().sortField() == field->index() &&
                        field->dataSet().sortDirection() != SortDirection::None;
    // A click on a title sorts through us only: Qt's own toggle of the arrow is undone.
    const QSignalBlocker quiet(m_titles);
    QString said;
    if (!sorted) {
        m_titles->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        const bool up = field->dataSet().sortDirection() == SortDirection::Ascending;
        m_titles->setSortIndicator(section, up ? Qt::AscendingOrder : Qt::DescendingOrder);
        const QString name = QString::fromStdString(field->displayName());
        said =
            up ? tr("Sorted by %1, ascending").arg(name) : tr("Sorted by %1, descending").arg(name);
    }
    // An unsorted header gets an empty text, which removes the earlier sentence. The text is
    // stored before the event goes out, so a screen reader that asks then gets the new one.
    m_titles->setAccessibleDescription(said);
    QAccessibleEvent changed(m_titles, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}
