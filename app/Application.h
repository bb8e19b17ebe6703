// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "app/MessageBoxes.h"
#include "app/WaitCursor.h"
#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <memory>

class QLocale;

/// The application object. Its title comes from the program file's name; it shows every
/// error that escapes an event handler in the error box and lets the loop go on. While it
/// holds errors (during start-up) it keeps the first one instead, for the start-up
/// failure box.
class TApplication : public QApplication
{
    Q_OBJECT
  public:
    /// Reads no command line: Qt gets only the program's own name.
    explicit TApplication(const char *programName);
    ~TApplication() override;

    /// The name without its directory, cut at the first ".", every character after the
    /// first lower-cased.
    static QString titleFor(const QString &programPath);
    const QString &title() const { return m_title; }

    bool notify(QObject *receiver, QEvent *event) override;

    /// The program's own sentences and Qt's texts (the standard buttons OK, Cancel, Yes,
    /// No) in locale's language, where translations for it exist; otherwise every text
    /// stays as written. The window's left-to-right layout stays as it is. The constructor
    /// uses the system's locale.
    void useQtTranslations(const QLocale &locale);

    /// How this thread waits for the connection thread (installed for the data layer).
    ProgressWaiter &waiter() { return m_waiter; }

    void holdErrors(bool hold) { m_holding = hold; }
    /// The first error held since holding began; empty when none.
    std::exception_ptr takeHeldError();

  private:
    QString m_title;
    MessageBoxes m_boxes;
    WaitCursor m_waitCursor;
    ProgressWaiter m_waiter;
    bool m_holding = false;
    std::exception_ptr m_held;
};
