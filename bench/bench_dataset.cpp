// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// Times the users dataset against a server: opening (every row cached), the cache
// operations, and one post-and-apply of an edit. Prints key=value lines.
//
//   bench_dataset empty          start and end (the baseline for memory)
//   bench_dataset open           connect, query, cache every row
//   bench_dataset ops [ITER]     open, then time the operations in microseconds
//   bench_dataset apply [ITER]   open, then edit, post and apply one row ITER times
//   bench_dataset session [ITER] one apply on a live session, the same with a check of the
//                                session first, and one whose session was killed before
//   bench_dataset find [ITER]    open, then time searches that look at every row (no match)
//                                and searches that find their record; report the memory of
//                                the cache and of find's tables
//   bench_dataset handover [ITER] what handing one call to the connection thread and
//                                waiting for it costs (no server), median microseconds
//
// Server from BENCH_HOST, BENCH_PORT, BENCH_USER, BENCH_PASS, BENCH_DB (127.0.0.1, 3391,
// root, "", test); the driver module is looked for beside this program.
#include "bench/BenchSupport.h"
#include "data/FindFoldScan.h"
#include "data/SimpleDataSet.h"
#include "session/ConnectionThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using bench::Clock;
using bench::env;
using bench::median;
using bench::microsSince;

void configure(TSimpleDataSet &ds)
{
    ConnectionSettings &s = ds.connection().settings();
    s.params.set("HostName", env("BENCH_HOST", "127.0.0.1"));
    s.params.set("Port", env("BENCH_PORT", "3391"));
    s.params.set("User_Name", env("BENCH_USER", "root"));
    s.params.set("Password", env("BENCH_PASS", ""));
    s.params.set("Database", env("BENCH_DB", "test"));
    // The program's default (preferred: encrypted when the server offers it) unless told.
    if (const std::string mode = env("BENCH_SSLMODE", ""); !mode.empty())
        s.params.set("SslMode", mode);
}

// Times one operation over many repetitions; returns the median in microseconds.
template <typename Op> double timeOp(int iterations, Op &&op)
{
    std::vector<double> t;
    t.reserve(static_cast<std::size_t>(iterations));
    for (int i = 0; i < iterations; ++i) {
        auto t0 = Clock::now();
        op(i);
        t.push_back(microsSince(t0));
    }
    return median(t);
}

int runOps(TSimpleDataSet &ds, int iterations)
{
    const std::size_t rows = ds.recordCount();
    std::printf("ops rows=%zu", rows);
    std::printf(" first_us=%.2f", timeOp(iterations, [&](int) { ds.first(); }));
    std::printf(" last_us=%.2f", timeOp(iterations, [&](int) { ds.last(); }));
    ds.moveToRow(rows / 2);
    std::printf(" next_us=%.2f", timeOp(iterations, [&](int) { ds.next(); }));
    ds.moveToRow(rows / 2);
    std::printf(" edit_cancel_us=%.2f", timeOp(iterations, [&](int) {
                    ds.edit();
                    ds.cancel();
                }));
    std::printf(" edit_set_post_us=%.2f", timeOp(iterations, [&](int i) {
                    ds.edit();
                    ds.field(2).setText(i % 2 ? "5550001" : "5550002");
                    ds.post();
                }));
    std::printf(" insert_post_us=%.2f", timeOp(iterations, [&](int i) {
                    ds.moveToRow(rows / 2);
                    ds.insert();
                    ds.field(0).setText("bench" + std::to_string(i));
                    ds.field(1).setText("pw");
                    ds.field(2).setText("1");
                    ds.field(3).setText("1");
                    ds.field(4).setText("0");
                    ds.post();
                }));
    std::printf(" delete_us=%.2f", timeOp(iterations, [&](int) {
                    ds.moveToRow(rows / 2);
                    ds.deleteRecord();
                }));
    std::printf(" changes=%zu\n", ds.changeCount());
    return 0;
}

int runApply(TSimpleDataSet &ds, int iterations)
{
    // A row in the middle whose number we toggle, so every apply changes the row.
    ds.moveToRow(ds.recordCount() / 2);
    const std::string original(ds.field(2).text());
    std::vector<double> t;
    for (int i = 0; i < iterations; ++i) {
        auto t0 = Clock::now();
        ds.edit();
        ds.field(2).setText(i % 2 ? original : original + "7");
        ds.post();
        if (ds.applyUpdates(0) != 0) {
            std::fprintf(stderr, "apply failed: %s\n", englishText(ds.lastApplyError()).c_str());
            return 1;
        }
        t.push_back(microsSince(t0));
    }
    if (iterations % 2) {
        ds.edit();
        ds.field(2).setText(original);
        ds.post();
        ds.applyUpdates(0);
    }
    std::printf("apply rows=%zu iters=%d median_us=%.0f\n", ds.recordCount(), iterations,
                median(t));
    return 0;
}

// The same edit posted and applied, with `before` run first each time (not timed).
double timeApplies(TSimpleDataSet &ds, int iterations, const std::string &original,
                   const std::function<void()> &check, const std::function<void()> &before)
{
    std::vector<double> t;
    for (int i = 0; i < iterations; ++i) {
        before();
        auto t0 = Clock::now();
        check();
        ds.edit();
        ds.field(2).setText(i % 2 ? original : original + "7");
        ds.post();
        if (ds.applyUpdates(0) != 0)
            throw std::runtime_error("apply failed: " + englishText(ds.lastApplyError()));
        t.push_back(microsSince(t0));
    }
    if (iterations % 2) {
        ds.edit();
        ds.field(2).setText(original);
        ds.post();
        ds.applyUpdates(0);
    }
    return median(t);
}

