#pragma once
// Turns a hang into a test failure. When the code it guards has not finished
// within the limit, the guard calls a rescue that releases whatever that code
// waits for (again every few milliseconds until it has finished), and Finish
// reports that it had to. The limit only bounds a hang: nothing is timed.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ldxtest {

class CHangGuard {
public:
    explicit CHangGuard(std::function<void()> rescue, std::chrono::milliseconds limit = std::chrono::seconds(10));
    ~CHangGuard();
    CHangGuard(const CHangGuard&) = delete;
    CHangGuard& operator=(const CHangGuard&) = delete;

    // Call when the guarded code has returned; false when it needed the rescue.
    bool Finish();

private:
    void Watch(std::chrono::milliseconds limit);

    std::function<void()> m_rescue;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    bool m_rescued = false;
    std::thread m_watcher;
};

}  // namespace ldxtest
