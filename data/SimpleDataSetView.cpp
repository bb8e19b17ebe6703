// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The users dataset's sort and filter: which records show, and in which order.

#include "data/SimpleDataSetImpl.h"

#include "data/SortOrder.h"

void TSimpleDataSet::sortBy(int fieldIndex, SortDirection direction)
{
    checkNotBusy();
    checkActive();
    checkBrowseMode();
    m_impl->order.sortBy(fieldIndex, direction);
    installView(true);
}

int TSimpleDataSet::sortField() const
{
    return m_impl->order.sortField();
}

SortDirection TSimpleDataSet::sortDirection() const
{
    return m_impl->order.sortDirection();
}

void TSimpleDataSet::filterBy(const std::string &text)
{
    checkNotBusy();
    checkActive();
    checkBrowseMode();
    m_impl->order.filterBy(text);
    installView(true);
}

const std::string &TSimpleDataSet::filterText() const
{
    return m_impl->order.filterText();
}

std::size_t TSimpleDataSet::totalCount() const
{
    return active() ? m_impl->order.totalCount() : 0;
}

bool TSimpleDataSet::viewPending() const
{
    return m_impl->order.pending();
}

bool TSimpleDataSet::viewPartial() const
{
    return m_impl->order.partial();
}

void TSimpleDataSet::takeView()
{
    // Not in the middle of a server call: the records stay as they show until it ends.
    if (active() && !isBusy())
        installView(true);
}

void TSimpleDataSet::waitForView()
{
    m_impl->order.waitForResult();
    takeView();
}

bool TSimpleDataSet::installView(bool tellLinks)
{
    // In insert state the new record keeps its place before the same record.
    std::size_t *insertPos = m_state == DataSetState::Insert ? &m_impl->insertPos : nullptr;
    if (!m_impl->order.takeResult(m_impl->cur, insertPos))
        return false;
    ++m_rowsVersion;
    m_impl->bof = m_impl->eof = false;
    if (tellLinks)
        NOTIFY(dataSetChanged());
    return true;
}
