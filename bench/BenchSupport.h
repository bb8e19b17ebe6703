// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

// What every bench program reads its settings and reports its figures with.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench
{

using Clock = std::chrono::steady_clock;

/// Microseconds since t0.
inline double microsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

/// The environment's value of key, or fallback when it is unset or empty.
inline std::string env(const char *key, const char *fallback)
{
    const char *v = std::getenv(key);
    return v && *v ? v : fallback;
}

/// The middle of the runs (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench
