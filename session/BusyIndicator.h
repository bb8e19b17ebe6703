// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

/// The hourglass pointer shown while the program waits for the server. The data layer
/// knows no UI: the application installs an indicator; without one nothing is shown. Only
/// the thread that installed it shows it: a scope on any other thread does nothing.
class BusyIndicator
{
  public:
    virtual ~BusyIndicator() = default;
    virtual void begin() = 0;
    virtual void end() = 0;

    static void install(BusyIndicator *indicator);
    static BusyIndicator *installed();
};

/// Shows the hourglass for its lifetime, whatever way the scope is left.
class BusyScope
{
  public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

  private:
    BusyIndicator *m_indicator;
};
