// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/FindBox.h"

#include "data/SimpleDataSet.h"
#include "ui/Dialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Records looked at between two looks at the event queue: a few milliseconds of work on
// two cores, so keys and painting never wait long.
constexpr std::size_t StepRecords = std::size_t{1} << 18;

} // namespace

FindBox::FindBox(TSimpleDataSet &dataSet, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool), m_dataSet(dataSet), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("FindBox"));
    setWindowTitle(tr("Find"));
    setAccessibleName(tr("Find"));

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setAccessibleName(tr("Find"));
    m_text->setPlaceholderText(tr("Name or number"));
    m_text->setClearButtonEnabled(true);
    m_text->installEventFilter(this);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("FindStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setMinimumWidth(220);

    m_only = new QCheckBox(tr("Only matching records"), this);
    m_only->setObjectName(QStringLiteral("FindOnlyMatching"));
    m_only->setAccessibleName(tr("Only matching records"));
    // A click leaves the focus in the text, where typing goes on; Tab reaches it, and
    // Enter and Esc do in it what they do in the text field.
    m_only->setFocusPolicy(Qt::TabFocus);
    m_only->installEventFilter(this);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("FindCount"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setAccessibleName(tr("Records shown"));
    m_count->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(m_text);
    layout->addWidget(m_only);
    layout->addWidget(m_count);
    layout->addWidget(m_status);

    connect(m_only, &QCheckBox::toggled, this, [this] { applyFilter(); });
    // In the main window a shortcut; in the box itself its fields' own key (a shortcut of
    // the box as well would make the key ambiguous while the box is active).
    if (mainWindow) {
        auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), mainWindow);
        connect(key, &QShortcut::activated, this, &FindBox::toggleFilter);
    }
    // A sort or filter of many rows comes from a worker: it is installed here, on the
    // window's thread, between two events.
    QPointer<FindBox> self(this);
    m_dataSet.viewReady = [self] {
        QMetaObject::invokeMethod(qApp, [self] { takeView(self); }, Qt::QueuedConnection);
    };
    // Records come and go (posts, deletes, a refresh): the count follows.
    m_countTimer = new QTimer(this);
    m_countTimer->setInterval(250);
    connect(m_countTimer, &QTimer::timeout, this, &FindBox::updateCount);

    m_stepper = new QTimer(this);
    m_stepper->setSingleShot(true);
    m_stepper->setInterval(0);
    connect(m_stepper, &QTimer::timeout, this, &FindBox::step);
    // Every change of the text is a new search from the current record; one still under
    // way for the older text is dropped.
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_lastText = text;
        if (m_only->isChecked())
            applyFilter();
        start(FindFoldScan::Direction::FromCurrent);
    });
}

// The dataset's viewReady stays: a worker may be calling it now, and it only names this
// box through a guarded pointer.
FindBox::~FindBox() = default;

void FindBox::takeView(QPointer<FindBox> self)
{
    if (!self)
        return;
    guarded([&] { self->m_dataSet.takeView(); });
    self->updateCount();
    // During a server call the new order waits for its end.
    if (self->m_dataSet.isBusy())
        QTimer::singleShot(100, self, [self] { takeView(self); });
}

void FindBox::toggleFilter()
{
    if (!m_only->isChecked() && !isVisible())
        open();
    m_only->toggle();
}

void FindBox::applyFilter()
{
    const QByteArray text = m_only->isChecked() ? m_text->text().toUtf8() : QByteArray();
    if (m_dataSet.active()) {
        // A refused implicit post keeps the records as they show; the box says so.
        if (!guarded([&] { m_dataSet.filterBy(text.toStdString()); })) {
            const QSignalBlocker quiet(m_only);
            m_only->setChecked(!m_dataSet.filterText().empty());
        }
    }
    m_count->setVisible(m_only->isChecked());
    if (m_only->isChecked())
        m_countTimer->start();
    else
        m_countTimer->stop();
    updateCount();
}

QString FindBox::countText() const
{
    if (!m_only->isChecked())
        return QString();
    const QLocale locale;
    // While the filter still looks through a large table, what shows is its first records.
    return (m_dataSet.viewPartial() ? tr("%1 or more of %2") : tr("%1 of %2"))
        .arg(locale.toString(static_cast<qulonglong>(m_dataSet.recordCount())),
             locale.toString(static_cast<qulonglong>(m_dataSet.totalCount())));
}

