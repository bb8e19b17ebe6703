// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QHeaderView;
class QWidget;
class TField;

/// Sorting by the grid's column titles: a click on a title sorts the records by that
/// column, ascending, then descending, then back in the server's order; the title shows
/// the direction with Qt's sort indicator and the header says it to a screen reader. F6
/// does the same for the grid's current column. Nothing of it reaches the server.
class TitleSort : public QObject
{
    Q_OBJECT
  public:
    /// fieldOf: the field a section shows (nullptr while the dataset is closed);
    /// currentSection: the section of the grid's current cell. Owned by titles.
    TitleSort(QHeaderView *titles, QWidget *grid, std::function<TField *(int)> fieldOf,
              std::function<int()> currentSection);

    /// One step of the cycle for a section, as a click on its title.
    void cycle(int section);

  private:
    /// Shows the dataset's sort in the titles.
    void showSort(int section);

    QPointer<QHeaderView> m_titles;
    QPointer<QWidget> m_grid;
    std::function<TField *(int)> m_fieldOf;
    std::function<int()> m_currentSection;
};
