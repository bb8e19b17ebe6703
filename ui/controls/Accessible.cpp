// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/Accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace Accessible
{

namespace
{

// Supplies accessible interfaces for widgets that carry certain dynamic properties. The mark
// functions register one factory with Qt and set a property on the widget; when Qt asks for that
// widget's interface, the factory reads the properties and picks the class. Busy state is a
// further property, written by setBusy and read at each query, so no second copy can go stale. Qt
// keeps an interface once it is built, so a widget has to be marked before something first asks
// for its interface.
const char *const kRadio = "quenmarrowAccessibleRadio";
const char *const kShownOnly = "quenmarrowAccessibleShownOnly";
const char *const kBusyButton = "quenmarrowAccessibleBusyButton";
const char *const kBusy = "quenmarrowBusy";

// A widget on which the property was never set yields an invalid QVariant, which toBool turns into
// false.
bool isBusy(const QWidget *widget)
{
    return widget->property(kBusy).toBool();
}

/// The caption as read: "&&" is a literal "&", a single "&" marks the mnemonic.
QString withoutMnemonic(const QString &caption)
{
    QString s;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // For "&Save" the "&" is skipped and "S" appended; for "A&&B" the first "&" moves i to the
        // second, which is kept, giving "A&B". A lone "&" at the end moves i to the size, and the
        // break keeps at(i) in range.
        if (caption.at(i) == QLatin1Char('&') && ++i == caption.size())
            break;
        s += caption.at(i);
    }
    return s;
}

/// A button named by its caption, not by the group's title as a plain widget would be.
class CaptionedButton : public QAccessibleWidget
{
  public:
    CaptionedButton(QAbstractButton *button, QAccessible::Role role)
        : QAccessibleWidget(button, role)
    {
    }

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the button wins over its caption; the other kinds of text take
        // the inherited path.
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return withoutMnemonic(button()->text());
        return QAccessibleWidget::text(t);
    }
};

class RadioButton : public CaptionedButton
{
  public:
    explicit RadioButton(QAbstractButton *button)
        : CaptionedButton(button, QAccessible::RadioButton)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // Unlike checkable, which is set without asking the button, this is read afresh on each
        // query.
        s.checked = button()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled())
            names << toggleAction() << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        // The button may have been disabled since the client read the action names, so it is
        // tested again here.
        if (!button()->isEnabled())
            return;
        if (action == toggleAction() || action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

/// A push or tool button whose press is refused while it is busy.
class BusyAwareButton : public CaptionedButton
{
  public:
    explicit BusyAwareButton(QAbstractButton *button)
        : CaptionedButton(button, QAccessible::Button)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        s.busy = isBusy(button());
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // While busy the press disappears from the list; a client that kept an older list is still
        // stopped in doAction.
        if (button()->isEnabled() && !isBusy(button()))
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Refused, not queued: the press would act on a record the call is changing.
        if (button()->isEnabled() && !isBusy(button()))
            button()->click();
    }
};

/// Lists only the children that are not explicitly hidden.
class ShownChildren : public QAccessibleWidget
{
  public:
    using QAccessibleWidget::QAccessibleWidget;

    // The count, child and indexOfChild share shown(), so their indexes agree. The list is rebuilt
    // on each call, so hiding a child in between shifts the later indexes.
    int childCount() const override { return static_cast<int>(shown().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> list = shown();
        return index >= 0 && index < list.size()
                   ? QAccessible::queryAccessibleInterface(list[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? static_cast<int>(shown().indexOf(qobject_cast<QWidget *>(child->object())))
                     : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = isBusy(widget());
        return s;
    }

  private:
    QList<QWidget *> shown() const
    {
        QList<QWidget *> list;
        for (QObject *o : widget()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            // isHidden tells the child's own state, so children stay listed when only an ancestor
            // has been hidden, where isVisible would drop them.
            if (w && !w->isWindow() && !w->isHidden())
                list << w;
        }
        return list;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    // The tests run in order, so a widget marked both as radio and as busy-aware becomes a radio
    // button. A null result leaves the object to Qt's other factories.
    if (object->property(kRadio).toBool())
        if (auto *button = qobject_cast<QAbstractButton *>(object))
            return new RadioButton(button);
    if (object->property(kBusyButton).toBool())
        if (auto *button = qobject_cast<QAbstractButton *>(object))
            return new BusyAwareButton(button);
    if (object->property(kShownOnly).toBool())
        return new ShownChildren(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void install()
{
    // The static is initialised once, so the factory is registered a single time however many
    // widgets are marked.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void markRadioButton(QWidget *button)
{
    install();
    button->setProperty(kRadio, true);
}

void markBusyAwareButton(QWidget *button)
{
    install();
    button->setProperty(kBusyButton, true);
}

void setBusy(QWidget *widget, bool busy)
{
    if (isBusy(widget) == busy)
        return;
    widget->setProperty(kBusy, busy);
    if (!QAccessible::isActive())
        return;
    // The event names which flags changed, not their new values: busy is true here also when the
    // state is being cleared. The listener then reads the value from the interface, so the
    // property has to be set first.
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void listShownChildrenOnly(QWidget *container)
{
    install();
    container->setProperty(kShownOnly, true);
}

} // namespace Accessible
