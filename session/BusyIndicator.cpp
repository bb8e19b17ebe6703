// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/BusyIndicator.h"

#include <thread>

namespace
{
BusyIndicator *g_indicator = nullptr;
std::thread::id g_owner;
} // namespace

void BusyIndicator::install(BusyIndicator *indicator)
{
    g_indicator = indicator;
    g_owner = std::this_thread::get_id();
}
BusyIndicator *BusyIndicator::installed()
{
    return g_indicator;
}

// The indicator is the window's: work on the connection thread leaves it alone (the
// thread that waits for that work shows it).
BusyScope::BusyScope()
    : m_indicator(g_owner == std::this_thread::get_id() ? g_indicator : nullptr)
{
    if (m_indicator)
        m_indicator->begin();
}

BusyScope::~BusyScope()
{
    if (m_indicator)
        m_indicator->end();
}
