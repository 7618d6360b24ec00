#include "app/threadpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/hang_guard.h"

struct CThreadPoolTestAccess {
    static bool Running(const CThreadPool& pool) { return pool.m_running; }
    // Empties the queue, as workers taking its tasks would, so that producers
    // blocked on a full queue get through.
    static void MakeRoom(CThreadPool& pool) {
        std::lock_guard<std::mutex> lock(pool.m_lock);
        pool.m_queue.clear();
        pool.m_notFull.notify_all();
    }
};

namespace {

// A gate tasks block on until the test opens it, plus a count of arrivals the
// test can wait for, so that events are ordered without timing.
class Gate {
public:
    void Pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void WaitForArrivals(int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_arrived >= n; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_open = false;
};

// Opens the gate when the test leaves, even on a failed assertion, so that the
// pool's destructor never waits on a blocked task. Declare it after the pool.
struct GateOpener {
    std::shared_ptr<Gate> gate;
    ~GateOpener() { gate->Open(); }
};

// Records what ran, in order.
class Journal {
public:
    void Add(int id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.push_back(id);
        m_changed.notify_all();
    }
    // False when n tasks have not run after a long while: a lost task fails
    // the test instead of hanging it. The limit only bounds a hang.
    [[nodiscard]] bool WaitForCount(std::size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_ids.size() >= n; });
    }
    std::vector<int> Ids() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_ids;
};

void WaitUntilIdle(const CThreadPool& pool) {
    while (pool.Busy()) std::this_thread::yield();
}

