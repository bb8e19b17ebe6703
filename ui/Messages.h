// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/ErrorKind.h"

#include <QString>

#include <string>

class QLocale;

/// The program's sentences in the user's language: the one place where an error (or a
/// question, a caption) gets its words. The layers below say what happened as a Problem
/// (session/ErrorKind.h); each kind's English text is the source text that the .ts files
/// under translations/ translate. Under the C locale, English or any language without a
/// translation, the texts are the English ones, byte for byte. A server's own text stays
/// as the server wrote it.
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

/// The problem in the user's language, as UTF-8: each kind's translated text with its
/// arguments worded in turn; kind Text exactly as written (its bytes kept even when they
/// are not UTF-8).
std::string wording(const Problem &problem);
QString text(const Problem &problem);

/// The error box's text: the wording, and a full stop when the English message is not
/// empty and its last byte sorts after "." (the stop of the user's language, after the
/// program's own sentence; "." after a server's text alone).
std::string errorBoxText(const Problem &problem);

/// A finished sentence from code that gives it no kind yet: shown as written, in every
/// language. Give it a kind (ErrorKind.h) to have it translated.
inline std::string translate(std::string text)
{
    return text;
}
inline QString translate(QString text)
{
    return text;
}

/// The message line of the start-up failure text: the wording, and a full stop as above
/// when the English message is not empty and does not end with ".".
std::string startupMessage(const Problem &problem);

} // namespace Messages
