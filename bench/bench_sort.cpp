// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Sort and filter of the users dataset on the rows of the bench server, as the window asks
// for them: from the request to the new order installed (the worker's time included).
//
//   bench_sort sort [RUNS]    sort by name and by number, ascending; medians in ms
//   bench_sort filter [RUNS]  filter to the first screen of results, and until every match is
//                             counted; medians in ms
//   bench_sort memory         resident memory after the open and after a sort by name
//
// The server is taken from BENCH_HOST, BENCH_PORT, BENCH_USER, BENCH_PASS, BENCH_DB.

#include "bench/BenchSupport.h"
#include "data/SimpleDataSet.h"
#include "data/SortOrder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using bench::Clock;
using bench::env;
using bench::median;
using bench::microsSince;

/// The resident set as the system counts it, in KiB.
long residentKib()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

constexpr std::size_t ScreenRows = 40;

/// What the first screen of the grid reads.
std::size_t readFirstScreen(TSimpleDataSet &ds)
{
    std::size_t bytes = 0;
    for (std::size_t row = 0; row < std::min(ScreenRows, ds.displayCount()); ++row)
        for (int f = 0; f < 5; ++f)
            bytes += ds.displayText(row, f).size();
    return bytes;
}

double timeSort(TSimpleDataSet &ds, int field, int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        ds.sortBy(-1, SortDirection::None);
        ds.waitForView();
        const auto t0 = Clock::now();
        ds.sortBy(field, SortDirection::Ascending);
        ds.waitForView();
        readFirstScreen(ds);
        ms.push_back(microsSince(t0) / 1000);
    }
    return median(ms);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "sort";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        TSimpleDataSet ds;
        ConnectionSettings &s = ds.connection().settings();
        s.params.set("HostName", env("BENCH_HOST", "127.0.0.1"));
        s.params.set("Port", env("BENCH_PORT", "3391"));
        s.params.set("User_Name", env("BENCH_USER", "root"));
        s.params.set("Password", env("BENCH_PASS", ""));
        s.params.set("Database", env("BENCH_DB", "test"));
        ds.open();
        std::printf("rows=%zu locale=%s\n", ds.recordCount(),
                    NameCollation::localeFromEnvironment().c_str());
        if (mode == "sort") {
            std::printf("name_ms=%.1f\n", timeSort(ds, 0, runs));
            std::printf("number_ms=%.1f\n", timeSort(ds, 2, runs));
            return 0;
        }
        if (mode == "filter") {
            const std::string text = env("BENCH_FILTER", "wei");
            std::vector<double> ms, all;
            std::size_t shown = 0;
            for (int i = 0; i < runs; ++i) {
                ds.filterBy("");
                ds.waitForView();
                const auto t0 = Clock::now();
                ds.filterBy(text);
                // The first screen is there once the filter shows a screen of its first
                // records, or all of them.
                if (!ds.viewPartial() || ds.recordCount() < ScreenRows)
                    ds.waitForView();
                readFirstScreen(ds);
                ms.push_back(microsSince(t0) / 1000);
                ds.waitForView();
                all.push_back(microsSince(t0) / 1000);
                shown = ds.recordCount();
            }
            std::printf("filter=%s shown=%zu filter_ms=%.1f counted_ms=%.1f\n", text.c_str(), shown,
                        median(ms), median(all));
            return 0;
        }
        if (mode == "memory") {
            const long opened = residentKib();
            ds.sortBy(0, SortDirection::Ascending);
            ds.waitForView();
            // The worker gives back what it held once its result is out.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::printf("open_rss_kib=%ld sorted_rss_kib=%ld\n", opened, residentKib());
            return 0;
        }
        std::fprintf(stderr, "usage: bench_sort sort|filter|memory [RUNS]\n");
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_sort: %s\n", e.what());
        return 1;
    }
}
