// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "data/RecordSearch.h"

#include "data/FindFoldMatch.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <system_error>

std::optional<std::size_t> searchRecords(const RecordArena &arena, const ShownOrder &order,
                                         const FindFoldMatch &match, std::size_t from,
                                         std::size_t to, bool backward)
{
    to = std::min(to, order.size());
    if (from >= to || match.empty())
        return std::nullopt;
    auto scan = [&](std::size_t a, std::size_t b,
                    const std::atomic<bool> *stop) -> std::optional<std::size_t> {
        const std::size_t at = order.visit(a, b, backward, [&](std::size_t, RecordRef ref) {
            const unsigned char *p = arena.packed(ref);
            const FieldValue name = RecordArena::readPacked(p);
            RecordArena::readPacked(p); // password
            const FieldValue number = RecordArena::readPacked(p);
            if (match.matches(name.bytes, number.bytes))
                return true;
            return stop && stop->load(std::memory_order_relaxed);
        });
        return at == static_cast<std::size_t>(-1) ? std::nullopt : std::optional(at);
    };
    // Worth a second thread only when its start costs little beside the scan.
    constexpr std::size_t SplitFrom = 1 << 15;
    if (to - from < SplitFrom)
        return scan(from, to, nullptr);
    const std::size_t mid = from + (to - from) / 2;
    // Each half on its own core; the half met first in the direction of the scan wins,
    // and once it has a match the other half stops.
    std::atomic<bool> firstFound{false};
    std::future<std::optional<std::size_t>> later;
    try {
        later = std::async(std::launch::async, [&] {
            return backward ? scan(from, mid, &firstFound) : scan(mid, to, &firstFound);
        });
    } catch (const std::system_error &) {
        return scan(from, to, nullptr); // no thread to be had: one core does it all
    }
    std::optional<std::size_t> first = backward ? scan(mid, to, nullptr) : scan(from, mid, nullptr);
    if (first)
        firstFound = true;
    std::optional<std::size_t> second = later.get();
    if (first)
        return first;
    // A stopped half reports where it stopped; only a real match counts.
    return second;
}