TEST(ThreadPool, AddBeforeStartRunsOnTheCallersThread) {
    CThreadPool pool(2);
    std::thread::id ranOn;
    bool busyInside = false;
    pool.Add([&] {
        ranOn = std::this_thread::get_id();
        busyInside = pool.Busy();
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(pool.Busy());
    EXPECT_THROW(pool.Add(CThreadPool::Task()), std::bad_function_call);
}

TEST(ThreadPool, TasksStartInQueueOrderOnWorkers) {
    CThreadPool pool(1);
    pool.SetQueueBound(20);
    pool.Start();
    Journal journal;
    std::thread::id worker;
    for (int i = 0; i < 15; ++i) {
        pool.Add([&, i] {
            if (i == 0) worker = std::this_thread::get_id();
            journal.Add(i);
        });
    }
    ASSERT_TRUE(journal.WaitForCount(15));
    std::vector<int> expected(15);
    for (int i = 0; i < 15; ++i) expected[i] = i;
    EXPECT_EQ(journal.Ids(), expected);
    EXPECT_NE(worker, std::this_thread::get_id());
    pool.Stop();
}

TEST(ThreadPool, BusyWhileTasksAreQueuedOrRunning) {
    CThreadPool pool(2);
    pool.SetQueueBound(20);
    EXPECT_FALSE(pool.Busy());
    pool.Start();
    EXPECT_FALSE(pool.Busy());
    auto gate = std::make_shared<Gate>();
    GateOpener opener{gate};
    Journal journal;
    for (int i = 0; i < 3; ++i) {
        pool.Add([gate, &journal, i] {
            gate->Pass();
            journal.Add(i);
        });
    }
    gate->WaitForArrivals(2);  // two run, one waits in the queue
    EXPECT_TRUE(pool.Busy());
    gate->Open();
    ASSERT_TRUE(journal.WaitForCount(3));
    WaitUntilIdle(pool);  // hangs (and times out) if Busy never clears
    EXPECT_FALSE(pool.Busy());
    pool.Stop();
}

TEST(ThreadPool, FullQueueBlocksAddUntilAWorkerTakesATask) {
    CThreadPool pool(2);
    pool.SetQueueBound(20);
    pool.Start();
    auto gate = std::make_shared<Gate>();
    GateOpener opener{gate};
    Journal journal;
    auto task = [gate, &journal](int id) {
        return [gate, &journal, id] {
            gate->Pass();
            journal.Add(id);
        };
    };
    pool.Add(task(0));
    pool.Add(task(1));
    gate->WaitForArrivals(2);               // both workers busy
    for (int i = 2; i < 22; ++i) pool.Add(task(i));  // twenty pending: the bound

    std::mutex mutex;
    bool released = false;
    bool releasedBeforeAddReturned = false;
    std::thread producer([&] {
        pool.Add(task(22));
        std::lock_guard<std::mutex> lock(mutex);
        releasedBeforeAddReturned = released;
    });
    // Give a faulty Add the chance to return early; a correct one blocks however long this is.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    gate->Open();
    producer.join();
    EXPECT_TRUE(releasedBeforeAddReturned);
    ASSERT_TRUE(journal.WaitForCount(23));
    std::vector<int> ids = journal.Ids();
    std::sort(ids.begin(), ids.end());
    std::vector<int> expected(23);
    for (int i = 0; i < 23; ++i) expected[i] = i;
    EXPECT_EQ(ids, expected);  // every task ran exactly once
    pool.Stop();
}

TEST(ThreadPool, ZeroBoundNeverBlocksAdd) {
    CThreadPool pool(1);
    pool.Start();
    auto gate = std::make_shared<Gate>();
    GateOpener opener{gate};
    Journal journal;
    pool.Add([gate] { gate->Pass(); });
    gate->WaitForArrivals(1);
    {
        // A bound would block Add while the worker waits at the gate; the
        // rescue opens it, and the test fails instead of hanging.
        ldxtest::CHangGuard hang([gate] { gate->Open(); });
        for (int i = 0; i < 200; ++i) pool.Add([&journal, i] { journal.Add(i); });
        EXPECT_TRUE(hang.Finish()) << "Add blocked without a bound";
    }
    gate->Open();
    ASSERT_TRUE(journal.WaitForCount(200));
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    EXPECT_EQ(journal.Ids(), expected);  // each once, in order, on the one worker
    pool.Stop();
}

TEST(ThreadPool, StopWaitsForRunningTasksAndDestructorDropsQueuedOnes) {
    auto pool = std::make_unique<CThreadPool>(2);
    pool->SetQueueBound(20);
    pool->Start();
    auto gate = std::make_shared<Gate>();
    GateOpener opener{gate};
    Journal journal;
    for (int i = 0; i < 2; ++i) {
        pool->Add([gate, &journal, i] {
            gate->Pass();
            journal.Add(i);
        });
    }
    gate->WaitForArrivals(2);
    auto queuedState = std::make_shared<int>(0);
    std::weak_ptr<int> queuedAlive = queuedState;
    for (int i = 2; i < 5; ++i) pool->Add([&journal, i, queuedState] { journal.Add(i); });
    queuedState.reset();

    std::vector<int> ranWhenStopReturned;
    std::thread stopper([&] {
        pool->Stop();
        ranWhenStopReturned = journal.Ids();
    });
    while (CThreadPoolTestAccess::Running(*pool)) std::this_thread::yield();
    gate->Open();
    stopper.join();

    std::sort(ranWhenStopReturned.begin(), ranWhenStopReturned.end());
    EXPECT_EQ(ranWhenStopReturned, (std::vector<int>{0, 1}));  // both long tasks finished
    EXPECT_FALSE(queuedAlive.expired());                       // the three still queued, not run
    pool.reset();
    EXPECT_TRUE(queuedAlive.expired());   // dropped by the destructor
    EXPECT_EQ(journal.Ids().size(), 2u);  // and never run
}

TEST(ThreadPool, StopReleasesProducersBlockedOnAFullQueueAndDropsTheirTasks) {
    CThreadPool pool(1);
    pool.SetQueueBound(1);
    pool.Start();
    auto gate = std::make_shared<Gate>();
    GateOpener opener{gate};
    Journal journal;
    pool.Add([gate] { gate->Pass(); });
    gate->WaitForArrivals(1);                  // the worker is busy
    pool.Add([&journal] { journal.Add(0); });  // and the queue full

    auto state = std::make_shared<int>(0);
    std::weak_ptr<int> tasksAlive = state;
    std::vector<std::thread> producers;
    for (int i = 1; i <= 2; ++i)
        producers.emplace_back(
            [&pool, &journal, i, state] { pool.Add([&journal, i, state] { journal.Add(i); }); });
    state.reset();
    // Both producers should be waiting for room by now; one that is late meets
    // a stopped pool instead, which must refuse its task just the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    ldxtest::CHangGuard hang([&pool] { CThreadPoolTestAccess::MakeRoom(pool); });
    std::thread stopper([&pool] { pool.Stop(); });
    while (CThreadPoolTestAccess::Running(pool)) std::this_thread::yield();
    gate->Open();
    stopper.join();
    for (std::thread& producer : producers) producer.join();
    EXPECT_TRUE(hang.Finish()) << "a producer stayed blocked in Add after Stop";
    EXPECT_TRUE(tasksAlive.expired());   // refused: released at once, not queued
    EXPECT_TRUE(journal.Ids().empty());  // and the task queued before Stop was not run either
}

// A pool stopped with nothing pending has no worker left: a task added then
// is neither run nor kept, and the pool is no longer busy.
TEST(ThreadPool, StopWithNothingPendingEndsTheWorkersAndLaterTasksAreDropped) {
    auto pool = std::make_unique<CThreadPool>(2);
    pool->SetQueueBound(20);
    pool->Start();
    pool->Stop();
    bool ran = false;
    auto state = std::make_shared<int>(0);
    std::weak_ptr<int> taskAlive = state;
    pool->Add([&ran, state] { ran = true; });
    state.reset();
    EXPECT_TRUE(taskAlive.expired());  // not kept in the queue for nobody
    EXPECT_FALSE(pool->Busy());
    EXPECT_FALSE(ran);
    pool.reset();  // no second stop, nothing left to join
    EXPECT_FALSE(ran);
}

// The destructor of a pool still running stops it as Stop does: it returns
// only once the task running on a worker has finished.
TEST(ThreadPool, DestroyingARunningPoolWaitsForItsRunningTask) {
    auto pool = std::make_unique<CThreadPool>(2);
    pool->Start();
    auto gate = std::make_shared<Gate>();
    GateOpener opener{gate};
    Journal journal;
    pool->Add([gate, &journal] {
        gate->Pass();
        journal.Add(1);
    });
    gate->WaitForArrivals(1);
    std::vector<int> ranWhenDestroyed;
    std::thread destroyer([&] {
        pool.reset();
        ranWhenDestroyed = journal.Ids();
    });
    gate->Open();
    destroyer.join();
    EXPECT_EQ(ranWhenDestroyed, std::vector<int>{1});
}

}  // namespace
