// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The quenmarrow developers

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/// One piece of server work handed to the connection thread, as both sides see it. The
/// work runs on the connection thread; everything else may be called from any thread.
class ConnectionRequest
{
  public:
    enum class Activity { Waiting, ReadingRows };
    using Work = std::function<void(ConnectionRequest &)>;
    /// Makes a call the work is blocked in return at once (as a lost session); called
    /// from the waiting thread, so it must be safe there.
    using Interrupt = std::function<void()>;

    ConnectionRequest(Work work, Interrupt interrupt);

    bool done() const;
    /// Blocks until the work has ended or the time is up; true when it has ended.
    bool waitFor(std::chrono::milliseconds limit) const;
    void wait() const;
    /// Interrupts the work; it ends with an error soon after. May be called again.
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }
    /// Rethrows what the work threw, once; nothing when it succeeded or was rethrown
    /// already. Only once done().
    void rethrow() const;

    /// What the work is doing, for the progress window.
    Activity activity() const { return m_activity.load(std::memory_order_relaxed); }
    std::uint64_t rows() const { return m_rows.load(std::memory_order_relaxed); }
    void setActivity(Activity activity) { m_activity.store(activity, std::memory_order_relaxed); }
    void setRows(std::uint64_t rows) { m_rows.store(rows, std::memory_order_relaxed); }

    /// notify runs once on the connection thread when the work ends (at once when it has
    /// ended). An empty function removes it; once that returns, no earlier one runs again.
    void onDone(std::function<void()> notify);

  private:
    friend class ConnectionThread;
    void run() noexcept;

    Work m_work;
    Interrupt m_interrupt;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended;
    bool m_done = false;
    mutable std::exception_ptr m_error; // handed out by rethrow()
    std::function<void()> m_notify;
    std::atomic<bool> m_cancelled{false};
    std::atomic<Activity> m_activity{Activity::Waiting};
    std::atomic<std::uint64_t> m_rows{0};
};

/// How the thread that asked waits for its request. The window installs one that keeps
/// painting and answering the desktop and offers Cancel; without one the caller blocks.
class RequestWaiter
{
  public:
    virtual ~RequestWaiter() = default;
    /// Returns once request.done(); may call request.cancel() meanwhile.
    virtual void wait(ConnectionRequest &request) = 0;

    /// Used only by the thread that installs it; other threads block.
    static void install(RequestWaiter *waiter);
    static RequestWaiter *installed();
};

/// A thread of its own for the blocking server work of one connection: requests run one
/// after the other, in the order given. Plain C++, no Qt.
class ConnectionThread
{
  public:
    ConnectionThread() = default;
    /// Interrupts the work still queued or running and waits for it to end.
    ~ConnectionThread();
    ConnectionThread(const ConnectionThread &) = delete;
    ConnectionThread &operator=(const ConnectionThread &) = delete;

    /// Queues work and returns at once.
    std::shared_ptr<ConnectionRequest> submit(ConnectionRequest::Work work,
                                              ConnectionRequest::Interrupt interrupt);
    /// Queues work and returns once it has ended (see await); does not rethrow.
    std::shared_ptr<ConnectionRequest> run(ConnectionRequest::Work work,
                                           ConnectionRequest::Interrupt interrupt);
    /// Waits for a request: a short plain wait (a healthy call is over by then), then
    /// through the installed waiter.
    static void await(ConnectionRequest &request);

  private:
    void loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::shared_ptr<ConnectionRequest>> m_queue;
    std::shared_ptr<ConnectionRequest> m_running;
    bool m_stopping = false;
    std::thread m_thread; // started with the first request
};
