#pragma once
// A fixed set of worker threads fed from one bounded first-in-first-out queue.
// It is there for the publish window's blocking HTTP exchanges (publish,
// modify, screenshot upload), so that the UI thread stays responsive; tasks
// reach it through CMainApp::QueueTask. The window does not queue any yet.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CThreadPool {
public:
    using Task = std::function<void()>;

    explicit CThreadPool(int threadCount);
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;
    // Stops a running pool, then drops the tasks still queued without running them.
    ~CThreadPool();

    // Largest number of pending tasks; 0 means no bound. Set before Start.
    void SetQueueBound(unsigned int bound);
    // Starts the workers; throws std::system_error when a thread cannot start.
    void Start();
    // Before Start the task runs at once on the caller's thread. Otherwise it is
    // queued, blocking the caller while the queue is at its bound. Once Stop has
    // begun the task is dropped without running, also by a caller it wakes.
    void Add(Task task);
    // Wakes every waiting worker and producer, lets running tasks finish and
    // joins every worker. Call it once, from a thread that is not one of this
    // pool's workers.
    void Stop();

    // True while a task is queued or running; the automation layer waits for
    // this to become false before it calls the program idle.
    bool Busy() const;

private:
    friend struct CThreadPoolTestAccess;

    Task Take();
    void WorkerLoop();

    int m_threadCount;
    mutable std::mutex m_lock;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    std::vector<std::thread> m_threads;
    std::deque<Task> m_queue;
    unsigned int m_queueBound = 0;
    // Written under m_lock; atomic because the worker loop reads it between tasks.
    std::atomic<bool> m_running{false};
    // Tasks taken from the queue (or run synchronously) and not yet finished.
    int m_active = 0;
};
