// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "ui/controls/FieldLink.h"

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QGridLayout;
class QRadioButton;

/// A framed group of radio buttons bound to one field. The field's text selects the button
/// whose value (or caption) equals it exactly; any other text selects none. A click asks
/// for edit state first; only the selected button is a Tab stop.
class TDBRadioGroup : public QGroupBox, public FieldLink
{
    Q_OBJECT
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(int Columns READ columns WRITE setColumns)
  public:
    explicit TDBRadioGroup(QWidget *parent = nullptr);
    ~TDBRadioGroup() override;

    void setItems(const QStringList &items);
    void setValues(const QStringList &values);
    int columns() const { return m_columns; }
    void setColumns(int columns);

    const std::vector<QRadioButton *> &buttons() const { return m_buttons; }
    /// -1 when no button is selected.
    int itemIndex() const { return m_itemIndex; }
    /// The value the group would write ("" when none is selected).
    QString value() const;
    bool isChanged() const { return m_changed; }

    void reload() override;
    /// A click on button index, by mouse or keyboard.
    void clickButton(int index);

    // TDataLink
    bool focusControl(const TField &field) override;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QString valueOf(int index) const;
    void select(int index);
    void rebuild();
    void writeField() override;
    void focusGroup();

    QStringList m_items;
    QStringList m_values;
    int m_columns = 1;
    int m_itemIndex = -1;
    bool m_changed = false;
    std::vector<QRadioButton *> m_buttons;
    QGridLayout *m_layout;
};
