// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

// The request queue itself, without a server: order, errors, and an end that waits for
// nothing that was cancelled.
#include "session/BusyIndicator.h"
#include "session/ConnectionThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(ConnectionThread, RunsRequestsInOrderAndHandsTheirErrorsToTheCaller)
{
    ConnectionThread thread;
    std::vector<int> ran;
    std::vector<std::thread::id> on;
    auto work = [&](int n) {
        return [&, n](ConnectionRequest &) {
            ran.push_back(n);
            on.push_back(std::this_thread::get_id());
        };
    };
    auto first = thread.submit(work(1), {});
    auto second = thread.submit(work(2), {});
    auto failing = thread.run(
        [&](ConnectionRequest &) {
            ran.push_back(3);
            throw std::runtime_error("refused");
        },
        {});
    ASSERT_TRUE(first->done() && second->done() && failing->done());
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(on.front(), std::this_thread::get_id());
    EXPECT_NO_THROW(first->rethrow());
    EXPECT_THROW(failing->rethrow(), std::runtime_error);
}

TEST(ConnectionThread, EndingInterruptsTheRunningRequestAndEndsTheQueuedOnes)
{
    std::atomic<bool> interrupted{false};
    std::shared_ptr<ConnectionRequest> blocked, queued;
    {
        ConnectionThread thread;
        // Stands for a call blocked on the network that only the interrupt releases.
        blocked = thread.submit(
            [&](ConnectionRequest &) {
                while (!interrupted)
                    std::this_thread::yield();
                throw std::runtime_error("lost connection");
            },
            [&] { interrupted = true; });
        queued = thread.submit([](ConnectionRequest &) {}, {});
    }
    EXPECT_TRUE(blocked->done() && blocked->cancelled());
    EXPECT_THROW(blocked->rethrow(), std::runtime_error);
    EXPECT_TRUE(queued->done() && queued->cancelled());
}

// The application installs the busy indicator while the connection thread may already be
// opening the session at start: the indicator stays the installing thread's, and (under
// ThreadSanitizer) nothing races.
TEST(ConnectionThread, BusyIndicatorInstalledWhileTheThreadOpensASession)
{
    struct Counting : BusyIndicator {
        std::atomic<int> begun{0};
        std::atomic<bool> elsewhere{false};
        std::thread::id owner = std::this_thread::get_id();
        void begin() override
        {
            ++begun;
            if (std::this_thread::get_id() != owner)
                elsewhere = true;
        }
        void end() override {}
    } indicator;
    std::atomic<bool> stop{false};
    ConnectionThread thread;
    auto opening = thread.submit(
        [&](ConnectionRequest &) {
            while (!stop)
                BusyScope scope; // as an open on the connection thread does
        },
        {});
    for (int i = 0; i < 1000; ++i) {
        BusyIndicator::install(i % 2 ? nullptr : &indicator);
        BusyScope scope;
    }
    BusyIndicator::install(nullptr);
    stop = true;
    opening->wait();
    EXPECT_EQ(indicator.begun, 500);
    EXPECT_FALSE(indicator.elsewhere) << "shown from the connection thread";
}
