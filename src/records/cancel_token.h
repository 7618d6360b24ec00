#pragma once
// CCancelToken: lets one thread tell work running on another to stop. The
// work checks it between steps, waits on it instead of sleeping, and hands it
// to CDownloader::Fetch so a transfer that hangs ends once it is cancelled.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class CCancelToken {
public:
    CCancelToken() = default;
    CCancelToken(const CCancelToken&) = delete;
    CCancelToken& operator=(const CCancelToken&) = delete;

    // Safe from any thread, any number of times; wakes every WaitFor.
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Waits for the given time; returns early when cancelled. True when the
    // whole time passed without a cancel.
    bool WaitFor(std::chrono::milliseconds duration) const;

private:
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
};
