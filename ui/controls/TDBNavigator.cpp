#include "ui/controls/TDBNavigator.h"

#include "data/SimpleDataSet.h"
#include "ui/Dialogs.h"
#include "ui/controls/Glyphs.h"

#include <QToolButton>

namespace
{

struct ButtonInfo {
    const char *objectName;
    const char *hint;
};

constexpr ButtonInfo kButtons[TDBNavigator::ButtonCount] = {
    {"First", "First record"},   {"Prior", "Prior record"},   {"Next", "Next record"},
    {"Last", "Last record"},     {"Insert", "Insert record"}, {"Delete", "Delete record"},
    {"Edit", "Edit record"},     {"Post", "Post edit"},       {"Cancel", "Cancel edit"},
    {"Refresh", "Refresh data"},
};

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kButtons[i].objectName));
        // The hint names the button for a screen reader; it is never shown as a tooltip.
        b->setAccessibleName(QString::fromUtf8(kButtons[i].hint));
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
    }
    layoutButtons();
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

void TDBNavigator::btnClick(Button which)
{
    TSimpleDataSet *ds = dataSet();
    if (!ds || !ds->active())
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
            if (Dialogs::current().confirm("Delete record?"))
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
