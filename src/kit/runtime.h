#pragma once
// The kit's process-wide state: the live windows, the UI thread's message
// queue, the focus and who watches. Internal to the kit and its backends.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "kit/types.h"

namespace kit {
class CWindowWnd;
class IKitObserver;
class IKitAnswerer;
}

namespace kit::detail {

struct QueuedMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> task;  // set for PostToUi
};

class Runtime {
public:
    static Runtime& Get();

    HWND Register(CWindowWnd* window);
    void Unregister(HWND hwnd);
    CWindowWnd* Lookup(HWND hwnd);
    std::vector<CWindowWnd*> Windows();

    void Post(QueuedMessage message);
    // Takes the next message; WM_QUIT from PostQuitMessage comes only when the
    // queue is otherwise empty, as on the system it replaces.
    std::optional<QueuedMessage> Take();
    void PostQuit(int code);
    bool HasPending();
    // Tasks handed to PostToUi and not yet finished.
    bool TasksOutstanding();
    void TaskFinished();

    // Written before any other thread uses the kit; read by every thread
    // without a lock. Both go through a local: GCC's ThreadSanitizer sees
    // neither a call's result stored straight into a member nor a member passed
    // by value, and a late write here is exactly the race it must report.
    void SetUiThread() {
        const std::thread::id self = std::this_thread::get_id();
        m_uiThread = self;
    }
    bool IsUiThread() const {
        const std::thread::id ui = m_uiThread;
        return ui == std::this_thread::get_id();
    }

    CWindowWnd* Focus() const { return m_focus; }
    void SetFocus(CWindowWnd* window) { m_focus = window; }

private:
    std::recursive_mutex m_windowsLock;
    std::map<HWND, CWindowWnd*> m_windows;
    std::uintptr_t m_nextHandle = 0x10;

    std::mutex m_queueLock;
    std::deque<QueuedMessage> m_queue;
    std::optional<int> m_quitCode;
    int m_tasksOutstanding = 0;

    // Until SetUiThread, the thread that used the kit first.
    std::thread::id m_uiThread = std::this_thread::get_id();
    CWindowWnd* m_focus = nullptr;
};

// The ends of the kit's process-wide state, in the order kit::EndRuntime
// calls them: the desktop services' state, the backend (kit/backend.h), the
// resources, and this runtime.
void EndServices();
void EndResources();
void EndRuntimeState();

// Who watches and who answers (kit/observer.h); null when nobody.
IKitObserver* Observer();
IKitAnswerer* Answerer();
// Tells the observer, if any, that what changed is now presented.
void Present();

}  // namespace kit::detail
