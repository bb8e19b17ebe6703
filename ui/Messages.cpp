// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <string_view>
#include <vector>

#ifndef QM_TRANSLATIONS_FROM_PROGRAM
// Taken from the program's own directory, not the working directory: a program in
// /usr/lib/quenmarrow looks in /usr/share/quenmarrow/translations. A value defined by the build
// takes precedence, and it must be relative too, because translationsFolder() puts the program's
// directory in front of it.
#define QM_TRANSLATIONS_FROM_PROGRAM "../../share/quenmarrow/translations"
#endif

namespace
{

// Owns the program's translator; the application only holds a plain pointer to it. Null also means
// "no translation", and both translate() functions then hand their text back untouched.
std::unique_ptr<QTranslator> g_program;
// Owns the translator for Qt's own texts, such as those of standard buttons. Whether it could be
// loaded does not affect the result of install().
std::unique_ptr<QTranslator> g_qt;

// Takes the translator out of the application before freeing it, and leaves the pointer null. Does
// nothing for one that was not loaded, so install() can call it the first time as well.
void removeTranslator(std::unique_ptr<QTranslator> &translator)
{
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

// Loads and installs one translation file, named by name, "_" and the language, such as
// quenmarrow_zh_CN.qm. Returns null when no file fits the locale, and then nothing is installed.
// The caller has to keep the result for as long as the translation is to be used.
std::unique_ptr<QTranslator> load(const QLocale &locale, const QString &name, const QString &dir)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, name, QStringLiteral("_"), dir))
        return nullptr;
    // The application does not take ownership. Returning the unique_ptr moves only the pointer, so
    // the address registered here stays right.
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Full-width brackets and quotes bring their own spacing: a blank of the pattern before
// an argument that opens with one is left out ("number（空值）", not "number （空值）").
bool opensFullWidth(std::string_view text)
{
    for (std::string_view mark : {"（", "「", "“", "『"})
        if (startsWith(text, mark))
            return true;
    return false;
}

std::string translatedWording(const Problem &problem)
{
    return wordProblem(problem, [](ErrorKind kind, const std::vector<std::string> &args) {
        return fillPlaceholders(
            QCoreApplication::translate("Messages", sourceText(kind)).toStdString(), args,
            opensFullWidth);
    });
}

// The stop after a message: the user's language's after the program's own sentence, "."
// after a server's text standing alone, none after a sentence that ends in a stop of its own.
std::string withStop(const Problem &problem, bool add)
{
    std::string text = Messages::wording(problem);
    if (!add)
        return text;
    if (!g_program)
        return text + ".";
    const Problem *last = &problem;
    while (last->kind == ErrorKind::Lines && !last->args.empty())
        last = &last->args.back();
    if (last->kind == ErrorKind::Text)
        return text + ".";
    for (std::string_view stop : {"。", "？", "！", "：", "."})
        if (endsWith(text, stop))
            return text;
    return text + Messages::wording(Problem(ErrorKind::FullStop));
}

} // namespace

namespace Messages
{

QLocale translationLocale(const QLocale &locale)
{
    // Every Chinese locale is reduced to one of two, zh_TW or zh_CN, by its script and not its
    // territory: zh_HK becomes zh_TW and zh_SG becomes zh_CN. Other languages pass unchanged.
    if (locale.language() != QLocale::Chinese)
        return locale;
    // Hong Kong and Macau read traditional characters, Singapore simplified ones.
    return locale.script() == QLocale::TraditionalChineseScript
               ? QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
               : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

// Replaces the translations in use and returns whether the program's own were loaded. The
// application object must exist first, since both the installing and the search for the folder
// depend on it.
bool install(const QLocale &locale)
{
    // The old ones go first, so a call that finds no file, or asks for the C locale, leaves the
    // texts as written and not in the previous language.
    removeTranslator(g_program);
    removeTranslator(g_qt);
    // As gettext does: the C locale means the texts as written, whatever LANGUAGE says.
    if (locale.language() == QLocale::C)
        return false;
    const QLocale language = translationLocale(locale);
    g_qt = load(language, QStringLiteral("qtbase"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Installed after Qt's, and Qt searches the translator installed last first, so the program's
    // file is asked before Qt's.
    g_program = load(language, QStringLiteral("quenmarrow"), translationsFolder());
    return g_program != nullptr;
}

QString translationsFolder()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString built = programDir + QStringLiteral("/translations");
    // A folder beside the program wins over the installed one, so a program run from its build
    // tree uses the translations built with it.
    if (QDir(built).exists())
        return built;
    // Not checked for existence: if the folder is missing, load() finds no file and install()
    // returns false.
    return QDir::cleanPath(programDir + QLatin1Char('/') +
                           QStringLiteral(QM_TRANSLATIONS_FROM_PROGRAM));
}

std::string wording(const Problem &problem)
{
    // Without a translation the English text, byte for byte.
    return g_program ? translatedWording(problem) : englishText(problem);
}

QString text(const Problem &problem)
{
    return QString::fromStdString(wording(problem));
}

std::string errorBoxText(const Problem &problem)
{
    const std::string english = englishText(problem);
    return withStop(problem, !english.empty() && static_cast<unsigned char>(english.back()) > '.');
}

std::string startupMessage(const Problem &problem)
{
    const std::string english = englishText(problem);
    return withStop(problem, !english.empty() && english.back() != '.');
}

} // namespace Messages
