// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/TDBCheckBox.h"

#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "ui/Dialogs.h"
#include "ui/controls/DataSetFocus.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace
{

// Shows a field's text as one of three check states and writes a click back as text. reload()
// reads the field and forgets an unwritten click; nextCheckState() obtains edit state, flips the
// box and sets m_changed; writeField() stores the new value, when the focus leaves or the dataset
// collects pending data, if that flag is set.
bool matchesList(const QString &text, const QString &list)
{
    // Entries are compared whole and untrimmed: "Yes; On" matches " On" with its space, but not
    // "On".
    for (const QString &entry : list.split(QLatin1Char(';')))
        if (text.compare(entry, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The form that gets written: with the list "Y;1" a field that held "1" comes back as "Y" after
// two clicks.
QString firstOf(const QString &list)
{
    return list.section(QLatin1Char(';'), 0, 0);
}

} // namespace

TDBCheckBox::TDBCheckBox(QWidget *parent) : QCheckBox(parent)
{
    setTristate(true);
    setCheckState(Qt::PartiallyChecked);
}

TDBCheckBox::~TDBCheckBox()
{
    // Unlinks while the control is still whole, before its members and bases are destroyed.
    setDataSource(nullptr);
}

void TDBCheckBox::setState(Qt::CheckState state)
{
    if (state != checkState())
        setCheckState(state);
}

void TDBCheckBox::reload()
{
    m_changed = false;
    TField *f = field();
    if (!f || f->isNull()) {
        setState(Qt::PartiallyChecked);
        return;
    }
    const std::string_view sv = f->text();
    const QString text = QString::fromUtf8(sv.data(), static_cast<qsizetype>(sv.size()));
    if (matchesList(text, m_valueChecked))
        setState(Qt::Checked);
    else if (matchesList(text, m_valueUnchecked))
        setState(Qt::Unchecked);
    else
        setState(Qt::PartiallyChecked);
}

void TDBCheckBox::nextCheckState()
{
    // Stays false when there is no field, when edit() refuses and when it throws; the box then
    // keeps its state.
    bool accepted = false;
    guarded([&] { accepted = field() && edit(); });
    if (!accepted)
        return;
    // A click never reaches grayed; from grayed it goes to checked.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // Set after edit(), because the state notification that edit() can cause runs reload(), which
    // clears the flag.
    m_changed = true;
}

void TDBCheckBox::writeField()
{
    TField *f = field();
    // Without this test a grayed value that is in neither list would be replaced by null on merely
    // leaving the control.
    if (!f || !m_changed)
        return;
    switch (checkState()) {
    case Qt::Checked:
        f->setText(firstOf(m_valueChecked).toStdString());
        break;
    case Qt::Unchecked:
        f->setText(firstOf(m_valueUnchecked).toStdString());
        break;
    case Qt::PartiallyChecked:
        f->clear();
        break;
    }
    // Not reached when the write throws, so the click stays pending for another try.
    m_changed = false;
}

bool TDBCheckBox::focusControl(const TField &f)
{
    if (&f != field() || !isVisible() || !isEnabled())
        return false;
    DataSetFocus byDataSet;
    setFocus(Qt::OtherFocusReason);
    return true;
}

void TDBCheckBox::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier && field()) {
        if (event->key() == Qt::Key_Escape) {
            // Drops the unwritten click but leaves the dataset in its present state.
            reload();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Backspace) {
            guarded([this] { edit(); });
            event->accept();
            return;
        }
    }
    QCheckBox::keyPressEvent(event);
}

void TDBCheckBox::focusOutEvent(QFocusEvent *event)
{
    QCheckBox::focusOutEvent(event);
    const auto reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    // A failed write brings the focus back to the box.
    if (!guarded([this] { writeField(); }))
        setFocus(Qt::OtherFocusReason);
}
