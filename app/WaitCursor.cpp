// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "app/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

WaitCursor::~WaitCursor()
{
    while (m_depth > 0)
        end();
}

void WaitCursor::begin()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_depth;
}

void WaitCursor::end()
{
    // An unmatched end must not pop a cursor that someone else set.
    if (m_depth == 0)
        return;
    --m_depth;
    QGuiApplication::restoreOverrideCursor();
}
