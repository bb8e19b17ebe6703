// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/TDBEdit.h"

#include "data/Field.h"
#include "data/SimpleDataSet.h"
#include "ui/Dialogs.h"
#include "ui/controls/Accessible.h"
#include "ui/controls/DataSetFocus.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QTimer>

namespace
{

// A line editor tied to one dataset field, with the proxy style that supplies its password
// character. Text flows from the field through reload and back through writeField, which acts only
// on text the user changed. The writable flag follows the dataset's state and is off while the
// dataset is busy. When a write fails as the focus leaves, the editor takes the focus back and
// keeps the text.
class PasswordCharStyle : public QProxyStyle
{
  public:
    explicit PasswordCharStyle(QChar c) : m_char(c) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return m_char.unicode();
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

  private:
    QChar m_char;
};

bool isEditing(const TSimpleDataSet *ds)
{
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

} // namespace

TDBEdit::TDBEdit(QWidget *parent) : TFieldLineEdit(parent)
{
    editRequest = [this] { return edit(); };
    refusesChanges = [this] { return dataSet() && dataSet()->isBusy(); };
    setWritable(false);
}

TDBEdit::~TDBEdit()
{
    // Detached while the object is whole: once only the FieldLink part is left, a notification
    // would find reload pure virtual.
    setDataSource(nullptr);
}

void TDBEdit::setPasswordChar(QChar c)
{
    auto *style = new PasswordCharStyle(c);
    // QWidget::setStyle takes no ownership, so the style is made a child of the editor and goes
    // with it.
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
}

void TDBEdit::reload()
{
    TField *f = field();
    if (!f) {
        loadText(QString());
        setWritable(false);
        return;
    }
    const std::string_view text = f->text();
    loadText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    setMaxChars(f->size());
    // State changes reach reload too, so this also switches the editor between read-only and
    // writable.
    setWritable(isEditing(dataSet()) && !dataSet()->isBusy());
}

void TDBEdit::writeField()
{
    TField *f = field();
    if (!f || !isChanged())
        return;
    // If this throws, the changed flag stays set and the text remains pending for the next write.
    f->setText(text().toStdString());
    setChanged(false);
}

bool TDBEdit::focusControl(const TField &f)
{
    if (&f != field() || !isVisible() || !isEnabled())
        return false;
    DataSetFocus byDataSet;
    setFocus(Qt::OtherFocusReason);
    return true;
}

void TDBEdit::busyChanged()
{
    // Read-only, not disabled, while the dataset waits for the server: the focus stays,
    // and a screen reader's text setting is refused. What it set meanwhile goes again.
    TSimpleDataSet *ds = dataSet();
    const bool busy = ds && ds->isBusy();
    Accessible::setBusy(this, busy);
    // After the wait an unchanged editor reloads, while text typed before it stays and only the
    // writable flag is restored.
    if (busy)
        setWritable(false);
    else if (!isChanged())
        reload();
    else
        setWritable(isEditing(ds));
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    // Restores the field's text only; the record's edit state is not cancelled.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && field()) {
        reload();
        selectAll();
        event->accept();
        return;
    }
    TFieldLineEdit::keyPressEvent(event);
}

void TDBEdit::focusInEvent(QFocusEvent *event)
{
    TFieldLineEdit::focusInEvent(event);
    const auto reason = event->reason();
    // Keyboard arrival selects the text; a mouse click keeps the caret where it was placed.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason)
        selectAll();
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    TFieldLineEdit::focusOutEvent(event);
    // Switching windows (an error box, another program) is not leaving the control.
    const auto reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (!guarded([this] { writeField(); })) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    }
}
