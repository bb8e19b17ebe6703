// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/ConnectionThread.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

/// The small window that says what a long server call is doing, with Cancel. It follows
/// one request; Cancel, Escape and closing the window all ask to cancel it.
class ProgressWindow : public QDialog
{
    Q_OBJECT
  public:
    explicit ProgressWindow(const ConnectionRequest &request, QWidget *parent = nullptr);

    /// The text for what the request is doing now.
    static QString describe(ConnectionRequest::Activity activity, std::uint64_t rows);
    /// Shows that the cancel is under way; Cancel cannot be pressed again.
    void showCancelling();

  signals:
    void cancelRequested();

  public slots:
    void reject() override;

  private:
    void update();

    const ConnectionRequest &m_request;
    QLabel *m_text = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer *m_timer = nullptr;
    bool m_cancelling = false;
};

/// How the window's thread waits for the connection thread: its event loop runs on
/// (painting, timers, the desktop's pings) while user input waits until the call has
/// ended; after about a second the progress window shows and only its Cancel answers.
class ProgressWaiter : public RequestWaiter
{
  public:
    void wait(ConnectionRequest &request) override;
    /// While set, Cancel runs action instead of cancelling the request (at start, where
    /// it ends the program).
    void setCancelAction(std::function<void()> action) { m_cancelAction = std::move(action); }

    /// How long a call runs before the progress window shows.
    static constexpr int ShowAfterMs = 1000;

  private:
    std::function<void()> m_cancelAction;
};
