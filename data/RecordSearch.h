// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include "data/RecordCache.h"
#include "data/ShownOrder.h"

#include <cstddef>
#include <optional>

class FindFoldMatch;

/// Looks at the records [from, to) of order (backward: from the last), using both cores
/// for a long range, and returns the first whose name or number matches.
std::optional<std::size_t> searchRecords(const RecordArena &arena, const ShownOrder &order,
                                         const FindFoldMatch &match, std::size_t from,
                                         std::size_t to, bool backward);
