// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/BusyIndicator.h"

namespace
{
BusyIndicator *g_indicator = nullptr;
}

void BusyIndicator::install(BusyIndicator *indicator)
{
    g_indicator = indicator;
}
BusyIndicator *BusyIndicator::installed()
{
    return g_indicator;
}

BusyScope::BusyScope() : m_indicator(g_indicator)
{
    if (m_indicator)
        m_indicator->begin();
}

BusyScope::~BusyScope()
{
    if (m_indicator)
        m_indicator->end();
}
