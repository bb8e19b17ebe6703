#include "ui/controls/Glyphs.h"

#include "data/SimpleDataSet.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace Glyphs
{

namespace
{

constexpr int kSize = 16;

QPolygonF triangle(qreal tipX, qreal baseX, qreal midY, qreal half)
{
    return QPolygonF(
        {QPointF(tipX, midY), QPointF(baseX, midY - half), QPointF(baseX, midY + half)});
}

void paint(QPainter &p, Navigator which)
{
    const QColor ink(0, 0, 0);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const qreal mid = kSize / 2.0;
    switch (which) {
    case Navigator::First:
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
        p.drawArc(ring, 60 * 16, 280 * 16); // open at the top right
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Arrow head at the open end, pointing along the turn.
        p.drawPolygon(QPolygonF({QPointF(9.2, 1.5), QPointF(13.8, 4.4), QPointF(9.2, 7.3)}));
        break;
    }
    }
}

} // namespace

QIcon navigator(Navigator which)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(kSize, kSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(p, which);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void drawIndicator(QPainter &p, const QRect &cell, DataSetState state)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c = QRectF(cell).center();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    switch (state) {
    case DataSetState::Edit: {
        // I-beam
        QPen pen(Qt::black, 1.2);
        p.setPen(pen);
        p.drawLine(QPointF(c.x(), c.y() - 4.5), QPointF(c.x(), c.y() + 4.5));
        p.drawLine(QPointF(c.x() - 2, c.y() - 4.5), QPointF(c.x() + 2, c.y() - 4.5));
        p.drawLine(QPointF(c.x() - 2, c.y() + 4.5), QPointF(c.x() + 2, c.y() + 4.5));
        break;
    }
    case DataSetState::Insert: {
        // asterisk
        QPen pen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const qreal r = 3.5;
        p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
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
