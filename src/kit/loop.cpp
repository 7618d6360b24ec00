// The UI thread's message loop and the posting side of the message queue.

#include "kit/backend.h"
#include "kit/runtime.h"
#include "kit/system.h"
#include "kit/window.h"

namespace kit {

using detail::Runtime;

namespace {
ILoopDriver* g_driver = nullptr;
}

void SetLoopDriver(ILoopDriver* driver) { g_driver = driver; }

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Runtime& rt = Runtime::Get();
    if (!hwnd || !rt.Lookup(hwnd)) return false;
    detail::QueuedMessage message;
    message.hwnd = hwnd;
    message.msg = msg;
    message.wParam = wParam;
    message.lParam = lParam;
    rt.Post(std::move(message));
    return true;
}

void PostQuitMessage(int exitCode) { Runtime::Get().PostQuit(exitCode); }

void PostToUi(std::function<void()> task) {
    if (!task) return;
    detail::QueuedMessage message;
    message.task = std::move(task);
    Runtime::Get().Post(std::move(message));
}

void SetUiThread() { Runtime::Get().SetUiThread(); }

bool IsUiThread() { return Runtime::Get().IsUiThread(); }

bool DispatchPending(int* quitCode) {
    Runtime& rt = Runtime::Get();
    while (auto message = rt.Take()) {
        if (message->task) {
            message->task();
            rt.TaskFinished();
            continue;
        }
        if (message->msg == WM_QUIT) {
            if (quitCode) *quitCode = static_cast<int>(message->wParam);
            return false;
        }
        if (CWindowWnd* window = rt.Lookup(message->hwnd))
            window->SendMessage(message->msg, message->wParam, message->lParam);
    }
    return true;
}

std::optional<int> RunLoopUntil(const std::function<bool()>& done) {
    for (;;) {
        detail::Present();
        int exitCode = 0;
        if (!DispatchPending(&exitCode)) return exitCode;
        if (done && done()) return std::nullopt;
        // Short waits: a change that comes without a message is still seen.
        int wait = 20;
        if (g_driver) {
            // The script may watch the window while the work is out.
            Backend().Windows().WaitEvents(0);
            const int asked = g_driver->StepBeside();
            if (asked >= 0 && asked < wait) wait = asked;
            if (Runtime::Get().HasPending()) continue;
        }
        detail::Present();
        if (!Runtime::Get().HasPending()) Backend().Windows().WaitEvents(wait);
    }
}

void WaitForEvents(int timeoutMs) { Backend().Windows().WaitEvents(timeoutMs); }

bool HasPendingMessages() { return Runtime::Get().HasPending(); }

bool HasOutstandingTasks() { return Runtime::Get().TasksOutstanding(); }

int CPaintManagerUI::MessageLoop() {
    // The UI thread was fixed before any worker started (SetUiThread); the
    // workers read it without a lock, so the loop must not write it again.
    Runtime& rt = Runtime::Get();
    int exitCode = 0;
    for (;;) {
        detail::Present();
        if (!DispatchPending(&exitCode)) break;
        int wait = -1;
        if (g_driver) {
            // Let the backend present what the last step changed before the
            // script looks at it or acts again.
            Backend().Windows().WaitEvents(0);
            wait = g_driver->Step();
            if (rt.HasPending()) continue;
        }
        detail::Present();
        Backend().Windows().WaitEvents(wait);
    }
    detail::Present();
    return exitCode;
}

}  // namespace kit
