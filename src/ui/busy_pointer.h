#pragma once
// The busy pointer over a window for as long as a scope waits for something
// the seller asked for. It holds the window's handle, not the window: a
// window gone meanwhile is simply not touched again.

#include "kit/window_wnd.h"

class CBusyPointerScope {
public:
    explicit CBusyPointerScope(kit::HWND window) : m_window(window) { Set(true); }
    ~CBusyPointerScope() { End(); }
    CBusyPointerScope(const CBusyPointerScope&) = delete;
    CBusyPointerScope& operator=(const CBusyPointerScope&) = delete;

    // Gives the usual pointer back before the scope ends.
    void End() {
        if (!m_window) return;
        Set(false);
        m_window = nullptr;
    }

private:
    void Set(bool busy) const {
        if (kit::CWindowWnd* window = kit::WindowFromHandle(m_window)) window->SetBusyPointer(busy);
    }

    kit::HWND m_window;
};
