/*
 * Pumps the UI messages until a condition holds, time runs out or the loop is told to quit, and
 * reports whether the program is idle or still starting. The quit code and two caller-supplied
 * probes share one mutex-guarded state. Each probe is copied under the lock and called after its
 * release, so it may itself use these functions without deadlock.
 */
#include "automation/run_loop.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "automation/recorder.h"
#include "kit/process_owned.h"
#include "kit/system.h"
#include "kit/window.h"

namespace kit::automation {

namespace {

struct LoopState {
    std::mutex lock;
    std::optional<int> quitSeen;
    std::function<bool()> busyProbe;
    std::function<bool()> startProbe;
};

// Ended with the rest of automation (kit::automation::End).
CProcessOwned<LoopState> g_loop;

LoopState& L() { return g_loop.Get(); }

}  // namespace

bool RunUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        FlushVisibility();
        int code = 0;
        if (!DispatchPending(&code)) {
            std::lock_guard lock(L().lock);
            L().quitSeen = code;
            return false;
        }
        FlushVisibility();
        // Tested before the deadline, so a timeout of 0 still dispatches once and can succeed.
        if (condition && condition()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        if (HasPendingMessages()) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // Sleeps at most 10 ms, so a condition that changes without any message is still noticed
        // soon.
        WaitForEvents(static_cast<int>(std::min<long long>(left, 10)));
    }
}

// A null condition is never met, so only the deadline or a quit ends this.
void RunFor(int milliseconds) { RunUntil(nullptr, milliseconds); }

std::optional<int> QuitSeen() {
    std::lock_guard lock(L().lock);
    return L().quitSeen;
}

void ForgetQuit() {
    std::lock_guard lock(L().lock);
    L().quitSeen.reset();
}

void SetBusyProbe(std::function<bool()> probe) {
    std::lock_guard lock(L().lock);
    L().busyProbe = std::move(probe);
}

bool Idle() {
    if (HasPendingMessages() || HasOutstandingTasks()) return false;
    std::function<bool()> probe;
    {
        std::lock_guard lock(L().lock);
        probe = L().busyProbe;
    }
    return !(probe && probe());
}

void SetStartProbe(std::function<bool()> probe) {
    std::lock_guard lock(L().lock);
    L().startProbe = std::move(probe);
}

bool Starting() {
    std::function<bool()> probe;
    {
        std::lock_guard lock(L().lock);
        probe = L().startProbe;
    }
    return probe && probe();
}

void EndRunLoop() { g_loop.End(); }

}  // namespace kit::automation
