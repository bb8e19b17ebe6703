// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/DataSource.h"

#include <QString>

/// The link of a control that shows one field (DataField) of its data source's dataset:
/// finds the field and answers every notification by reading it again.
class FieldLink : public TDataLink
{
  public:
    QString dataField() const { return m_dataField; }
    void setDataField(const QString &name);
    /// The bound field; nullptr while the dataset is closed or has no such field.
    TField *field() const;

    /// Shows the field's value again, discarding what the user changed.
    virtual void reload() = 0;

    // TDataLink
    void activeChanged() override { reload(); }
    void dataSetChanged() override { reload(); }
    void recordChanged(const TField *field) override;
    void stateChanged() override { reload(); }
    void scrolled(std::size_t) override { reload(); }
    void rowInserted(std::size_t) override { reload(); }
    void rowRemoved(std::size_t) override { reload(); }
    void updateData() override;

  protected:
    /// Writes the shown value to the field if the user changed it; may throw what the
    /// field's write throws.
    virtual void writeField() = 0;

  private:
    QString m_dataField;
};
