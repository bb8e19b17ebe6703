// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <vector>

/// Answers the real message boxes as a person would: notes what each box showed, then
/// presses the button it is told to (or closes the box with Esc).
class BoxAnswerer : public QObject
{
  public:
    struct Seen {
        std::string caption;
        std::string text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton escapeButton;
        bool owned;
        bool applicationModal;
    };

    /// press: the button to press; NoButton presses Esc.
    explicit BoxAnswerer(QMessageBox::StandardButton press = QMessageBox::Ok) : m_press(press)
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::answer);
        m_timer.start(10);
    }

    std::vector<Seen> seen;
    /// Runs while each box is open, just before it is answered.
    std::function<void()> whileOpen;

  private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const auto standard = [box](QAbstractButton *b) {
            return b ? box->standardButton(b) : QMessageBox::NoButton;
        };
        seen.push_back({box->windowTitle().toStdString(), box->text().toStdString(), box->icon(),
                        box->standardButtons(), standard(box->defaultButton()),
                        standard(box->escapeButton()), box->parentWidget() != nullptr,
                        box->windowModality() == Qt::ApplicationModal});
        if (whileOpen)
            whileOpen();
        if (m_press == QMessageBox::NoButton) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            box->button(m_press)->click();
        }
    }

    QMessageBox::StandardButton m_press;
    QTimer m_timer;
};
