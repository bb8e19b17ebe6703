// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "app/MessageBoxes.h"

#include "app/Application.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace
{

// The length is passed along, so a NUL byte inside the text does not cut it short. "a\r\nb"
// becomes "a\nb", while a lone "\r" stays.
QString boxText(const std::string &text)
{
    // The texts keep the "\r\n" that the terminal gets; a label wants plain line feeds.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QString appTitle()
{
    // The cast gives null both when no application object exists and when it is of another class;
    // the static name below serves either case.
    if (auto *app = qobject_cast<TApplication *>(QCoreApplication::instance()))
        return app->title();
    return QCoreApplication::applicationName();
}

// Blocks in a nested event loop until the box closes, then returns the chosen standard button as
// an int, which callers compare with the accepting one.
int run(QMessageBox::Icon icon, const QString &caption, const std::string &text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
        QMessageBox::StandardButton escapeButton, QWidget *owner)
{
    QMessageBox box(icon, caption, boxText(text), buttons, owner);
    // Server messages may hold "<": never let them turn into markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(defaultButton);
    // Esc or closing the box counts as this button, so dismissing a question never reads as
    // consent.
    box.setEscapeButton(escapeButton);
    return box.exec();
}

} // namespace

void MessageBoxes::showError(const std::string &text)
{
    run(QMessageBox::Critical, appTitle(), text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok,
        QApplication::activeWindow());
}

bool MessageBoxes::confirm(const std::string &text)
{
    return run(QMessageBox::Question, Messages::text(ErrorKind::ConfirmCaption), text,
               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel,
               QApplication::activeWindow()) == QMessageBox::Ok;
}

bool MessageBoxes::askYesNo(const std::string &text)
{
    // No is both default and escape button: a stray Enter gives false here, but true in confirm().
    return run(QMessageBox::Question, appTitle(), text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::No, QMessageBox::No, QApplication::activeWindow()) == QMessageBox::Yes;
}

void showStartupFailureBox(const std::string &text)
{
    // No owner is given: runProgram destroys the main window before it reports the failure.
    run(QMessageBox::Critical, Messages::text(ErrorKind::ApplicationErrorCaption), text,
        QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, nullptr);
}
