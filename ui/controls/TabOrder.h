// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

/// Ctrl+Tab and Ctrl+Shift+Tab move the focus like Tab and Shift+Tab, also out of a control
/// that keeps Tab for itself (the grid walks its cells with it).
namespace TabOrder
{

/// True for Ctrl+Tab (forward) and Ctrl+Shift+Tab (backward).
bool isControlTab(const QKeyEvent *event, bool *forward);

/// Gives the focus to the next (or previous) control in the window's tab order after
/// control, passing over what lies inside control. False when no other control takes it.
bool focusNext(QWidget *control, bool forward);

/// Installed on a window: Ctrl+Tab that no control used moves the focus on.
class WindowFilter : public QObject
{
  public:
    explicit WindowFilter(QWidget *window);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace TabOrder
