// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "app/Application.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace
{

// Checks the button words and layout that the application object gives a message box in five
// locales, and the sizes its window icon can supply. The tests share the process's one application
// object, which app() casts from Qt's instance pointer, so it must exist before they run.
// Translations belong to the whole process, which is why the fixture puts English back after each
// case.
TApplication &app()
{
    return *static_cast<TApplication *>(QCoreApplication::instance());
}

} // namespace

struct LanguageCase {
    const char *locale;
    const char *ok, *cancel, *yes, *no;
};

std::ostream &operator<<(std::ostream &os, const LanguageCase &c)
{
    return os << c.locale;
}

class QtTranslationTest : public ::testing::TestWithParam<LanguageCase>
{
  protected:
    void TearDown() override { app().useQtTranslations(QLocale(QLocale::English)); }
};

// The standard buttons of every box follow the user's language; the window keeps its
// left-to-right layout.
TEST_P(QtTranslationTest, StandardButtonsSpeakTheUsersLanguage)
{
    app().useQtTranslations(QLocale(QString::fromLatin1(GetParam().locale)));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes |
                           QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8(GetParam().ok));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8(GetParam().cancel));
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(GetParam().yes));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QString::fromUtf8(GetParam().no));
    // Hebrew is the case that counts here: Qt can take the layout direction from an installed
    // translation, and Hebrew is written right to left.
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, QtTranslationTest,
    ::testing::Values(LanguageCase{"en_US", "OK", "Cancel", "&Yes", "&No"},
                      LanguageCase{"de_DE", "OK", "Abbrechen", "&Ja", "&Nein"},
                      LanguageCase{"zh_TW", "確定", "取消", "是(&Y)", "否(&N)"},
                      LanguageCase{"zh_CN", "确定", "取消", "是(&Y)", "否(&N)"},
                      LanguageCase{"he_IL", "אישור", "ביטול", "&כן", "&לא"}),
    [](const auto &info) { return std::string(info.param.locale); });

// Every window of the program carries its icon, at the sizes panels and switchers ask for.
TEST(ProgramIcon, IsTheWindowIcon)
{
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    // QIcon may return a smaller pixmap than asked for but never a larger one. An icon whose
    // largest raster image is 48 pixels would give 48 for 256 and fail.
    for (const int size : {16, 32, 48, 256})
        EXPECT_EQ(icon.pixmap(QSize(size, size), 1.0).size(), QSize(size, size)) << size;
}
