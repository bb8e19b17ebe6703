// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#ifndef QM_TRANSLATIONS_FROM_PROGRAM
#define QM_TRANSLATIONS_FROM_PROGRAM "../../share/quenmarrow/translations"
#endif

namespace
{

// Every sentence the program shows or prints, as the layers below write it. %1, %2, ...
// stand for what is filled in, in order. To add one: a line here, then its translation
// in each .ts file (`cmake --build build --target update_translations` lists it there).
constexpr const char *kSentences[] = {
    // Questions and boxes of the window.
    QT_TRANSLATE_NOOP("Messages", "Delete record?"),
    QT_TRANSLATE_NOOP("Messages", "Confirm"),
    QT_TRANSLATE_NOOP("Messages", "%1 change(s) could not be written to the server. Discard "
                                  "them and read the table again?"),
    QT_TRANSLATE_NOOP("Messages",
                      "%1 change(s) could not be written to the server. Close and discard them?"),
    QT_TRANSLATE_NOOP("Messages", "%1 change(s) may or may not have been written to the server. "
                                  "Discard them and read the table again?"),
    QT_TRANSLATE_NOOP("Messages", "%1 change(s) may or may not have been written to the server. "
                                  "Close and discard them?"),
    QT_TRANSLATE_NOOP("Messages", "Unexpected internal error"),
    // The records and their fields.
    QT_TRANSLATE_NOOP("Messages", "Field '%1' must have a value"),
    QT_TRANSLATE_NOOP("Messages", "'%1' is not a valid integer value for field '%2'"),
    QT_TRANSLATE_NOOP("Messages", "Record not found or changed by another user"),
    QT_TRANSLATE_NOOP("Messages", "Record locked by another user"),
    QT_TRANSLATE_NOOP("Messages", "Update affected more than 1 record."),
    QT_TRANSLATE_NOOP("Messages", "Field '%1' not found"),
    QT_TRANSLATE_NOOP("Messages", "Type mismatch for field '%1', expecting: %2 actual: %3"),
    QT_TRANSLATE_NOOP("Messages", "Size mismatch for field '%1', expecting: %2 actual: %3"),
    QT_TRANSLATE_NOOP("Messages", "Rows arrived before their columns"),
    QT_TRANSLATE_NOOP("Messages", "%1: No columns returned by the query"),
    QT_TRANSLATE_NOOP("Messages", "%1: Must apply updates before refreshing data"),
    QT_TRANSLATE_NOOP("Messages", "%1: Cannot perform this operation on a closed dataset"),
    QT_TRANSLATE_NOOP("Messages", "%1: Cannot perform this operation on an empty dataset"),
    QT_TRANSLATE_NOOP("Messages", "%1: Dataset not in edit or insert mode"),
    QT_TRANSLATE_NOOP("Messages", "Invalid integer value in the record cache"),
    QT_TRANSLATE_NOOP("Messages", "Value too long for the record cache"),
    QT_TRANSLATE_NOOP("Messages", "Record cache is full"),
    // A lost connection, and a save whose outcome is unknown.
    QT_TRANSLATE_NOOP("Messages", "The connection to the server was lost during the transaction"),
    QT_TRANSLATE_NOOP("Messages",
                      "The connection to the server was lost while changes were being saved, "
                      "and other changes to the same rows since then hide whether they were "
                      "saved. The table has been read again; please check:"),
    QT_TRANSLATE_NOOP("Messages",
                      "The connection to the server was lost while changes were being saved, "
                      "and other changes to the same rows since then hide whether they were "
                      "saved. They are not sent again; please check:"),
    QT_TRANSLATE_NOOP("Messages",
                      "The changes made since are kept and will be saved with the next post:"),
    QT_TRANSLATE_NOOP("Messages",
                      "The connection to the server was lost while changes were being saved, "
                      "and whether they were saved cannot be told yet: %1"),
    QT_TRANSLATE_NOOP("Messages", "the table cannot be read: %1"),
    QT_TRANSLATE_NOOP("Messages", "the session that sent them on %1 has not ended"),
    QT_TRANSLATE_NOOP("Messages", "the server %1 that received them cannot be asked: %2"),
    QT_TRANSLATE_NOOP("Messages", "the server %1 that received them cannot be identified"),
    QT_TRANSLATE_NOOP("Messages",
                      "the server answering at %1 is not the one that received them"),
    QT_TRANSLATE_NOOP("Messages", "Nothing has been sent again; the next post asks again. The "
                                  "changes in doubt:"),
    QT_TRANSLATE_NOOP("Messages", "%1: Only a maximum error count of 0 is supported"),
    // Cancel in the progress window.
    QT_TRANSLATE_NOOP("Messages", "Cancelled while waiting for the server. The changes were not "
                                  "saved; they are kept and sent again with the next save."),
    QT_TRANSLATE_NOOP("Messages", "Cancelled while waiting for the server. The changes may have "
                                  "been saved; the next save checks the server's rows before "
                                  "anything is sent again."),
    QT_TRANSLATE_NOOP("Messages", "Cancelled while waiting for the server"),
    QT_TRANSLATE_NOOP("Messages", "Start cancelled while waiting for the server."),
    QT_TRANSLATE_NOOP("Messages", "added %1 %2, %3 %4"),
    QT_TRANSLATE_NOOP("Messages", "deleted %1 %2, %3 %4"),
    QT_TRANSLATE_NOOP("Messages", "changed %1 %2, %3 %4"),
    QT_TRANSLATE_NOOP("Messages", "(empty)"),
    // The connection's settings and the driver.
    QT_TRANSLATE_NOOP("Messages", "Missing DriverName property"),
    QT_TRANSLATE_NOOP("Messages", "%1: DLL/Shared Library Name not Set"),
    QT_TRANSLATE_NOOP("Messages", "Connection name missing"),
    QT_TRANSLATE_NOOP("Messages", "Missing Database property"),
    QT_TRANSLATE_NOOP("Messages", "Unable to Load %1"),
    QT_TRANSLATE_NOOP("Messages", "Unable to Find Procedure %1"),
    QT_TRANSLATE_NOOP("Messages", "cannot load %1"),
    QT_TRANSLATE_NOOP("Messages", "%1 has no function %2"),
    QT_TRANSLATE_NOOP("Messages", "HostName: %1"),
    QT_TRANSLATE_NOOP("Messages", "server %1 of the list has no valid port (1-65535)"),
    QT_TRANSLATE_NOOP("Messages", "server %1 of the list is empty"),
    QT_TRANSLATE_NOOP("Messages", "server %1 of the list has an unclosed or empty [address]"),
    QT_TRANSLATE_NOOP("Messages", "server %1 of the list has text after its [address]"),
    QT_TRANSLATE_NOOP("Messages", "server %1 of the list has no host name"),
    QT_TRANSLATE_NOOP("Messages", "server %1 of the list has a blank inside its name"),
    QT_TRANSLATE_NOOP("Messages", "Cannot read the %1 file %2: %3"),
    QT_TRANSLATE_NOOP("Messages", "dbExpress Error: %1"),
    QT_TRANSLATE_NOOP("Messages", "SQL Server Error: %1"),
    QT_TRANSLATE_NOOP("Messages", "dbExpress Error: Unknown Error Code '%1'"),
    QT_TRANSLATE_NOOP("Messages", "[0x0001]: Insufficient memory for operation"),
    QT_TRANSLATE_NOOP("Messages", "[0x0003]: Invalid handle"),
    QT_TRANSLATE_NOOP("Messages", "[0x0005]: Not supported"),
    QT_TRANSLATE_NOOP("Messages", "[0x0007]: Invalid parameter"),
    QT_TRANSLATE_NOOP("Messages", "[0x000B]: Invalid username/password"),
    QT_TRANSLATE_NOOP("Messages", "[0x0015]: Connection failed"),
    QT_TRANSLATE_NOOP("Messages", "[0x0017]: Unable to load the client library"),
    QT_TRANSLATE_NOOP("Messages", "Not connected to a server"),
    QT_TRANSLATE_NOOP("Messages",
                      "Commands out of sync: the rows of an open cursor have not all been read"),
    QT_TRANSLATE_NOOP("Messages", "The statement has %1 parameters, %2 given"),
    QT_TRANSLATE_NOOP("Messages", "The statement is not prepared"),
    QT_TRANSLATE_NOOP("Messages", "No parameter at position %1"),
    QT_TRANSLATE_NOOP("Messages", "No value for parameter %1"),
    QT_TRANSLATE_NOOP("Messages", "Invalid port: %1"),
    QT_TRANSLATE_NOOP("Messages", "Cannot allocate a client handle"),
    QT_TRANSLATE_NOOP("Messages", "Unknown isolation level %1"),
    // Encrypted sessions.
    QT_TRANSLATE_NOOP("Messages", "Invalid SslMode: %1 (use disabled, preferred, required, "
                                  "verify_ca or verify_identity)"),
    QT_TRANSLATE_NOOP("Messages",
                      "SslMode=%1 needs SslCa: no system certificate authorities were found"),
    QT_TRANSLATE_NOOP("Messages",
                      "The server does not offer encrypted connections (TLS), which SslMode=%1 "
                      "requires: %2"),
    QT_TRANSLATE_NOOP("Messages",
                      "The server does not offer encrypted connections (TLS), which SslMode=%1 "
                      "requires"),
    QT_TRANSLATE_NOOP("Messages",
                      "The server's certificate is not valid for the host name %1 (SslMode=%2): "
                      "%3"),
    QT_TRANSLATE_NOOP("Messages", "The server's certificate does not verify against the "
                                  "authorities in %1 (SslMode=%2): %3"),
    QT_TRANSLATE_NOOP("Messages",
                      "The encrypted connection (TLS) could not be set up (SslMode=%1): %2"),
    QT_TRANSLATE_NOOP("Messages", "The server accepts only encrypted connections (TLS), and "
                                  "SslMode is disabled: %1"),
    QT_TRANSLATE_NOOP("Messages", "The server does not offer TLS"),
    QT_TRANSLATE_NOOP("Messages", "%1 (or the server accepts only encrypted connections (TLS), "
                                  "and SslMode is disabled)"),
    // Login methods.
    QT_TRANSLATE_NOOP("Messages", "The server asked for the login method mysql_old_password, "
                                  "whose weak scramble gives the password away: it is never used"),
    QT_TRANSLATE_NOOP("Messages",
                      "The server asked for the login method %1, which sends the password "
                      "itself: it is used only over TLS with a certificate verified for the host "
                      "name (SslMode=verify_identity) or over the local socket"),
    QT_TRANSLATE_NOOP("Messages",
                      "The server asked for the password itself (caching_sha2_password full "
                      "authentication, as at the first login after a server restart): it is "
                      "sent only over TLS with a certificate verified for the host name "
                      "(SslMode=verify_identity), over the local socket, or encrypted with the "
                      "server's public key: add ServerPublicKey=/path/to/public_key.pem to "
                      "[Params]"),
    QT_TRANSLATE_NOOP("Messages",
                      "The server asked for the login method sha256_password, which sends the "
                      "password itself: it is used only over TLS with a certificate verified for "
                      "the host name (SslMode=verify_identity), over the local socket, or "
                      "encrypted with the server's public key: add "
                      "ServerPublicKey=/path/to/public_key.pem to [Params]"),
    QT_TRANSLATE_NOOP("Messages", "The ServerPublicKey file %1 holds no PEM public key"),
    QT_TRANSLATE_NOOP("Messages", "The password could not be encrypted with the key in the "
                                  "ServerPublicKey file %1"),
    QT_TRANSLATE_NOOP("Messages", "The server's greeting could not be checked before the login, "
                                  "which SslMode=%1 requires: nothing of the login was sent"),
    QT_TRANSLATE_NOOP("Messages",
                      "Lost connection to server: the connection attempt was cancelled"),
    QT_TRANSLATE_NOOP("Messages",
                      "The server asked for the login method %1, which this program does not use"),
    QT_TRANSLATE_NOOP("Messages", "The server asked for a login method that is not allowed here"),
    QT_TRANSLATE_NOOP("Messages", "The client library cannot restrict the login methods; a newer "
                                  "MariaDB Connector/C (3.3 or later) is needed"),
    // The settings file and the keyring.
    QT_TRANSLATE_NOOP("Messages", "Port: not a valid port (1-65535)"),
    QT_TRANSLATE_NOOP("Messages", "%1 must be a whole number of seconds from 1 to %2"),
    QT_TRANSLATE_NOOP("Messages", "Warning: the client key file %1 (SslKey) can be read by other "
                                  "users (chmod 600 %2)."),
    QT_TRANSLATE_NOOP("Messages", "%1. The settings file has no password, and the desktop's "
                                  "keyring could not be asked: no secret service runs on the "
                                  "session bus"),
    QT_TRANSLATE_NOOP("Messages", "%1. The settings file has no password, and the desktop's "
                                  "keyring holds no password for host %2, port %3, user %4, "
                                  "database %5"),
    QT_TRANSLATE_NOOP("Messages", "%1. The settings file has no password, and the desktop's "
                                  "keyring is locked: its password for host %2, port %3, user "
                                  "%4, database %5 was not handed out"),
    QT_TRANSLATE_NOOP("Messages", "%1. The settings file has no password, and the desktop's "
                                  "keyring did not answer in time"),
    QT_TRANSLATE_NOOP("Messages", "Settings file %1, line %2: %3"),
    QT_TRANSLATE_NOOP("Messages", "a section header must end with \"]\""),
    QT_TRANSLATE_NOOP("Messages", "unknown section [%1]"),
    QT_TRANSLATE_NOOP("Messages", "unknown section"),
    QT_TRANSLATE_NOOP("Messages", "expected name=value"),
    QT_TRANSLATE_NOOP("Messages", "a setting has no name"),
    QT_TRANSLATE_NOOP("Messages", "the setting \"%1\" is outside [Connection] and [Params]"),
    QT_TRANSLATE_NOOP("Messages", "the setting is outside [Connection] and [Params]"),
    QT_TRANSLATE_NOOP("Messages", "unknown setting \"%1\" in [Connection]"),
    QT_TRANSLATE_NOOP("Messages", "unknown setting in [Connection]"),
    QT_TRANSLATE_NOOP("Messages", "Cannot read settings file %1: %2"),
    QT_TRANSLATE_NOOP("Messages", "not a regular file"),
    QT_TRANSLATE_NOOP("Messages", "Settings file %1 is larger than 1 MiB"),
    QT_TRANSLATE_NOOP("Messages", "Warning: settings file %1 holds a password and other users "
                                  "can read it (chmod 600 %2)."),
    QT_TRANSLATE_NOOP("Messages", "Note: the desktop's secret service did not answer in time; "
                                  "going on without a password from it."),
    // Tables that cannot roll back; the settings file and the libraries it names.
    QT_TRANSLATE_NOOP("Messages",
                      "Changes to the table %1 cannot be undone, so they are saved only while it "
                      "is locked, and this account may not lock it (it needs the LOCK TABLES "
                      "privilege): %2"),
    QT_TRANSLATE_NOOP("Messages",
                      "Changes to the table %1 cannot be undone and are not saved inside a "
                      "transaction"),
    QT_TRANSLATE_NOOP("Messages",
                      "These changes were saved before the failure and cannot be undone:"),
    QT_TRANSLATE_NOOP("Messages",
                      "Note: changes to the table %1 cannot be undone (its engine has no "
                      "transactions); each is saved for good, and only where it finds exactly "
                      "one row."),
    QT_TRANSLATE_NOOP("Messages",
                      "Settings file %1 belongs to another user, so it could make the program "
                      "load code or send the password elsewhere; it is not used (make a copy of "
                      "your own and chmod 600 it)"),
    QT_TRANSLATE_NOOP("Messages",
                      "Settings file %1 can be changed by other users, so it could make the "
                      "program load code or send the password elsewhere; it is not used (chmod "
                      "go-w %2)"),
    QT_TRANSLATE_NOOP("Messages",
                      "Settings file %1 is in the folder %2, which belongs to another user, so "
                      "it could make the program load code or send the password elsewhere; it is "
                      "not used (move it to a folder of your own and chmod 600 it)"),
    QT_TRANSLATE_NOOP("Messages",
                      "Settings file %1 is in the folder %2, which other users can change, so it "
                      "could make the program load code or send the password elsewhere; it is "
                      "not used (chmod go-w %3)"),
    QT_TRANSLATE_NOOP("Messages",
                      "Warning: LD_LIBRARY_PATH has an empty or relative element, so libraries "
                      "may be loaded from the current folder: %1"),
    QT_TRANSLATE_NOOP("Messages", "%1: a relative path; give a bare file name or an absolute path"),
    QT_TRANSLATE_NOOP("Messages",
                      "%1: cannot open shared object file: not found beside the program or in "
                      "the system's library folders (%2)"),
    // The start-up failure.
    QT_TRANSLATE_NOOP("Messages", "Application Error"),
    QT_TRANSLATE_NOOP("Messages", "Exception %1 in module %2 at %3."),
    QT_TRANSLATE_NOOP("Messages", "Reason: %1"),
};

// Arguments that are sentences of their own are translated too, to this depth.
constexpr int MaxNesting = 3;

struct Sentence {
    const char *source;
    QRegularExpression match;
    qsizetype literalLength = 0;
};

// Each pattern as an anchored expression, the one with the most fixed text first, so that
// "dbExpress Error: Unknown Error Code '%1'" wins over "dbExpress Error: %1".
const std::vector<Sentence> &patterns()
{
    static const std::vector<Sentence> all = [] {
        static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
        std::vector<Sentence> list;
        for (const char *source : kSentences) {
            const QString text = QString::fromUtf8(source);
            QString pattern;
            qsizetype literal = 0;
            qsizetype at = 0;
            for (auto it = placeholder.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                pattern += QRegularExpression::escape(text.mid(at, m.capturedStart() - at));
                literal += m.capturedStart() - at;
                pattern += QStringLiteral("(.*?)");
                at = m.capturedEnd();
            }
            pattern += QRegularExpression::escape(text.mid(at));
            literal += text.size() - at;
            list.push_back({source,
                            QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                               QRegularExpression::DotMatchesEverythingOption),
                            literal});
        }
        std::stable_sort(list.begin(), list.end(), [](const Sentence &a, const Sentence &b) {
            return a.literalLength > b.literalLength;
        });
        return list;
    }();
    return all;
}

