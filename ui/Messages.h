// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <QString>
#include <QStringList>

#include <string>

class QLocale;

/// The program's own sentences in the user's language. The layers below speak English
/// (the documented texts); a text is translated only where it meets the user: a box, a
/// question, a line on stderr. Each known sentence is listed once in Messages.cpp as its
/// English pattern, with %1, %2, ... where the program fills in a name, a number or a
/// server's text; the .ts files under translations/ hold the translated patterns.
namespace Messages
{

/// The language whose translations serve a locale: Chinese in traditional script
/// (zh_TW, zh_HK, zh_MO) is zh_TW, in simplified script (zh_CN, zh_SG) zh_CN; any other
/// locale is itself.
QLocale translationLocale(const QLocale &locale);

/// Installs the program's translations and Qt's own (standard buttons) for the locale,
/// replacing those installed before. Without translations for it (English, C, any
/// language not translated) nothing is installed and every text stays as written.
/// Returns whether the program's own translation was found.
bool install(const QLocale &locale);

/// The folder the translations are read from: beside the program in the build, under
/// share/ once installed.
QString translationsFolder();

/// Every sentence the program knows, in English, with its placeholders.
QStringList sentences();

/// The text in the user's language: line by line, each line that is a known sentence
/// (after it, an added "." too) is replaced by its translation, with the filled-in parts
/// kept and translated in turn where they are known sentences themselves. A server's own
/// text stays as the server wrote it. Without a translation installed the text is
/// returned unchanged, byte for byte.
QString translate(const QString &text);
std::string translate(const std::string &text);

} // namespace Messages
