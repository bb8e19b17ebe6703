// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "ui/controls/FieldLink.h"
#include "ui/controls/TFieldLineEdit.h"

/// A single-line editor bound to one field: shows its text, asks for edit state before the
/// user changes it and writes it back when it loses the focus or the dataset posts.
class TDBEdit : public TFieldLineEdit, public FieldLink
{
    Q_OBJECT
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    // The input method's name is kept and can be read, but selects nothing: a UTF-8
    // desktop chooses input methods itself.
    Q_PROPERTY(QString ImeName MEMBER m_imeName)
  public:
    explicit TDBEdit(QWidget *parent = nullptr);
    ~TDBEdit() override;

    /// Shows "*" for each character.
    void setPasswordChar(QChar c);

    void reload() override;

    // TDataLink
    bool focusControl(const TField &field) override;
    void busyChanged() override;

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    void writeField() override;

    QString m_imeName;
};
