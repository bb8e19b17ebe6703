// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

class QWidget;

/// What a screen reader hears of our controls where Qt's own interfaces would say
/// something else.
namespace Accessible
{

/// Registers our interfaces with Qt; safe to call again.
void install();

/// A group's button that does its own exclusion: announced as a radio button with its
/// checked state (Qt calls a checkable button that is not auto-exclusive a check box).
void markRadioButton(QWidget *button);

/// A container whose explicitly hidden children are no part of what a screen reader
/// lists (a hidden button that never shows).
void listShownChildrenOnly(QWidget *container);

/// A button a screen reader may press, which says when it is busy and refuses the press
/// meanwhile (during a server call), rather than going disabled.
void markBusyAwareButton(QWidget *button);

/// Sets or clears a control's busy state: a screen reader hears it, and a busy-aware
/// button refuses its press while it is set.
void setBusy(QWidget *widget, bool busy);

} // namespace Accessible
