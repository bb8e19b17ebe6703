// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/BusyIndicator.h"

#include <mutex>
#include <thread>

namespace
{
// Under a lock: the connection thread opens sessions (and asks here) while the
// application is still installing its indicator at start.
std::mutex g_lock;
BusyIndicator *g_indicator = nullptr;
std::thread::id g_owner;

/// The indicator, when the calling thread is the one that installed it.
BusyIndicator *indicatorOfThisThread()
{
    std::lock_guard lock(g_lock);
    return g_owner == std::this_thread::get_id() ? g_indicator : nullptr;
}
} // namespace

void BusyIndicator::install(BusyIndicator *indicator)
{
    std::lock_guard lock(g_lock);
    g_indicator = indicator;
    g_owner = std::this_thread::get_id();
}

BusyIndicator *BusyIndicator::installed()
{
    std::lock_guard lock(g_lock);
    return g_indicator;
}

// The indicator is the window's: work on the connection thread leaves it alone (the
// thread that waits for that work shows it).
BusyScope::BusyScope() : m_indicator(indicatorOfThisThread())
{
    if (m_indicator)
        m_indicator->begin();
}

BusyScope::~BusyScope()
{
    if (m_indicator)
        m_indicator->end();
}