std::unique_ptr<QTranslator> g_program;
std::unique_ptr<QTranslator> g_qt;

// The translated pattern with its %n replaced by the arguments, in one pass: an argument
// that itself holds "%1" stays as it is.
QString fill(const QString &pattern, const QStringList &args)
{
    QString out;
    out.reserve(pattern.size() + 32);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 1 && n <= args.size()) {
                out += args.at(n - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::optional<QString> translateSentence(const QString &line, int depth);

bool endsSentence(const QString &text)
{
    static const QString stops = QStringLiteral("。？！：.?!:");
    return !text.isEmpty() && stops.contains(text.back());
}

// A sentence with the "." the error box added after it, or as it is: the translation
// brings its own full stop.
std::optional<QString> translateStopped(const QString &text, int depth)
{
    // Without the stop first, so that a sentence ending in a filled-in part ("... %1")
    // does not take the stop into that part.
    if (text.endsWith(QLatin1Char('.')))
        if (std::optional<QString> t = translateSentence(text.chopped(1), depth))
            return endsSentence(*t) ? *t : *t + QStringLiteral("。");
    return translateSentence(text, depth);
}

std::optional<QString> translateSentence(const QString &line, int depth)
{
    if (line.isEmpty())
        return std::nullopt;
    for (const Sentence &s : patterns()) {
        const QRegularExpressionMatch m = s.match.match(line);
        if (!m.hasMatch())
            continue;
        const QString translated = QCoreApplication::translate("Messages", s.source);
        bool changed = translated != QString::fromUtf8(s.source);
        QStringList args;
        for (int i = 1; i <= s.match.captureCount(); ++i) {
            QString arg = m.captured(i);
            if (depth < MaxNesting)
                if (std::optional<QString> inner = translateStopped(arg, depth + 1)) {
                    arg = *inner;
                    changed = true;
                }
            args.append(arg);
        }
        // Nothing translated: the original, exactly.
        if (!changed)
            return std::nullopt;
        return fill(translated, args);
    }
    return std::nullopt;
}

void removeTranslator(std::unique_ptr<QTranslator> &translator)
{
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

std::unique_ptr<QTranslator> load(const QLocale &locale, const QString &name, const QString &dir)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, name, QStringLiteral("_"), dir))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

} // namespace

