/*
 * Maps window handles to live windows and holds the message queue that feeds the UI loop, each
 * behind its own lock. Post appends under the queue lock and then wakes the backend. Take empties
 * the queue in order and hands out the quit code last. The count of posted tasks falls only in
 * TaskFinished, so a task taken from the queue still counts while it runs.
 */
#include "kit/runtime.h"

#include "kit/backend.h"
#include "kit/process_owned.h"

namespace kit::detail {

namespace {
// Ended last of the kit (kit::EndRuntime). Windows owned by a program's static
// objects are released after main returns and still unregister themselves:
// a program that ends the kit ends them first.
CProcessOwned<Runtime> g_runtime;
}  // namespace

Runtime& Runtime::Get() { return g_runtime.Get(); }

void EndRuntimeState() { g_runtime.End(); }

HWND Runtime::Register(CWindowWnd* window) {
    std::lock_guard lock(m_windowsLock);
    // Handles are made-up numbers, 0x10, 0x20, 0x30 and so on: the first is not null, and
    // Unregister does not give a number back for reuse.
    HWND hwnd = reinterpret_cast<HWND>(m_nextHandle);
    m_nextHandle += 0x10;
    m_windows[hwnd] = window;
    return hwnd;
}

void Runtime::Unregister(HWND hwnd) {
    std::lock_guard lock(m_windowsLock);
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end()) return;
    // Focus must not keep pointing at a window that has left the table.
    if (m_focus == it->second) m_focus = nullptr;
    m_windows.erase(it);
}

CWindowWnd* Runtime::Lookup(HWND hwnd) {
    std::lock_guard lock(m_windowsLock);
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second;
}

std::vector<CWindowWnd*> Runtime::Windows() {
    std::lock_guard lock(m_windowsLock);
    std::vector<CWindowWnd*> result;
    for (auto& [hwnd, window] : m_windows) result.push_back(window);
    return result;
}

void Runtime::Post(QueuedMessage message) {
    {
        std::lock_guard lock(m_queueLock);
        if (message.task) ++m_tasksOutstanding;
        m_queue.push_back(std::move(message));
    }
    // Called after the queue lock is released, so a thread woken by it does not run straight into
    // that lock.
    Backend().Windows().Wake();
}

std::optional<QueuedMessage> Runtime::Take() {
    std::lock_guard lock(m_queueLock);
    if (!m_queue.empty()) {
        QueuedMessage message = std::move(m_queue.front());
        m_queue.pop_front();
        return message;
    }
    if (m_quitCode) {
        QueuedMessage quit;
        quit.msg = WM_QUIT;
        quit.wParam = static_cast<WPARAM>(*m_quitCode);
        // One PostQuit gives one WM_QUIT.
        m_quitCode.reset();
        return quit;
    }
    return std::nullopt;
}

void Runtime::PostQuit(int code) {
    {
        std::lock_guard lock(m_queueLock);
        m_quitCode = code;
    }
    Backend().Windows().Wake();
}

bool Runtime::HasPending() {
    std::lock_guard lock(m_queueLock);
    return !m_queue.empty() || m_quitCode.has_value();
}

bool Runtime::TasksOutstanding() {
    std::lock_guard lock(m_queueLock);
    return m_tasksOutstanding > 0;
}

void Runtime::TaskFinished() {
    std::lock_guard lock(m_queueLock);
    --m_tasksOutstanding;
}

}  // namespace kit::detail
