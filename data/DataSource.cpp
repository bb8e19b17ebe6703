// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/DataSource.h"

#include "data/SimpleDataSet.h"

#include <algorithm>

// Keeps links, a source and its dataset registered with one another through raw pointers that own
// nothing. setDataSource and setDataSet leave the old partner before joining the new one, and both
// destructors unhook themselves, so a link and its source may be destroyed in either order.
TDataLink::~TDataLink()
{
    setDataSource(nullptr);
}

void TDataLink::setDataSource(TDataSource *source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->detach(this);
    m_source = source;
    if (m_source)
        m_source->attach(this);
}

TSimpleDataSet *TDataLink::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

bool TDataLink::active() const
{
    TSimpleDataSet *ds = dataSet();
    return ds && ds->active();
}

bool TDataLink::edit()
{
    TSimpleDataSet *ds = dataSet();
    if (!ds || !ds->active())
        return false;
    // With AutoEdit off or the source disabled, browse state stays and the result is false; a
    // dataset already in edit or insert state still gives true.
    if (ds->state() == DataSetState::Browse && m_source->autoEdit() && m_source->enabled())
        ds->edit();
    return ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert;
}

TDataSource::TDataSource(TSimpleDataSet *dataSet)
{
    setDataSet(dataSet);
}

TDataSource::~TDataSource()
{
    // Cleared directly, since setDataSource(nullptr) would call detach and erase from m_links
    // during this loop.
    for (TDataLink *link : m_links)
        link->m_source = nullptr;
    m_links.clear();
    if (m_dataSet)
        m_dataSet->detachSource(this);
}

void TDataSource::setDataSet(TSimpleDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->detachSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->attachSource(this);
    // Runs after the pointer is switched, so handlers calling dataSet() already see the new
    // dataset, or nullptr.
    forEachLink([](TDataLink &link) {
        link.activeChanged();
        link.dataSetChanged();
    });
}

void TDataSource::attach(TDataLink *link)
{
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void TDataSource::detach(TDataLink *link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}
