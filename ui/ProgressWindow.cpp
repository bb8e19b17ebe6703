// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

ProgressWindow::ProgressWindow(const ConnectionRequest &request, QWidget *parent)
    : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(QCoreApplication::applicationName()); // the program's title, as the main window's
    // Not modal: Qt drops what is typed into a window a modal one blocks, and what the user
    // types during the wait must reach the main window's control afterwards. The waiter
    // keeps everything else of the program from taking input meanwhile.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("ProgressText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setMinimumWidth(260);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setRange(0, 0); // how long the server takes is unknown
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_cancel->setAccessibleName(tr("Cancel"));
    m_cancel->setAutoDefault(false);
    m_cancel->setDefault(false);
    // A space or Enter meant for the main window must never press it.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    connect(m_cancel, &QPushButton::clicked, this, &ProgressWindow::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &ProgressWindow::update);
    m_timer->start(100);
    update();
}

QString ProgressWindow::describe(ConnectionRequest::Activity activity, std::uint64_t rows)
{
    if (activity == ConnectionRequest::Activity::ReadingRows) {
        // Grouped digits whatever the locale's default, so a large count stays readable.
        QLocale locale;
        locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
        return tr("Reading rows… %1").arg(locale.toString(static_cast<qulonglong>(rows)));
    }
    return tr("Waiting for the server…");
}

void ProgressWindow::update()
{
    const QString text =
        m_cancelling ? tr("Cancelling…") : describe(m_request.activity(), m_request.rows());
    if (text == m_text->text())
        return;
    m_text->setText(text);
    m_text->setAccessibleName(text);
    m_bar->setAccessibleName(text);
    setAccessibleDescription(text);
}

void ProgressWindow::showCancelling()
{
    m_cancelling = true;
    m_cancel->setEnabled(false);
    update();
}

void ProgressWindow::reject()
{
    // The window stays until the call has ended; the waiter closes it.
    if (!m_cancelling)
        emit cancelRequested();
}

namespace
{

// Of the program's windows, the one the progress window belongs over.
QWidget *ownerWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isModal())
            return w;
    return nullptr;
}

struct OverrideCursor {
    explicit OverrideCursor(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(shape); }
    ~OverrideCursor() { QGuiApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor &) = delete;
    OverrideCursor &operator=(const OverrideCursor &) = delete;
};

} // namespace

// Exported by QtGui for key simulation (QTest uses it): gives a key its shortcut first,
// as a key from the window system gets it.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString &text,
                                               bool autorep, ushort count);

ProgressWaiter::ProgressWaiter()
{
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(50);
    connect(m_retry, &QTimer::timeout, this, &ProgressWaiter::replay);
}

ProgressWaiter::~ProgressWaiter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void ProgressWaiter::whenIdle(std::function<void()> action)
{
    if (auto *waiter = dynamic_cast<ProgressWaiter *>(RequestWaiter::installed()))
        waiter->later(std::move(action));
    else
        QTimer::singleShot(0, qApp, std::move(action));
}

void ProgressWaiter::later(std::function<void()> action)
{
    m_held.push_back({nullptr, nullptr, std::move(action)});
    if (qApp)
        qApp->installEventFilter(this); // what is typed until then goes after it
    m_retry->start();
}

bool ProgressWaiter::inWindow(QObject *object) const
{
    auto *w = qobject_cast<QWidget *>(object);
    return w && m_window && (w == m_window || m_window->isAncestorOf(w));
}

