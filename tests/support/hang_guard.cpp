/*
 * Runs a watcher thread that sleeps until Finish sets the flag or the limit passes, and after the
 * limit repeats the rescue until the flag is set.
 */
#include "support/hang_guard.h"

#include <utility>

namespace ldxtest {

CHangGuard::CHangGuard(std::function<void()> rescue, std::chrono::milliseconds limit)
    : m_rescue(std::move(rescue)), m_watcher(&CHangGuard::Watch, this, limit) {}

CHangGuard::~CHangGuard() { Finish(); }

bool CHangGuard::Finish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
    if (m_watcher.joinable()) m_watcher.join();
    // The watcher, the only writer of m_rescued, has been joined by now, so no lock is needed.
    return !m_rescued;
}

void CHangGuard::Watch(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto finished = [this] { return m_finished; };
    if (m_changed.wait_for(lock, limit, finished)) return;
    m_rescued = true;
    while (!m_finished) {
        // Without the lock: the rescue may take as long as it needs.
        lock.unlock();
        m_rescue();
        lock.lock();
        m_changed.wait_for(lock, std::chrono::milliseconds(10), finished);
    }
}

}  // namespace ldxtest
