// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "ui/controls/FieldLink.h"

#include "data/SimpleDataSet.h"
#include "ui/Dialogs.h"

void FieldLink::setDataField(const QString &name)
{
    m_dataField = name;
    reload();
}

TField *FieldLink::field() const
{
    TSimpleDataSet *ds = dataSet();
    if (!ds || !ds->active() || m_dataField.isEmpty())
        return nullptr;
    return ds->findField(m_dataField.toStdString());
}

void FieldLink::recordChanged(const TField *changed)
{
    if (!changed || changed == field())
        reload();
}

void FieldLink::updateData()
{
    // A notification handler; nothing may leave here.
    guarded([this] { writeField(); });
}
