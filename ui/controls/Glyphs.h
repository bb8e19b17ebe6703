// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <QIcon>

class QColor;
class QPainter;
class QRect;
class QWidget;
enum class DataSetState;

/// Pictures drawn by our own code, so that they scale and need no image files.
namespace Glyphs
{

enum class Navigator { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

/// The picture of a navigator button, in owner's button text colour (the disabled one when
/// disabled), at any size and scale.
QIcon navigator(Navigator which, const QWidget *owner);
/// The grid's record indicator for a state: arrow (browse), I-beam (edit), asterisk (insert).
void drawIndicator(QPainter &painter, const QRect &cell, DataSetState state, const QColor &ink);

} // namespace Glyphs
