// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

// The dataset's state, shared by the files that make up TSimpleDataSet; not for its users.

#include "data/ChangeLog.h"
#include "data/DataSetLoader.h"
#include "data/DataSetSaver.h"
#include "data/DataSource.h"
#include "data/RecordCache.h"
#include "data/ServerCalls.h"
#include "data/ShownOrder.h"
#include "data/SimpleDataSet.h"

#include <algorithm>
#include <cstddef>
#include <vector>

struct TSimpleDataSet::Impl {
    explicit Impl(TSimpleDataSet &ds) : saver(ds) {}

    RecordArena arena;
    ShownOrder order{arena}; // as the records show: sorted, filtered or in server order
    ChangeLog log;
    RecordBuffer buffer;       // the edit buffer
    std::size_t cur = 0;       // position of the current record in order (browse, edit);
                               // in insert state the record that was current before
    std::size_t insertPos = 0; // display row of the new record in insert state
    bool bof = false;
    bool eof = false;
    std::vector<TDataSource *> sources;
    DataSetLoader loader;
    DataSetSaver saver;
    // Last: it goes first, so no work of its own outlives what the work uses.
    ServerCalls calls;

    bool empty() const { return order.size() == 0; }
};

template <typename F> void TSimpleDataSet::notify(F &&f)
{
    // A copy: a handler may attach or detach a data source.
    auto sources = m_impl->sources;
    for (TDataSource *source : sources)
        if (std::find(m_impl->sources.begin(), m_impl->sources.end(), source) !=
                m_impl->sources.end() &&
            source->enabled())
            source->forEachLink(f);
}

#define NOTIFY(call) notify([&](TDataLink &link) { link.call; })
