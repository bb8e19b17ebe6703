// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/TabOrder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QWidget>

namespace TabOrder
{

namespace
{

bool takesTabFocus(const QWidget *w, const QWidget *window)
{
    // A widget with a focus proxy is passed over, since setFocus() on it would land on another
    // widget.
    return !w->isWindow() && w->window() == window &&
           (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
           w->isVisibleTo(window) && !w->focusProxy();
}

} // namespace

bool isControlTab(const QKeyEvent *event, bool *forward)
{
    // Shift is let through because it only sets the direction; Alt or Meta makes it a different
    // shortcut.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, so both forms are handled.
    if (event->key() == Qt::Key_Backtab) {
        *forward = false;
        return true;
    }
    if (event->key() == Qt::Key_Tab) {
        *forward = !(mods & Qt::ShiftModifier);
        return true;
    }
    return false;
}

bool focusNext(QWidget *control, bool forward)
{
    QWidget *window = control->window();
    QWidget *w = control;
    for (;;) {
        // The focus chain is a ring, so coming back to control means that no other widget
        // qualified.
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == control)
            return false;
        if (!control->isAncestorOf(w) && takesTabFocus(w, window))
            break;
    }
    // The Tab reasons let the target react as to a real Tab; a QLineEdit, for example, selects its
    // text.
    w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A window smaller than its controls scrolls to the one that took the focus.
    for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            area->ensureWidgetVisible(w);
    return true;
}

// The window owns the filter as its parent, but the caller still has to install it.
WindowFilter::WindowFilter(QWidget *window) : QObject(window) {}

bool WindowFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    bool forward = true;
    if (!isControlTab(static_cast<QKeyEvent *>(event), &forward))
        return false;
    QWidget *focus = QApplication::focusWidget();
    auto *window = qobject_cast<QWidget *>(watched);
    if (!focus || !window || focus->window() != window)
        return false;
    // The key is used up even if no other control could take the focus.
    focusNext(focus, forward);
    return true;
}

} // namespace TabOrder