namespace Messages
{

QLocale translationLocale(const QLocale &locale)
{
    if (locale.language() != QLocale::Chinese)
        return locale;
    // Hong Kong and Macau read traditional characters, Singapore simplified ones.
    return locale.script() == QLocale::TraditionalChineseScript
               ? QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
               : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

bool install(const QLocale &locale)
{
    removeTranslator(g_program);
    removeTranslator(g_qt);
    // As gettext does: the C locale means the texts as written, whatever LANGUAGE says.
    if (locale.language() == QLocale::C)
        return false;
    const QLocale language = translationLocale(locale);
    g_qt = load(language, QStringLiteral("qtbase"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    g_program = load(language, QStringLiteral("quenmarrow"), translationsFolder());
    return g_program != nullptr;
}

QStringList sentences()
{
    QStringList list;
    for (const char *source : kSentences)
        list << QString::fromUtf8(source);
    return list;
}

QString translationsFolder()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString built = programDir + QStringLiteral("/translations");
    if (QDir(built).exists())
        return built;
    return QDir::cleanPath(programDir + QLatin1Char('/') +
                           QStringLiteral(QM_TRANSLATIONS_FROM_PROGRAM));
}

QString translate(const QString &text)
{
    if (!g_program)
        return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const bool cr = line.endsWith(QLatin1Char('\r'));
        const QString body = cr ? line.chopped(1) : line;
        if (std::optional<QString> translated = translateStopped(body, 0))
            line = cr ? *translated + QLatin1Char('\r') : *translated;
    }
    return lines.join(QLatin1Char('\n'));
}

std::string translate(const std::string &text)
{
    if (!g_program)
        return text;
    const QString in = QString::fromStdString(text);
    const QString out = translate(in);
    // Untouched text keeps its bytes, even ones that are not UTF-8.
    return out == in ? text : out.toStdString();
}

} // namespace Messages
