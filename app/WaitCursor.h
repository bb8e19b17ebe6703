// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "session/BusyIndicator.h"

/// The hourglass for the data layer: Qt's override cursor, balanced however deeply the
/// waits nest; whatever is still set is restored when the indicator goes.
class WaitCursor : public BusyIndicator
{
  public:
    WaitCursor() = default;
    ~WaitCursor() override;
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    void begin() override;
    void end() override;
    int depth() const { return m_depth; }

  private:
    int m_depth = 0;
};
