#pragma once

#include <QIcon>

class QPainter;
class QRect;
enum class DataSetState;

/// Pictures drawn by our own code, so that they scale and need no image files.
namespace Glyphs
{

enum class Navigator { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

/// The picture of a navigator button (its disabled look is derived by QIcon).
QIcon navigator(Navigator which);
/// The grid's record indicator for a state: arrow (browse), I-beam (edit), asterisk (insert).
void drawIndicator(QPainter &painter, const QRect &cell, DataSetState state);

} // namespace Glyphs
