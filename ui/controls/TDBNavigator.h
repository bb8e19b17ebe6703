// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/DataSource.h"

#include <QKeySequence>
#include <QWidget>

#include <array>

class QToolButton;

/// The record navigator: ten buttons that move through the dataset and act on whole
/// records. It never takes the keyboard focus, so a click leaves the focus where it was;
/// each button has a key that works from every control of the window instead.
class TDBNavigator : public QWidget, public TDataLink
{
    Q_OBJECT
  public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int ButtonCount = 10;

    explicit TDBNavigator(QWidget *parent = nullptr);
    ~TDBNavigator() override;

    /// The key that acts as the button, from anywhere in the window.
    static QKeySequence key(Button which);
    QToolButton *button(Button which) const { return m_buttons[static_cast<std::size_t>(which)]; }
    /// Runs a button's action as a click does (Delete asks first); errors go to the error box.
    void btnClick(Button which);

    // TDataLink
    void activeChanged() override { updateButtons(); }
    void dataSetChanged() override { updateButtons(); }
    void recordChanged(const TField *) override { updateButtons(); }
    void stateChanged() override { updateButtons(); }
    void scrolled(std::size_t) override { updateButtons(); }
    void rowInserted(std::size_t) override { updateButtons(); }
    void rowRemoved(std::size_t) override { updateButtons(); }
    void busyChanged() override;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void updateButtons();
    void layoutButtons();

    std::array<QToolButton *, ButtonCount> m_buttons{};
};
