#include "app/threadpool.h"

#include <utility>

namespace {

// Marks a task finished even when it throws (which ends the program on a
// worker, but a synchronous task's exception reaches the caller of Add).
class ActiveGuard {
public:
    ActiveGuard(std::mutex& lock, int& active) : m_lock(lock), m_active(active) {}
    ~ActiveGuard() {
        std::lock_guard<std::mutex> guard(m_lock);
        --m_active;
    }
    ActiveGuard(const ActiveGuard&) = delete;
    ActiveGuard& operator=(const ActiveGuard&) = delete;

private:
    std::mutex& m_lock;
    int& m_active;
};

}  // namespace

CThreadPool::CThreadPool(int threadCount) : m_threadCount(threadCount) {}

CThreadPool::~CThreadPool() {
    if (m_running) Stop();
    // Tasks still queued are dropped here without running.
}

void CThreadPool::SetQueueBound(unsigned int bound) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_queueBound = bound;
}

void CThreadPool::Start() {
    m_running = true;
    m_threads.reserve(m_threadCount > 0 ? static_cast<std::size_t>(m_threadCount) : 0);
    for (int i = 0; i < m_threadCount; ++i) m_threads.emplace_back(&CThreadPool::WorkerLoop, this);
}

void CThreadPool::Add(Task task) {
    if (m_threads.empty()) {
        if (!task) throw std::bad_function_call();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_active;
        }
        ActiveGuard done(m_lock, m_active);
        task();
        return;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    while (m_running && m_queueBound != 0 && m_queue.size() >= m_queueBound) m_notFull.wait(lock);
    // No worker will take it from a stopped pool: the task is dropped.
    if (!m_running) return;
    m_queue.push_back(std::move(task));
    m_notEmpty.notify_one();
}

void CThreadPool::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_running = false;
        m_notEmpty.notify_all();
        // Producers waiting for room would otherwise wait for ever: no worker
        // takes another task.
        m_notFull.notify_all();
    }
    for (std::thread& thread : m_threads) thread.join();
}

bool CThreadPool::Busy() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_queue.empty() || m_active > 0;
}

CThreadPool::Task CThreadPool::Take() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (m_queue.empty() && m_running) m_notEmpty.wait(lock);
    Task task;
    if (!m_queue.empty()) {
        task = std::move(m_queue.front());
        m_queue.pop_front();
        // Counted before the lock is released so that Busy never sees a gap
        // between taking a task and running it.
        if (task) ++m_active;
        if (m_queueBound != 0) m_notFull.notify_one();
    }
    return task;
}

void CThreadPool::WorkerLoop() {
    while (m_running) {
        Task task = Take();
        if (task) {
            ActiveGuard done(m_lock, m_active);
            task();
            task = nullptr;  // release what it holds before counting it finished
        } else if (!m_running) {
            break;
        }
    }
}
