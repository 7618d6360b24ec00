// The kit's process-wide objects: one per process however many threads ask
// first, ended when asked and made afresh by a later use.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

#include "kit/process_owned.h"

namespace {

std::atomic<int> g_made{0};
std::atomic<int> g_ended{0};

struct CCounted {
    CCounted() { ++g_made; }
    ~CCounted() { ++g_ended; }
    int value = 0;
};

TEST(ProcessOwned, ThreadsAskingFirstTogetherShareOneObject) {
    g_made = 0;
    g_ended = 0;
    kit::CProcessOwned<CCounted> owned;
    std::vector<std::thread> threads;
    std::vector<CCounted*> seen(8);
    std::atomic<bool> go{false};
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            seen[i] = &owned.Get();
        });
    go = true;
    for (auto& t : threads) t.join();
    for (CCounted* s : seen) EXPECT_EQ(s, seen.front());
    EXPECT_EQ(g_made, 1);
    owned.End();
    EXPECT_EQ(g_ended, 1);
}

TEST(ProcessOwned, EndFreesItAndALaterUseStartsAfresh) {
    g_made = 0;
    g_ended = 0;
    kit::CProcessOwned<CCounted> owned;
    EXPECT_FALSE(owned.Exists());
    owned.End();  // nothing made yet: nothing to end
    EXPECT_EQ(g_ended, 0);
    owned.Get().value = 7;
    EXPECT_TRUE(owned.Exists());
    owned.End();
    EXPECT_FALSE(owned.Exists());
    EXPECT_EQ(g_ended, 1);
    EXPECT_EQ(owned.Get().value, 0);
    EXPECT_EQ(g_made, 2);
    owned.End();
}

// A static one is left alone by the process's static destructors: windows a
// program's static objects hold may reach the kit's after main has returned.
static_assert(std::is_trivially_destructible_v<kit::CProcessOwned<CCounted>>);

}  // namespace