bool ProgressWaiter::mayReplay() const
{
    // A box open (an error the call ended with, a question) is answered by what the user
    // types now, having read it; what was typed before waits until it has closed.
    return m_waits == 0 && !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

bool ProgressWaiter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod: {
        // The event being delivered, also on its way up to the parents.
        if (event == m_delivering ||
            (m_passingOverride && event->type() == QEvent::ShortcutOverride))
            return false;
        // Keys reach the window system's window first, then its focus widget: held there.
        if (!holding() || !watched->isWidgetType())
            return false;
        if (m_waits == 0 && QApplication::activeModalWidget())
            return false;
        const auto *key = event->type() == QEvent::InputMethod ? nullptr
                                                               : static_cast<QKeyEvent *>(event);
        const bool escape = key && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        if (m_waits > 0 && escape && m_window && m_window->isVisible()) {
            // Escape is the one key that answers the progress window.
            if (event->type() == QEvent::KeyPress)
                m_window->reject();
            event->accept();
            return true;
        }
        // Keys aimed at the progress window (a window system that gives the keyboard to
        // the window under the pointer) are the main window's too.
        if (event->type() == QEvent::ShortcutOverride) {
            // No shortcut now: the key goes on as a key, and is held with its shortcut.
            event->accept();
            return true;
        }
        QObject *target = m_focus ? static_cast<QObject *>(m_focus.data()) : watched;
        m_held.push_back({target, std::unique_ptr<QEvent>(event->clone()), nullptr});
        event->accept();
        return true;
    }
    case QEvent::WindowActivate:
        // A window system that activated it anyway: the keys belong to the main window.
        if (m_waits > 0 && m_window && watched == m_window && m_window->parentWidget())
            m_window->parentWidget()->window()->activateWindow();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // A click aimed at what the wait may change is dropped; releases pass, so that
        // nothing stays pressed.
        if (m_waits > 0 && watched->isWidgetType() && !inWindow(watched)) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::Close:
        // The main window's close (not a popup's or a box's) would ask to post and apply.
        if (m_waits > 0 && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->windowType() == Qt::Window) {
            QPointer<QWidget> window = static_cast<QWidget *>(watched);
            m_held.push_back({nullptr, nullptr, [window] {
                                  if (window)
                                      window->close();
                              }});
            event->ignore();
            return true;
        }
        return false;
    case QEvent::Quit:
        if (m_waits > 0 && watched == QCoreApplication::instance()) {
            m_held.push_back({nullptr, nullptr, [] { QCoreApplication::quit(); }});
            event->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void ProgressWaiter::deliver(QObject *target, QEvent *event)
{
    if (auto *w = qobject_cast<QWidget *>(target); w && (!w->isVisible() || !w->isEnabled()))
        return;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        m_passingOverride = true;
        const bool shortcut = qt_sendShortcutOverrideEvent(
            target, key->timestamp(), key->key(), key->modifiers(), key->text(),
            key->isAutoRepeat(), static_cast<ushort>(key->count()));
        m_passingOverride = false;
        if (shortcut)
            return;
    }
    QEvent *outer = m_delivering;
    m_delivering = event;
    // Accepted, as a key arrives: a control that takes it (a Tab moving the focus) must
    // stop it there, or every parent would act on it again.
    event->setAccepted(true);
    QCoreApplication::sendEvent(target, event);
    m_delivering = outer;
}

void ProgressWaiter::followFocus(QObject *from)
{
    // A replayed Tab (or a shortcut) moved the focus: what was typed after it belongs
    // where it went, as it would have without the wait. A box is never followed: nothing
    // is replayed while one is open.
    QWidget *now = QApplication::focusWidget();
    if (!now || now == from || QApplication::activeModalWidget())
        return;
    for (Held &held : m_held) {
        if (held.target == from)
            held.target = now;
    }
    if (m_focus == from)
        m_focus = now;
}

void ProgressWaiter::replay()
{
    // A key delivered here may start a call of its own: the keys after it wait for that
    // one, and this loop goes on once it has ended.
    if (m_replaying)
        return;
    m_replaying = true;
    while (!m_held.empty() && mayReplay()) {
        Held next = std::move(m_held.front());
        m_held.pop_front();
        if (next.action)
            next.action();
        else if (next.target) {
            QObject *target = next.target;
            deliver(target, next.event.get());
            followFocus(target);
        }
    }
    m_replaying = false;
    if (!m_held.empty())
        m_retry->start(); // a box is open: once it has closed
}

void ProgressWaiter::wait(ConnectionRequest &request)
{
    if (qApp && m_waits == 0 && m_held.empty()) {
        m_focus = QApplication::focusWidget();
        qApp->installEventFilter(this);
    }
    ++m_waits;
    // What is typed from now on is held, whatever is being delivered.
    m_passingOverride = false;
    QEvent *delivering = m_delivering;
    m_delivering = nullptr;
    ProgressWindow *outerWindow = m_window;
    struct Ended {
        ProgressWaiter &waiter;
        ProgressWindow *outerWindow;
        QEvent *delivering;
        ~Ended()
        {
            waiter.m_window = outerWindow;
            waiter.m_delivering = delivering;
            if (--waiter.m_waits == 0)
                waiter.m_retry->start(0);
        }
    } ended{*this, outerWindow, delivering};

    // Woken by a posted call: the loop below sleeps until some event comes.
    request.onDone([this] { QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection); });
    // Removed before the loop goes: no call of it can still be running after that.
    struct Unhook {
        ConnectionRequest &request;
        ~Unhook() { request.onDone(nullptr); }
    } unhook{request};

    OverrideCursor busy(Qt::WaitCursor);
    QTimer later;
    later.setSingleShot(true);
    later.start(ShowAfterMs);
    std::unique_ptr<ProgressWindow> window;
    std::unique_ptr<OverrideCursor> pointer;
    // Not an event loop of its own: once the application was asked to exit, Qt returns at
    // once from every new one, and the wait would block with nothing painted and no Cancel.
    while (!request.done()) {
        if (!window && !later.isActive()) {
            QWidget *owner = ownerWindow();
            window = std::make_unique<ProgressWindow>(request, owner);
            QObject::connect(window.get(), &ProgressWindow::cancelRequested, window.get(),
                             [this, &request, w = window.get()] {
                                 if (m_cancelAction) {
                                     m_cancelAction();
                                     return;
                                 }
                                 w->showCancelling();
                                 request.cancel();
                             });
            // Beside the main window, not in its place: the focus stays where it was. With
            // no window yet (at start) it is the one to answer keys.
            if (owner) {
                window->setAttribute(Qt::WA_ShowWithoutActivating);
                window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
            }
            pointer = std::make_unique<OverrideCursor>(Qt::ArrowCursor); // Cancel is there to be clicked
            window->show();
            window->raise();
            if (!owner)
                window->activateWindow();
            m_window = window.get();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (window)
        window->hide();
}
