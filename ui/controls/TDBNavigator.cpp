// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/TDBNavigator.h"

#include "data/SimpleDataSet.h"
#include "ui/Dialogs.h"
#include "ui/Messages.h"
#include "ui/controls/Accessible.h"
#include "ui/controls/Glyphs.h"

#include <QShortcut>
#include <QToolButton>

namespace
{

struct ButtonInfo {
    const char *objectName;
    const char *hint;
    QKeySequence key;
};

// The keys work from every control of the window. None is a key the editors or the grid
// already use (Ctrl+Delete deletes a word in an editor, Esc and F2 belong to the grid,
// Ctrl+F, F3 and Esc to the find box): where one of them moves or deletes records, the
// navigator's key adds Alt or Shift to it.
const ButtonInfo kButtons[TDBNavigator::ButtonCount] = {
    {"First", QT_TRANSLATE_NOOP("TDBNavigator", "First record"), QKeySequence(Qt::ALT | Qt::Key_Home)},
    {"Prior", QT_TRANSLATE_NOOP("TDBNavigator", "Prior record"), QKeySequence(Qt::ALT | Qt::Key_Up)},
    {"Next", QT_TRANSLATE_NOOP("TDBNavigator", "Next record"), QKeySequence(Qt::ALT | Qt::Key_Down)},
    {"Last", QT_TRANSLATE_NOOP("TDBNavigator", "Last record"), QKeySequence(Qt::ALT | Qt::Key_End)},
    {"Insert", QT_TRANSLATE_NOOP("TDBNavigator", "Insert record"), QKeySequence(Qt::CTRL | Qt::Key_N)},
    {"Delete", QT_TRANSLATE_NOOP("TDBNavigator", "Delete record"),
     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)},
    {"Edit", QT_TRANSLATE_NOOP("TDBNavigator", "Edit record"), QKeySequence(Qt::CTRL | Qt::Key_E)},
    {"Post", QT_TRANSLATE_NOOP("TDBNavigator", "Post edit"), QKeySequence(Qt::CTRL | Qt::Key_S)},
    {"Cancel", QT_TRANSLATE_NOOP("TDBNavigator", "Cancel edit"), QKeySequence(Qt::SHIFT | Qt::Key_Escape)},
    {"Refresh", QT_TRANSLATE_NOOP("TDBNavigator", "Refresh data"), QKeySequence(Qt::Key_F5)},
};

/// A class of its own, so that a screen reader gets our interface for it rather than Qt's
/// tool button, which knows nothing of busy.
class NavigatorButton : public QToolButton
{
    Q_OBJECT
  public:
    using QToolButton::QToolButton;
};

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new NavigatorButton(this);
        // Before anything a screen reader could hear: its interface is made then.
        Accessible::markBusyAwareButton(b);
        b->setObjectName(QString::fromLatin1(kButtons[i].objectName));
        // The hint names the button for a screen reader, and the description its key; the
        // hint is never shown as a tooltip.
        b->setAccessibleName(tr(kButtons[i].hint));
        b->setAccessibleDescription(kButtons[i].key.toString(QKeySequence::NativeText));
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(Glyphs::navigator(static_cast<Glyphs::Navigator>(i), b));
        b->setIconSize(QSize(16, 16));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setEnabled(false);
        const auto which = static_cast<Button>(i);
        if (which == Prior || which == Next)
            b->setAutoRepeat(true);
        connect(b, &QToolButton::clicked, this, [this, which] { btnClick(which); });
        m_buttons[static_cast<std::size_t>(i)] = b;
        // A key acts as its button does, and only while the button could be clicked.
        auto *shortcut = new QShortcut(kButtons[i].key, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(which == Prior || which == Next);
        connect(shortcut, &QShortcut::activated, this, [this, which] {
            if (button(which)->isEnabled())
                btnClick(which);
        });
    }
    layoutButtons();
}

QKeySequence TDBNavigator::key(Button which)
{
    return kButtons[static_cast<std::size_t>(which)].key;
}

TDBNavigator::~TDBNavigator()
{
    setDataSource(nullptr);
}

void TDBNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void TDBNavigator::layoutButtons()
{
    // Equal shares of the width; what does not divide goes to the last button.
    const int each = width() / ButtonCount;
    for (int i = 0; i < ButtonCount; ++i) {
        const int w = i == ButtonCount - 1 ? width() - each * (ButtonCount - 1) : each;
        m_buttons[static_cast<std::size_t>(i)]->setGeometry(i * each, 0, w, height());
    }
}

void TDBNavigator::updateButtons()
{
    TSimpleDataSet *ds = dataSet();
    const bool open = ds && ds->active();
    const bool canModify = open && ds->canModify();
    const bool editing =
        open && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
    const bool atFirst = open && ds->bof();
    const bool atEnd = open && ds->eof();
    const std::array<bool, ButtonCount> enabled = {
        open && !atFirst,                                 // First
        open && !atFirst,                                 // Prior
        open && !atEnd,                                   // Next
        open && !atEnd,                                   // Last
        canModify,                                        // Insert
        canModify && !ds->isEmpty(),                      // Delete
        canModify && ds->state() == DataSetState::Browse, // Edit
        canModify && editing,                             // Post
        canModify && editing,                             // Cancel
        canModify,                                        // Refresh
    };
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[static_cast<std::size_t>(i)]->setEnabled(enabled[static_cast<std::size_t>(i)]);
}

void TDBNavigator::busyChanged()
{
    // Busy, not disabled: the buttons keep their look and a screen reader hears why a
    // press does nothing.
    TSimpleDataSet *ds = dataSet();
    const bool busy = ds && ds->isBusy();
    for (QToolButton *b : m_buttons)
        Accessible::setBusy(b, busy);
}

void TDBNavigator::btnClick(Button which)
{
    TSimpleDataSet *ds = dataSet();
    // During a call a press (a screen reader's, the auto-repeat's) is refused whole.
    if (!ds || !ds->active() || ds->isBusy())
        return;
    guarded([&] {
        switch (which) {
        case First:
            ds->first();
            break;
        case Prior:
            ds->prior();
            break;
        case Next:
            ds->next();
            break;
        case Last:
            ds->last();
            break;
        case Insert:
            ds->insert();
            break;
        case Delete:
            if (confirmHeld(*ds, Messages::wording(ErrorKind::DeleteRecordQuestion)))
                ds->deleteRecord();
            break;
        case Edit:
            ds->edit();
            break;
        case Post:
            ds->post();
            break;
        case Cancel:
            ds->cancel();
            break;
        case Refresh:
            ds->refresh();
            break;
        }
    });
    // A failed action may leave the marks changed without a notification.
    updateButtons();
}

#include "TDBNavigator.moc"
