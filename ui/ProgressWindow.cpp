// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QEventLoop>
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
    // Over everything of the program: nothing else takes input while the call runs.
    setWindowModality(Qt::ApplicationModal);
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
    m_cancel->setFocus();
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

void ProgressWaiter::wait(ConnectionRequest &request)
{
    QEventLoop loop;
    request.onDone([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    // Removed before the loop goes: no call of it can still be running after that.
    struct Unhook {
        ConnectionRequest &request;
        ~Unhook() { request.onDone(nullptr); }
    } unhook{request};

    OverrideCursor busy(Qt::WaitCursor);
    constexpr int ShowWindow = 1;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &loop, [&loop] { loop.exit(ShowWindow); });
    later.start(ShowAfterMs);
    // Input waits in the queue: the call ends (or fails) before the next key reaches the
    // data, as if it had run on this thread.
    if (loop.exec(QEventLoop::ExcludeUserInputEvents) != ShowWindow || request.done())
        return;

    ProgressWindow window(request, ownerWindow());
    QObject::connect(&window, &ProgressWindow::cancelRequested, &window, [&] {
        if (m_cancelAction) {
            m_cancelAction();
            return;
        }
        window.showCancelling();
        request.cancel();
    });
    OverrideCursor pointer(Qt::ArrowCursor); // Cancel is there to be clicked
    window.show();
    window.raise();
    window.activateWindow();
    if (!request.done())
        loop.exec();
    window.hide();
}
