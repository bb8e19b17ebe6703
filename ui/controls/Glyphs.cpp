// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/Glyphs.h"

#include "data/SimpleDataSet.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace Glyphs
{

namespace
{

// Draws the navigator's pictures and the grid's record marks as shapes, without image files.
// Navigator pictures are laid out in a square of 16 by 16 units; an icon engine maps that square
// to the rectangle it is asked for and looks up the ink at each painting, so nothing has to be
// rebuilt when the palette changes. Record marks skip the engine and are drawn around the centre
// of their cell.
constexpr int kSize = 16;

// The side of the tip gives the direction: tipX 5.5 with baseX 11.5 points left, the reverse
// points right. With midY 8 and half 4.5 the upright base runs from y 3.5 to 12.5.
QPolygonF triangle(qreal tipX, qreal baseX, qreal midY, qreal half)
{
    return QPolygonF(
        {QPointF(tipX, midY), QPointF(baseX, midY - half), QPointF(baseX, midY + half)});
}

// Works in the 16-unit square and leaves pen, brush and render hint changed, so the caller sets up
// the transform and saves and restores the painter.
void paint(QPainter &p, Navigator which, const QColor &ink)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const qreal mid = kSize / 2.0;
    switch (which) {
    case Navigator::First:
        // The bar ends at x 5.5, exactly where the triangle's tip begins, so the two read as one
        // shape. Last mirrors this at x 10.5.
        p.drawRect(QRectF(3.5, 3.5, 2, 9));
        p.drawPolygon(triangle(5.5, 11.5, mid, 4.5));
        break;
    case Navigator::Prior:
        p.drawPolygon(triangle(4.5, 10.5, mid, 4.5));
        break;
    case Navigator::Next:
        p.drawPolygon(triangle(11.5, 5.5, mid, 4.5));
        break;
    case Navigator::Last:
        p.drawPolygon(triangle(10.5, 4.5, mid, 4.5));
        p.drawRect(QRectF(10.5, 3.5, 2, 9));
        break;
    case Navigator::Insert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case Navigator::Delete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case Navigator::Edit:
        p.drawPolygon(QPolygonF({QPointF(mid, 4), QPointF(12.5, 11), QPointF(3.5, 11)}));
        break;
    case Navigator::Post: {
        QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3.5, 8.5), QPointF(6.5, 11.5), QPointF(12.5, 4.5)}));
        break;
    }
    case Navigator::Cancel: {
        QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    case Navigator::Refresh: {
        QPen pen(ink, 1.8, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF ring(3.5, 3.5, 9, 9);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc
        // starts at 60 and spans 280 degrees to 340, which leaves a gap of 80 degrees.
        p.drawArc(ring, 60 * 16, 280 * 16); // open at the top right
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Arrow head at the open end, pointing along the turn.
        p.drawPolygon(QPolygonF({QPointF(9.2, 1.5), QPointF(13.8, 4.4), QPointF(9.2, 7.3)}));
        break;
    }
    }
}

/// Paints the glyph at whatever size and scale is asked, in the colours of the palette in
/// force when it is painted, so that it reads on light and dark themes alike.
class NavigatorEngine : public QIconEngine
{
  public:
    NavigatorEngine(Navigator which, const QWidget *owner) : m_which(which), m_owner(owner) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        // Translating before scaling keeps the offset in target units. A 32 by 32 rectangle gives
        // a factor of 2 on both axes; one that is not square stretches the glyph.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / qreal(kSize), rect.height() / qreal(kSize));
        Glyphs::paint(*painter, m_which, ink(mode));
        painter->restore();
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    // Asked in device pixels; QIcon gives the result its pixel ratio.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined, so it has to be cleared before a glyph that covers
        // just part of it is drawn.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    QIconEngine *clone() const override { return new NavigatorEngine(m_which, m_owner); }
    QString key() const override { return QStringLiteral("quenmarrow.navigator"); }

  private:
    // Active colours serve for all modes but Disabled, so the glyph does not change when it is
    // selected or its window is inactive.
    QColor ink(QIcon::Mode mode) const
    {
        const QPalette palette = m_owner ? m_owner->palette() : QGuiApplication::palette();
        return palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                             QPalette::ButtonText);
    }

    Navigator m_which;
    // An icon can be copied and outlive the widget; the guarded pointer then turns null and ink()
    // uses the application's palette.
    QPointer<const QWidget> m_owner;
};

} // namespace

QIcon navigator(Navigator which, const QWidget *owner)
{
    // QIcon takes ownership of the engine.
    return QIcon(new NavigatorEngine(which, owner));
}

// Offsets are fixed units from the cell's centre, so a taller row moves the mark but does not
// enlarge it.
void drawIndicator(QPainter &p, const QRect &cell, DataSetState state, const QColor &ink)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c = QRectF(cell).center();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (state) {
    case DataSetState::Edit: {
        // I-beam
        QPen pen(ink, 1.2);
        p.setPen(pen);
        p.drawLine(QPointF(c.x(), c.y() - 4.5), QPointF(c.x(), c.y() + 4.5));
        p.drawLine(QPointF(c.x() - 2, c.y() - 4.5), QPointF(c.x() + 2, c.y() - 4.5));
        p.drawLine(QPointF(c.x() - 2, c.y() + 4.5), QPointF(c.x() + 2, c.y() + 4.5));
        break;
    }
    case DataSetState::Insert: {
        // asterisk
        QPen pen(ink, 1.3, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const qreal r = 3.5;
        p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
        // 0.87 and one half approximate the cosine and sine of 30 degrees, so the three strokes
        // are equally long and 60 degrees apart: with r 3.5 this one ends about 3.05 across and
        // 1.75 down from the centre.
        p.drawLine(QPointF(c.x() - r * 0.87, c.y() - r / 2),
                   QPointF(c.x() + r * 0.87, c.y() + r / 2));
        p.drawLine(QPointF(c.x() - r * 0.87, c.y() + r / 2),
                   QPointF(c.x() + r * 0.87, c.y() - r / 2));
        break;
    }
    default:
        // arrow pointing at the record
        p.drawPolygon(QPolygonF({QPointF(c.x() + 2.5, c.y()), QPointF(c.x() - 2, c.y() - 4.5),
                                 QPointF(c.x() - 2, c.y() + 4.5)}));
        break;
    }
    p.restore();
}

} // namespace Glyphs
