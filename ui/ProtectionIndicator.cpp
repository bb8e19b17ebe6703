// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/ProtectionIndicator.h"

#include "data/SimpleDataSet.h"

#include <QPainter>
#include <QPainterPath>

#include <cstdio>

// Draws a padlock in code and keeps its tooltip and accessible text in step with the security
// record of the dataset's connection. The data link's notifications lead to refresh(), which
// compares the connection's record with the stored one, stores a new one and asks for a repaint.
// paintEvent() works from that stored copy alone, so drawing does not touch the dataset. The
// widget starts hidden and is shown with the first open session.
ProtectionIndicator::ProtectionIndicator(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("Connection security"));
    setVisible(false);
}

ProtectionIndicator::~ProtectionIndicator()
{
    // Leaves the data source while the widget and its stored record still exist, because a
    // notification would run refresh(), which uses both.
    setDataSource(nullptr);
}

QString ProtectionIndicator::describe(const SessionSecurity &security)
{
    switch (security.kind) {
    case SessionSecurity::Kind::Verified:
        return tr("Encrypted, server verified as %1")
            .arg(QString::fromStdString(security.verifiedHost));
    case SessionSecurity::Kind::Encrypted:
        return tr("Encrypted, server not verified");
    case SessionSecurity::Kind::None:
        break;
    }
    return tr("Not encrypted");
}

void ProtectionIndicator::refresh()
{
    TSimpleDataSet *ds = dataSet();
    const SessionSecurity now = ds && active() ? ds->connection().security() : SessionSecurity{};
    // The last session's word stays while none is open (a lost one is replaced at the
    // next call); nothing is shown before the first.
    if (!now.open) {
        return;
    }
    // isVisible() is also false while the parent window is not shown yet; an equal record is then
    // applied again, and the static flag below keeps the warning from repeating.
    if (now == m_shown && isVisible())
        return;
    m_shown = now;
    // Said once a run, where the user started the program; no box at every start.
    static bool warned = false;
    if (now.fellBackToPlain && !warned) {
        warned = true;
        const QString warning =
            tr("Warning: the session with %1 is not encrypted: the server offers no TLS and "
               "SslMode=preferred allows plain text, so the user name, the login and every row "
               "cross the network readable (SslMode=required refuses such a session).")
                .arg(QString::fromStdString(ds->connection().serverName()));
        std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
    }
    const QString text = describe(now);
    setToolTip(text);
    setAccessibleDescription(text);
    setVisible(true);
    update();
}

void ProtectionIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool locked = m_shown.kind != SessionSecurity::Kind::None;
    const QColor colour = m_shown.kind == SessionSecurity::Kind::Verified  ? QColor(0x2e, 0x7d, 0x32)
                          : m_shown.kind == SessionSecurity::Kind::Encrypted ? QColor(0xb2, 0x6a, 0x00)
                                                                           : QColor(0xb7, 0x1c, 0x1c);
    const qreal w = width(), h = height();
    // All sizes are fractions of the widget: at 16 by 16 the body starts at 2.4, 7.2 and is 11.2
    // wide and 8 high.
    const QRectF body(w * 0.15, h * 0.45, w * 0.7, h * 0.5);
    // The shackle: closed over the body, or lifted to one side.
    QPainterPath shackle;
    const qreal left = w * 0.3, right = w * 0.7, top = h * 0.08;
    // When open, the left leg ends this far above the body and the right leg stops at 0.3 of the
    // height: at 16 pixels, 5.28 and 4.8 against a body top of 7.2.
    const qreal lift = locked ? 0 : h * 0.12;
    shackle.moveTo(left, body.top() - lift);
    shackle.lineTo(left, h * 0.3 - lift);
    shackle.cubicTo(left, top - lift, right, top - lift, right, h * 0.3 - lift);
    shackle.lineTo(right, locked ? body.top() : h * 0.3);
    // The line is an eighth of the width but at least 1.5: 2 at 16 pixels, 1.5 from 12 pixels
    // down.
    p.setPen(QPen(colour, std::max<qreal>(1.5, w / 8)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(body, w * 0.08, w * 0.08);
}