void FindBox::updateCount()
{
    const QString text = countText();
    if (text == m_count->text())
        return;
    m_count->setText(text);
    m_count->setAccessibleDescription(text);
    m_only->setAccessibleDescription(text);
    if (text.isEmpty() || !isVisible())
        return;
    // Read out by a screen reader as it changes, as the find's own words are.
    QAccessibleEvent changed(m_count, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

void FindBox::open()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && m_mainWindow && focus->window() == m_mainWindow)
        m_returnFocus = focus;
    if (!isVisible() && m_mainWindow) {
        // Beside the main window's top right corner, over nothing the user works in; on a
        // screen too narrow for that, inside its right edge.
        const QRect frame = m_mainWindow->frameGeometry();
        adjustSize();
        QPoint at(frame.right() + 8, frame.top());
        if (const QScreen *screen = m_mainWindow->screen()) {
            const QRect room = screen->availableGeometry();
            at.setX(std::max(room.left(), std::min(at.x(), room.right() - frameGeometry().width())));
            at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - frameGeometry().height())));
        }
        move(at);
    }
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    show();
    raise();
    activateWindow();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

void FindBox::findNext()
{
    start(FindFoldScan::Direction::Next);
}

void FindBox::findPrevious()
{
    start(FindFoldScan::Direction::Prior);
}

QString FindBox::status() const
{
    return m_status->text();
}

void FindBox::start(FindFoldScan::Direction direction)
{
    m_stepper->stop();
    m_scan.reset();
    if (m_lastText.isEmpty() || !m_dataSet.active()) {
        say(QString());
        return;
    }
    const QByteArray text = m_lastText.toUtf8();
    m_direction = direction;
    guarded([&] {
        m_scan = std::make_unique<FindFoldScan>(
            m_dataSet, std::string_view(text.data(), static_cast<std::size_t>(text.size())),
            direction);
    });
    step();
}

namespace
{
constexpr int BusyStepMs = 50;
} // namespace

void FindBox::step()
{
    if (!m_scan)
        return;
    // The dataset's call (or a question holding it) ends first: the find's move waits.
    if (m_dataSet.isBusy()) {
        m_stepper->start(BusyStepMs);
        return;
    }
    bool done = false;
    if (!guarded([&] { done = m_scan->step(StepRecords); })) {
        m_scan.reset();
        return;
    }
    if (done)
        finish();
    else
        m_stepper->start(0);
}

void FindBox::finish()
{
    const std::unique_ptr<FindFoldScan> scan = std::move(m_scan);
    if (scan->empty()) {
        say(QString());
        return;
    }
    if (!scan->found()) {
        say(tr("No match"));
        return;
    }
    // The same move as the navigator's: the record being edited is posted on leaving it,
    // and a refused post keeps the user where they are, with the error shown.
    const std::size_t row = m_dataSet.displayRowOf(*scan->found());
    if (!guarded([&] { m_dataSet.moveToRow(row); })) {
        say(QString());
        return;
    }
    if (!scan->wrapped())
        say(QString());
    else if (m_direction == FindFoldScan::Direction::Prior)
        say(tr("Continued from the bottom"));
    else
        say(tr("Continued from the top"));
}

void FindBox::say(const QString &text)
{
    m_status->setText(text);
    m_text->setAccessibleDescription(text);
    if (text.isEmpty())
        return;
    // F3 with the box closed: the words still need a place to be seen.
    if (!isVisible()) {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
    }
    // Read out at once by a screen reader, wherever the focus is.
    QAccessibleEvent alert(m_status, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

bool FindBox::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_text || watched == m_only) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3:
            shift ? findPrevious() : findNext();
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        case Qt::Key_F:
            if ((key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) ==
                (Qt::ControlModifier | Qt::ShiftModifier)) {
                toggleFilter();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBox::closeEvent(QCloseEvent *event)
{
    m_stepper->stop();
    m_scan.reset();
    QWidget::closeEvent(event);
    giveFocusBack();
}

void FindBox::giveFocusBack()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->activateWindow();
    if (m_returnFocus && m_returnFocus->isVisible())
        m_returnFocus->setFocus(Qt::ActiveWindowFocusReason);
}
