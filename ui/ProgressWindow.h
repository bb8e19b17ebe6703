// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/ConnectionThread.h"

#include <QDialog>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

/// The small window that says what a long server call is doing, with Cancel. It follows
/// one request; Cancel, Escape and closing the window all ask to cancel it. It never takes
/// the keyboard focus: what the user types stays with the main window.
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
/// (painting, timers, the desktop's pings, a screen reader) while the call runs; after
/// about a second the progress window shows, without taking the focus, and only its
/// Cancel (its button, Escape, or closing it) answers. What the user types meanwhile is
/// kept and delivered in order, to the control that had the focus, once the call has
/// ended and any box it opened has been closed; clicks elsewhere are dropped. A close or
/// a quit asked for meanwhile is held and handled then too.
class ProgressWaiter : public QObject, public RequestWaiter
{
    Q_OBJECT
  public:
    ProgressWaiter();
    ~ProgressWaiter() override;

    void wait(ConnectionRequest &request) override;
    /// While set, Cancel runs action instead of cancelling the request (at start, where
    /// it ends the program).
    void setCancelAction(std::function<void()> action) { m_cancelAction = std::move(action); }
    /// Runs action from the event loop once no call is waited for and no box is open,
    /// after the input held before it.
    void later(std::function<void()> action);
    /// The installed waiter's later(), or action from the event loop when there is none.
    static void whenIdle(std::function<void()> action);
    bool waiting() const { return m_waits > 0; }

    /// How long a call runs before the progress window shows.
    static constexpr int ShowAfterMs = 1000;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    struct Held {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event; // a key or an input method's commit
        std::function<void()> action;  // or something asked for meanwhile
    };
    bool holding() const { return m_waits > 0 || !m_held.empty(); }
    bool mayReplay() const;
    void replay();
    void deliver(QObject *target, QEvent *event);
    void followFocus(QObject *from);
    bool inWindow(QObject *object) const;

    std::function<void()> m_cancelAction;
    std::deque<Held> m_held;
    int m_waits = 0;
    bool m_replaying = false;
    QEvent *m_delivering = nullptr;     // a held event on its way to its control
    bool m_passingOverride = false;     // the shortcut check of one being delivered
    QPointer<QWidget> m_focus;          // the focus when the outermost wait began
    ProgressWindow *m_window = nullptr; // the innermost wait's, once shown
    QTimer *m_retry = nullptr;
};
