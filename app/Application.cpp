// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "app/Application.h"

#include "ui/Messages.h"
#include "ui/PooledThreads.h"

#include <QFileInfo>
#include <QIcon>
#include <QLocale>

namespace
{

// Starts Qt with a fixed one-entry argument list, titles the program after its executable, and
// lends the member boxes, wait cursor and waiter to the global places other code reaches them
// through. The destructor takes back those still installed. While events run, notify() catches
// what escapes a handler and either reports it or holds it for takeHeldError().
int g_argc = 1;
char *g_argv[2] = {nullptr, nullptr};

// QApplication keeps using argc and argv for its whole life, so both have static storage. The call
// runs while the base class's arguments are evaluated, so the name is in place before Qt reads it.
int &qtArgc(const char *programName)
{
    g_argv[0] = const_cast<char *>(programName ? programName : "quenmarrow");
    g_argc = 1;
    return g_argc;
}

/// The theme's icon where it has one (the installed program), else the built-in pictures.
QIcon programIcon()
{
    QIcon builtIn;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/quenmarrow.png").arg(size));
    return QIcon::fromTheme(QStringLiteral("quenmarrow"), builtIn);
}

} // namespace

TApplication::TApplication(const char *programName) : QApplication(qtArgc(programName), g_argv)
{
    m_title = titleFor(applicationFilePath());
    setApplicationName(m_title);
    setDesktopFileName(QStringLiteral("quenmarrow"));
    Dialogs::install(&m_boxes);
    BusyIndicator::install(&m_waitCursor);
    RequestWaiter::install(&m_waiter);
    useQtTranslations(QLocale::system());
    setWindowIcon(programIcon());
    waitForPooledThreadsAtExit();
}

TApplication::~TApplication()
{
    Messages::install(QLocale::c());
    // Another object installed since then stays; leaving our own would dangle, as the members die
    // right after this body.
    if (&Dialogs::current() == &m_boxes)
        Dialogs::install(nullptr);
    if (BusyIndicator::installed() == &m_waitCursor)
        BusyIndicator::install(nullptr);
    if (RequestWaiter::installed() == &m_waiter)
        RequestWaiter::install(nullptr);
}

void TApplication::useQtTranslations(const QLocale &locale)
{
    Messages::install(locale);
    // The window is laid out left to right whatever Qt's translation says.
    setLayoutDirection(Qt::LeftToRight);
}

QString TApplication::titleFor(const QString &programPath)
{
    QString name = QFileInfo(programPath).fileName();
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    // The first character may take two UTF-16 units.
    const qsizetype first = name.size() > 1 && name.at(0).isHighSurrogate() ? 2 : 1;
    // "/opt/QUENMARROW.bin" is cut to "QUENMARROW" and becomes "Quenmarrow"; ".bin" leaves an
    // empty title.
    if (name.size() > first)
        name = name.left(first) + name.mid(first).toLower();
    return name;
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (m_holding) {
            // Later errors are dropped while one is held, since the first is the likeliest cause.
            if (!m_held)
                m_held = std::current_exception();
        } else {
            reportCurrentException();
        }
        return false;
    }
}

std::exception_ptr TApplication::takeHeldError()
{
    // Emptying the slot lets a later error be held; whether errors are held at all stays
    // unchanged.
    std::exception_ptr e = m_held;
    m_held = nullptr;
    return e;
}
