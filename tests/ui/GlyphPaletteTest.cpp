// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "tests/ui/FormFixture.h"

#include "ui/controls/Glyphs.h"
#include "ui/controls/TDBGrid.h"

#include <QImage>
#include <QPalette>
#include <QToolButton>

#include <cmath>

namespace
{

// Checks that glyphs stay readable on a dark palette. One test grabs the navigator buttons and the
// grid's indicator column from an open window and takes the strongest contrast of any pixel
// against the button colour; the other paints one icon at several scales and compares its centre
// pixel with the palette. Both share the dark palette, and the ratios rest on the WCAG relative
// luminance computed here.
double luminance(QColor c)
{
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    // The lighter colour goes on top, so argument order does not matter and the ratio runs from 1
    // to 21. White on the 0x35 grey below gives 1.05 / 0.086, about 12.3.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast that any pixel of area has against background.
double strongestContrast(const QImage &image, const QRect &area, QColor background)
{
    // 1.0 is the contrast of a colour with itself, so an empty area reports no contrast.
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), background));
    return best;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::ButtonText, Qt::white);
    // Must follow the calls without a group, which set every group: placed earlier, this grey
    // would be overwritten with white.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x90, 0x90));
    return p;
}

QRect centre(const QImage &image, int size)
{
    return QRect(image.width() / 2 - size / 2, image.height() / 2 - size / 2, size, size);
}

} // namespace

// On a dark palette the glyphs take the palette's button text colours: readable where a
// fixed black would show 2:1.
TEST_F(FormTest, NavigatorGlyphsAndIndicatorReadOnADarkPalette)
{
    openForm({user("alice", "pw", "1"), user("bob", "pw", "2")});
    form().setPalette(darkPalette());
    const QColor button = darkPalette().color(QPalette::Button);

    struct Case {
        TDBNavigator::Button which;
        bool enabled;
        double least;
    };
    // Disabled text, 0x90 on 0x35, reaches only about 3.8, hence the lower bound for Prior, which
    // is disabled on the first record.
    for (const Case c :
         {Case{TDBNavigator::Next, true, 7.0}, Case{TDBNavigator::Prior, false, 3.0}}) {
        QToolButton *b = navigator()->button(c.which);
        ASSERT_EQ(b->isEnabled(), c.enabled);
        const QImage image = b->grab().toImage();
        EXPECT_GE(strongestContrast(image, centre(image, 14), button), c.least) << c.which;
    }

    QWidget *indicator = grid()->indicatorColumn();
    const QImage image = indicator->grab().toImage();
    const QRect firstRow(0, 0, image.width(), grid()->rowHeight());
    EXPECT_GE(strongestContrast(image, firstRow.adjusted(2, 2, -2, -2), button), 7.0);
}

// At every scale the glyph is drawn at full resolution in the palette's colours.
TEST(NavigatorGlyph, PaintsInThePaletteColoursAtEveryScale)
{
    QWidget owner;
    owner.setPalette(darkPalette());
    const QIcon icon = Glyphs::navigator(Glyphs::Navigator::Insert, &owner);
    // Each scale gives whole pixels: 16, 24 and 32.
    for (const qreal scale : {1.0, 1.5, 2.0}) {
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            const QPixmap pixmap = icon.pixmap(QSize(16, 16), scale, mode);
            EXPECT_EQ(pixmap.size(), QSize(16, 16) * scale) << scale;
            // The middle of the plus sign.
            const QColor ink = pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
            const QColor expected =
                darkPalette().color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                    QPalette::ButtonText);
            EXPECT_EQ(ink.rgb(), expected.rgb()) << scale << " " << mode;
        }
    }
}
