// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/FindFoldScan.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class TSimpleDataSet;

/// The find box: a small tool window of its own beside the main window, so that nothing
/// of the stored window moves or is hidden. Typing moves the current record to the first
/// match from the current record on; Enter/F3 the next, Shift+Enter/Shift+F3 the previous;
/// Esc closes it and gives the focus back. The search runs in steps between events, so
/// the window keeps painting and a search the user typed past is dropped. "Only matching
/// records" (Ctrl+Shift+F, also from the main window) shows only the records that match
/// the text, and the box says how many of all show.
class FindBox : public QWidget
{
    Q_OBJECT
  public:
    FindBox(TSimpleDataSet &dataSet, QWidget *mainWindow);
    ~FindBox() override;

    /// Shows the box (the one box) with its text selected and focused; remembers where
    /// the focus was, to give it back on Esc.
    void open();
    /// F3 and Shift+F3, also while the box is closed: the next or previous match of the
    /// last search; nothing before a first search.
    void findNext();
    void findPrevious();
    /// Whether a search is still under way (tests wait for it to end).
    bool searching() const { return m_scan != nullptr; }
    /// The last outcome in words ("" after a plain move).
    QString status() const;
    /// Ctrl+Shift+F: turns "Only matching records" on or off (opening the box to turn it on).
    void toggleFilter();
    /// "1,234 of 10,000,000" while the filter is on, else "".
    QString countText() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void start(FindFoldScan::Direction direction);
    void step();
    void finish();
    void say(const QString &text);
    void giveFocusBack();
    /// Shows the records that match the text when the check box is on, else all of them.
    void applyFilter();
    void updateCount();
    /// Installs a sort or filter the worker finished (it calls from its own thread).
    static void takeView(QPointer<FindBox> self);

    TSimpleDataSet &m_dataSet;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_returnFocus;
    QLineEdit *m_text = nullptr;
    QLabel *m_status = nullptr;
    QCheckBox *m_only = nullptr;
    QLabel *m_count = nullptr;
    QTimer *m_countTimer = nullptr;
    QTimer *m_stepper = nullptr;
    std::unique_ptr<FindFoldScan> m_scan;
    FindFoldScan::Direction m_direction = FindFoldScan::Direction::FromCurrent;
    QString m_lastText; // the text of the last search, for F3 while closed
};
