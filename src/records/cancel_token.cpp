/*
 * A one-way flag whose setting ends timed waits early.
 */
#include "records/cancel_token.h"

void CCancelToken::Cancel() {
    {
        // Unlocked, a waiter between its check and its sleep could miss the wake.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled.store(true, std::memory_order_release);
    }
    m_wake.notify_all();
}

bool CCancelToken::WaitFor(std::chrono::milliseconds duration) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_wake.wait_for(lock, duration, [this] { return IsCancelled(); });
}
