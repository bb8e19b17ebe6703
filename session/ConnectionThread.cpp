// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#include "session/ConnectionThread.h"

#include <utility>

namespace
{
// Under a lock, as the busy indicator's: installed by the application while other
// threads may already wait.
std::mutex g_waiterLock;
// Paired with g_waiterThread: await uses the waiter only when the calling thread is the one that
// last called install.
RequestWaiter *g_waiter = nullptr;
std::thread::id g_waiterThread;

/// The waiter, when the calling thread is the one that installed it.
RequestWaiter *waiterOfThisThread()
{
    std::lock_guard lock(g_waiterLock);
    return g_waiterThread == std::this_thread::get_id() ? g_waiter : nullptr;
}

// Long enough for a healthy call to end without the caller's event loop being entered,
// short enough that nobody sees the window stop.
constexpr std::chrono::milliseconds PlainWait{30};
} // namespace

ConnectionRequest::ConnectionRequest(Work work, Interrupt interrupt)
    : m_work(std::move(work)), m_interrupt(std::move(interrupt))
{
}

bool ConnectionRequest::done() const
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

bool ConnectionRequest::waitFor(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // The predicate ignores spurious wakeups and catches work that ended before the wait began,
    // when no further notification would come.
    return m_ended.wait_for(lock, limit, [this] { return m_done; });
}

void ConnectionRequest::wait() const
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_done; });
}

void ConnectionRequest::cancel()
{
    // Set before the interrupt, so work whose blocked call then fails already sees cancelled() as
    // true.
    m_cancelled = true;
    if (m_interrupt && !done())
        m_interrupt();
}

void ConnectionRequest::rethrow() const
{
    // Handed over whole: the connection thread, which may let the request go last, then
    // keeps no share in the exception the caller is reading.
    std::exception_ptr error;
    {
        std::lock_guard lock(m_mutex);
        error = std::exchange(m_error, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

void ConnectionRequest::onDone(std::function<void()> notify)
{
    std::unique_lock lock(m_mutex);
    if (m_done) {
        // Unlocked first, so here notify may call back into this request; it runs on the caller's
        // thread.
        lock.unlock();
        if (notify)
            notify();
        return;
    }
    m_notify = std::move(notify);
}

void ConnectionRequest::run() noexcept
{
    std::exception_ptr error;
    try {
        m_work(*this);
    } catch (...) {
        error = std::current_exception();
    }
    // Under the lock, so that a waiter removing its notify knows it is not running.
    std::lock_guard lock(m_mutex);
    m_error = std::move(error); // no share left here once the caller may read it
    m_done = true;
    m_ended.notify_all();
    if (m_notify) {
        m_notify();
        m_notify = nullptr;
    }
}

void RequestWaiter::install(RequestWaiter *waiter)
{
    std::lock_guard lock(g_waiterLock);
    g_waiter = waiter;
    g_waiterThread = std::this_thread::get_id();
}

RequestWaiter *RequestWaiter::installed()
{
    std::lock_guard lock(g_waiterLock);
    return g_waiter;
}

ConnectionThread::~ConnectionThread()
{
    std::deque<std::shared_ptr<ConnectionRequest>> pending;
    std::shared_ptr<ConnectionRequest> running;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Copies keep the requests alive and let them be cancelled without m_mutex, which loop
        // needs to go on.
        pending = m_queue;
        running = m_running;
    }
    for (const auto &request : pending)
        request->cancel();
    if (running)
        running->cancel();
    m_queued.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::shared_ptr<ConnectionRequest> ConnectionThread::submit(ConnectionRequest::Work work,
                                                            ConnectionRequest::Interrupt interrupt)
{
    auto request = std::make_shared<ConnectionRequest>(std::move(work), std::move(interrupt));
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(request);
        // Tested under m_mutex, so two simultaneous first submits start only one thread.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
    }
    m_queued.notify_one();
    return request;
}

std::shared_ptr<ConnectionRequest> ConnectionThread::run(ConnectionRequest::Work work,
                                                         ConnectionRequest::Interrupt interrupt)
{
    auto request = submit(std::move(work), std::move(interrupt));
    await(*request);
    return request;
}

void ConnectionThread::await(ConnectionRequest &request)
{
    if (request.waitFor(PlainWait))
        return;
    if (RequestWaiter *waiter = waiterOfThisThread())
        waiter->wait(request);
    request.wait();
}

void ConnectionThread::loop()
{
    for (;;) {
        std::shared_ptr<ConnectionRequest> request;
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Queued work still runs when stopping: it was cancelled, so it ends at once,
            // and whoever waits for it learns so.
            if (m_queue.empty())
                return;
            request = m_queue.front();
            m_queue.pop_front();
            // Set under the same lock as the pop, so the destructor finds the request either
            // queued or running.
            m_running = request;
        }
        request->run();
        std::lock_guard lock(m_mutex);
        // The local request outlives this lock, so a last reference is destroyed after m_mutex is
        // released.
        m_running.reset();
    }
}