// Statements the server counted for this session (the reading itself counts one).
long questions(TSQLConnection &connection)
{
    struct Sink : RowSink {
        long value = 0;
        void columns(const std::vector<dbx::ColumnInfo> &) override {}
        void row(const char *const *values, const unsigned long *) override
        {
            value = values[0] ? std::atol(values[0]) : 0;
        }
    } sink;
    connection.query("select variable_value from information_schema.session_status"
                     " where variable_name = 'QUESTIONS'",
                     sink);
    return sink.value;
}

int runSession(TSimpleDataSet &ds, int iterations)
{
    // What finding a dead session costs: nothing is asked before an apply; a loss shows in
    // the error of the transaction's first call, which then runs once more on a new
    // session. Beside it, the price of asking first (one round trip, every apply), and of
    // an apply that has to replace a killed session.
    ds.moveToRow(ds.recordCount() / 2);
    const std::string original(ds.field(2).text());
    TSQLConnection other("Other");
    other.settings() = ds.connection().settings();
    other.open();
    auto nothing = [] {};
    auto ping = [&] { ds.connection().execute("do 1"); };
    auto kill = [&] {
        ds.connection().open();
        other.execute("kill " + std::to_string(ds.connection().sessionId()));
    };
    // Statements of one apply on a live session, without and with the check first.
    auto statements = [&](const std::function<void()> &check) {
        const long before = questions(ds.connection());
        timeApplies(ds, 2, original, check, nothing);
        return (questions(ds.connection()) - before - 1) / 2;
    };
    const long liveStatements = statements(nothing);
    const long askedStatements = statements(ping);
    const double live = timeApplies(ds, iterations, original, nothing, nothing);
    const double asked = timeApplies(ds, iterations, original, ping, nothing);
    const double killed = timeApplies(ds, iterations, original, nothing, kill);
    const double liveAgain = timeApplies(ds, iterations, original, nothing, nothing);
    std::printf("session rows=%zu iters=%d live_us=%.0f check_first_us=%.0f "
                "after_kill_us=%.0f live_again_us=%.0f live_statements=%ld "
                "check_first_statements=%ld\n",
                ds.recordCount(), iterations, live, asked, killed, liveAgain, liveStatements,
                askedStatements);
    return 0;
}

// Resident memory of this process in bytes (Linux), for find's figures.
std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * 4096;
}

int runFind(TSimpleDataSet &ds, int iterations)
{
    // Texts that match no row, so every row is looked at (the worst case): Latin that
    // could be pinyin, digits, and Chinese characters; then texts found part way.
    const std::size_t before = residentBytes();
    const char *const misses[] = {"qqxzv", "zzzzzz9", "9999999999999999", "陳美玲玲玲"};
    const char *const hits[] = {"zhangwei", "cml", "0912345"};
    ds.first();
    std::vector<double> missTimes;
    for (int i = 0; i < iterations; ++i)
        for (const char *text : misses) {
            auto t0 = Clock::now();
            FindFoldScan scan(ds, text, FindFoldScan::Direction::FromCurrent);
            scan.run();
            missTimes.push_back(microsSince(t0) / 1000);
            if (scan.found()) {
                std::fprintf(stderr, "bench_dataset: '%s' was not meant to match\n", text);
                return 1;
            }
        }
    std::vector<double> hitTimes;
    for (int i = 0; i < iterations; ++i)
        for (const char *text : hits) {
            auto t0 = Clock::now();
            FindFoldScan scan(ds, text, FindFoldScan::Direction::Next);
            scan.run();
            hitTimes.push_back(microsSince(t0) / 1000);
            if (scan.found())
                ds.moveToRow(ds.displayRowOf(*scan.found()));
        }
    const std::size_t after = residentBytes();
    std::printf("find rows=%zu iters=%d miss_ms=%.1f hit_ms=%.1f cache_bytes=%zu "
                "find_bytes=%zu\n",
                ds.recordCount(), iterations, median(missTimes), median(hitTimes),
                ds.cacheMemoryUsed(), after > before ? after - before : 0);
    return 0;
}

} // namespace

// Every server call of an apply is one request to the connection thread: this is what
// that costs beyond the call itself.
int runHandover(int iterations)
{
    ConnectionThread thread;
    thread.run([](ConnectionRequest &) {}, {}); // the thread starts with its first request
    const double us = timeOp(iterations, [&](int) { thread.run([](ConnectionRequest &) {}, {}); });
    std::printf("handover iters=%d median_us=%.1f\n", iterations, us);
    return 0;
}

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "open";
    if (mode == "empty")
        return 0;
    const int iterations =
        argc > 2 ? std::atoi(argv[2]) : (mode == "apply" || mode == "session" ? 50 : 1000);
    if (mode == "handover")
        return runHandover(iterations);
    try {
        TSimpleDataSet ds;
        configure(ds);
        auto t0 = Clock::now();
        ds.open();
        const double openMs = microsSince(t0) / 1000;
        if (mode == "open") {
            std::printf("open rows=%zu ms=%.1f\n", ds.recordCount(), openMs);
            return 0;
        }
        if (mode == "ops")
            return runOps(ds, iterations);
        if (mode == "apply")
            return runApply(ds, iterations);
        if (mode == "session")
            return runSession(ds, iterations);
        if (mode == "find")
            return runFind(ds, argc > 2 ? iterations : 5);
        std::fprintf(stderr,
                     "usage: bench_dataset empty|open|ops [ITER]|apply [ITER]|session [ITER]|"
                     "find [ITER]|handover [ITER]\n");
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_dataset: %s\n", e.what());
        return 1;
    }
}
