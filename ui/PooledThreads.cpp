// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers
#include "ui/PooledThreads.h"

#if defined(__SANITIZE_ADDRESS__)
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace
{

// The name Qt gives the threads of a thread pool.
bool pooledThreadLeft()
{
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "Thread (pooled)")
            return true;
    }
    return false;
}

void waitForPooledThreads()
{
    for (int i = 0; i < 200 && pooledThreadLeft(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

void waitForPooledThreadsAtExit()
{
    // Handlers run in reverse order: registered after the sanitizer's, this one runs first.
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(waitForPooledThreads); });
}
#else
void waitForPooledThreadsAtExit() {}
#endif
