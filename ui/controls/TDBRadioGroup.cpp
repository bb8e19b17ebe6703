// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/TDBRadioGroup.h"

#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "ui/Dialogs.h"
#include "ui/controls/Accessible.h"
#include "ui/controls/DataSetFocus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>

#include <algorithm>

namespace
{

// A radio button that leaves the decision to change to its group. A class of its own, so
// that its accessible interface is looked up before the one of QRadioButton.
class GroupRadioButton : public QRadioButton
{
    Q_OBJECT
  public:
    GroupRadioButton(const QString &text, int index, TDBRadioGroup *group)
        : QRadioButton(text, group), m_index(index), m_group(group)
    {
        // With auto-exclusion on, Qt refuses to uncheck the checked button of a set, so select(-1)
        // could not leave the group empty.
        setAutoExclusive(false);
        Accessible::markRadioButton(this);
    }

  protected:
    // Qt calls this on a click instead of toggling, so the check mark changes only when the group
    // runs select().
    void nextCheckState() override { m_group->clickButton(m_index); }

  private:
    int m_index;
    TDBRadioGroup *m_group;
};

} // namespace

TDBRadioGroup::TDBRadioGroup(QWidget *parent) : QGroupBox(parent), m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(8, 2, 8, 2);
    m_layout->setSpacing(0);
    setFocusPolicy(Qt::NoFocus);
}

TDBRadioGroup::~TDBRadioGroup()
{
    // Done in the destructor body, while the members and buttons still exist, so any reload() it
    // sets off still finds them.
    setDataSource(nullptr);
}

void TDBRadioGroup::setItems(const QStringList &items)
{
    m_items = items;
    rebuild();
}

void TDBRadioGroup::setValues(const QStringList &values)
{
    m_values = values;
    reload();
}

void TDBRadioGroup::setColumns(int columns)
{
    // At least one column, because rebuild() divides by this number.
    m_columns = qMax(1, columns);
    rebuild();
}

void TDBRadioGroup::rebuild()
{
    for (QRadioButton *b : m_buttons)
        delete b;
    m_buttons.clear();
    // Items fill the columns top to bottom, left to right.
    const int count = static_cast<int>(m_items.size());
    // Rounded up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, so item 4 lands in row 1, column
    // 1.
    const int rows = (count + m_columns - 1) / m_columns;
    for (int i = 0; i < count; ++i) {
        auto *button = new GroupRadioButton(m_items.at(i), i, this);
        button->installEventFilter(this);
        m_layout->addWidget(button, rows ? i % rows : 0, rows ? i / rows : 0);
        m_buttons.push_back(button);
    }
    for (int c = 0; c < m_columns; ++c)
        m_layout->setColumnStretch(c, 1);
    // The new buttons start unchecked and m_itemIndex may be out of date, so the selection is
    // worked out again from the field.
    reload();
}

QString TDBRadioGroup::valueOf(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    // A missing or empty value falls back to the caption: items A, B, C with values "1", "" stand
    // for "1", "B", "C".
    if (index < m_values.size() && !m_values.at(index).isEmpty())
        return m_values.at(index);
    return m_items.at(index);
}

QString TDBRadioGroup::value() const
{
    return valueOf(m_itemIndex);
}

void TDBRadioGroup::select(int index)
{
    // Shows the selection without touching m_changed or the field, so both reload() and
    // clickButton() can use it; -1 unchecks every button.
    m_itemIndex = index;
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i) {
        QRadioButton *b = m_buttons[static_cast<std::size_t>(i)];
        b->setChecked(i == index);
        // Only the selected button is a Tab stop; with none selected Tab passes over.
        b->setFocusPolicy(i == index ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void TDBRadioGroup::reload()
{
    // Whatever the field holds now replaces a choice not yet written.
    m_changed = false;
    TField *f = field();
    int index = -1;
    if (f && !f->isNull()) {
        const std::string_view sv = f->text();
        const QString text = QString::fromUtf8(sv.data(), static_cast<qsizetype>(sv.size()));
        // With duplicate values the first match wins.
        for (int i = 0; i < m_items.size(); ++i)
            if (valueOf(i) == text) {
                index = i;
                break;
            }
    }
    select(index);
}

void TDBRadioGroup::clickButton(int index)
{
    bool accepted = false;
    // accepted stays false when there is no field, when edit() declines, or when the call fails
    // inside the guard.
    guarded([&] { accepted = field() && edit(); });
    if (!accepted) {
        select(m_itemIndex); // the button's own look goes back
        return;
    }
    // Selected only after edit(), so a reload() during the change of state cannot undo the new
    // choice.
    select(index);
    m_changed = true;
}

void TDBRadioGroup::writeField()
{
    TField *f = field();
    if (!f || !m_changed)
        return;
    f->setText(value().toStdString());
    // Cleared only after setText() returns; if that throws, the choice stays pending.
    m_changed = false;
}

void TDBRadioGroup::focusGroup()
{
    if (m_buttons.empty())
        return;
    m_buttons[m_itemIndex >= 0 ? static_cast<std::size_t>(m_itemIndex) : 0]->setFocus(
        Qt::OtherFocusReason);
}

bool TDBRadioGroup::focusControl(const TField &f)
{
    // Compares addresses, so the group answers only for the very field object it is bound to.
    if (&f != field() || !isVisible() || !isEnabled() || m_buttons.empty())
        return false;
    // Has to be a named local: it must stay alive while focusGroup() moves the focus.
    DataSetFocus byDataSet;
    focusGroup();
    return true;
}

bool TDBRadioGroup::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QRadioButton *>(watched);
    if (!button)
        return QGroupBox::eventFilter(watched, event);
    const int index =
        static_cast<int>(std::find(m_buttons.begin(), m_buttons.end(), button) - m_buttons.begin());
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Keypad arrows count as plain arrows; with Shift, Ctrl or another modifier the key passes
        // through the filter untouched.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        const int count = static_cast<int>(m_buttons.size());
        switch (key->key()) {
        case Qt::Key_Escape:
            if (field())
                reload();
            return true;
        // Backspace only asks for edit state; the selection stays as it is.
        case Qt::Key_Backspace:
            guarded([this] {
                if (field())
                    edit();
            });
            return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down: {
            // Arrows move to the neighbouring button and choose it, as a click would.
            const bool back = key->key() == Qt::Key_Left || key->key() == Qt::Key_Up;
            // Wraps at both ends: with 3 buttons, back from 0 gives (0 + 2) % 3 = 2, and forward
            // from 2 gives 0.
            const int next = (index + (back ? count - 1 : 1)) % count;
            m_buttons[static_cast<std::size_t>(next)]->setFocus(Qt::OtherFocusReason);
            clickButton(next);
            return true;
        }
        default:
            return false;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        auto *focus = static_cast<QFocusEvent *>(event);
        // The focus has only gone to another window or a popup, so the choice is not written yet.
        if (focus->reason() == Qt::ActiveWindowFocusReason ||
            focus->reason() == Qt::PopupFocusReason)
            return false;
        // Qt updates focusWidget() before it sends FocusOut, so this is already the new holder.
        QWidget *now = QApplication::focusWidget();
        if (now && isAncestorOf(now))
            return false; // moving between our own buttons
        // A failed write brings the focus back to the group with m_changed still set, so leaving
        // again retries it.
        if (!guarded([this] { writeField(); }))
            focusGroup();
    }
    return false;
}

#include "TDBRadioGroup.moc"
