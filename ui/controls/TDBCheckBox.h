// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "ui/controls/FieldLink.h"

#include <QCheckBox>

/// A check box bound to one field. Checked and unchecked stand for the first entries of
/// ValueChecked and ValueUnchecked (";"-lists matched without regard to case); any other
/// value, null included, shows grayed. A click asks for edit state before it changes.
class TDBCheckBox : public QCheckBox, public FieldLink
{
    Q_OBJECT
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString ValueChecked MEMBER m_valueChecked)
    Q_PROPERTY(QString ValueUnchecked MEMBER m_valueUnchecked)
  public:
    explicit TDBCheckBox(QWidget *parent = nullptr);
    ~TDBCheckBox() override;

    bool isChanged() const { return m_changed; }

    /// The state setter: shows state without asking for edit state, without marking a
    /// change and without writing the field.
    void setState(Qt::CheckState state);
    Qt::CheckState state() const { return checkState(); }

    void reload() override;

    // TDataLink
    bool focusControl(const TField &field) override;

  protected:
    /// The whole control answers a click, not only the box and its caption.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    void writeField() override;

    QString m_valueChecked = QStringLiteral("True");
    QString m_valueUnchecked = QStringLiteral("False");
    bool m_changed = false;
};
