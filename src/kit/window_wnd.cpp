/*
 * Keeps a top-level window's state and drives its life from Create to DestroyWindow, passing
 * geometry, visibility and the busy pointer on to the backend. The Runtime maps handles to windows
 * and holds the focus; an observer, if there is one, hears of visibility changes and of windows
 * going. Close only posts WM_CLOSE, which HandleMessage later turns into DestroyWindow. A null
 * m_hWnd means that the window does not exist.
 */
#include "kit/window_wnd.h"

#include "kit/backend.h"
#include "kit/observer.h"
#include "kit/runtime.h"

namespace kit {

using detail::Runtime;

namespace {

void ReportVisibility(CWindowWnd* window) {
    if (IKitObserver* observer = detail::Observer()) observer->VisibilityChanged(window);
}

}  // namespace

CWindowWnd* WindowFromHandle(HWND hwnd) { return Runtime::Get().Lookup(hwnd); }

std::vector<CWindowWnd*> LiveWindows() { return Runtime::Get().Windows(); }

RECT GetWorkArea() { return Backend().Windows().GetWorkArea(); }

bool SaveWindowPicture(CWindowWnd* window, const std::string& path) {
    return window && Backend().Windows().SavePicture(window, path);
}

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
    if (m_hWnd) {
        // The process is ending without destroying this window first; forget it
        // quietly, without running its handlers.
        Backend().Windows().DestroyWindow(this);
        Runtime::Get().Unregister(m_hWnd);
        if (IKitObserver* observer = detail::Observer()) observer->WindowGone(this);
    }
}

HWND CWindowWnd::Create(HWND /*parent*/, const std::u16string& title, UINT style, UINT /*exStyle*/, int x, int y,
                        int cx, int cy) {
    // A second call on a live window returns the existing handle and ignores the new arguments.
    if (m_hWnd) return m_hWnd;
    Runtime& rt = Runtime::Get();
    // Registered before OnCreate, so the handle already resolves there. When OnCreate fails, only
    // this registration has to be undone, because the backend window is made later.
    m_hWnd = rt.Register(this);
    m_title = title;
    m_destroyed = false;
    if (!OnCreate()) {
        rt.Unregister(m_hWnd);
        m_hWnd = nullptr;
        return nullptr;
    }
    // Asked after OnCreate, because an override may depend on what OnCreate loaded. With a work
    // area starting at (0, 0), the base size and all four values left to default, the rectangle
    // becomes {26, 26, 666, 506}.
    const SIZE size = DefaultSize();
    const RECT work = Backend().Windows().GetWorkArea();
    const int left = x == CW_USEDEFAULT ? work.left + 26 : x;
    const int top = y == CW_USEDEFAULT ? work.top + 26 : y;
    m_rect = RECT{left, top, left + (cx == CW_USEDEFAULT ? size.cx : cx), top + (cy == CW_USEDEFAULT ? size.cy : cy)};
    Backend().Windows().CreateWindow(this);
    if (style & WS_VISIBLE) ShowWindow(true, true);
    return m_hWnd;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (!m_hWnd) return;
    Runtime& rt = Runtime::Get();
    // Only a real change is reported. The focus and backend calls below run on a repeat too, so
    // showing a visible window can give it the focus again.
    if (m_visible != show) {
        m_visible = show;
        ReportVisibility(this);
    }
    if (show && takeFocus) rt.SetFocus(this);
    if (!show && rt.Focus() == this) rt.SetFocus(nullptr);
    Backend().Windows().ShowWindow(this, show, takeFocus);
}

void CWindowWnd::SetBusyPointer(bool busy) {
    if (!m_hWnd || m_busyPointer == busy) return;
    m_busyPointer = busy;
    Backend().Windows().SetBusyPointer(this, busy);
}

bool CWindowWnd::HasFocus() const { return m_hWnd && Runtime::Get().Focus() == this; }

void CWindowWnd::CenterWindow() {
    if (!m_hWnd) return;
    const RECT work = Backend().Windows().GetWorkArea();
    const int w = m_rect.Width(), h = m_rect.Height();
    // In a work area from 0 to 1920, a window 640 wide gets left 640; one 2000 wide would get -40
    // and is moved to 0 below.
    int left = work.left + (work.Width() - w) / 2;
    int top = work.top + (work.Height() - h) / 2;
    // Keep the caption reachable when the window is larger than the work area.
    if (left < work.left) left = work.left;
    if (top < work.top) top = work.top;
    m_rect = RECT{left, top, left + w, top + h};
    Backend().Windows().MoveWindow(this, m_rect);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    if (!m_hWnd) return;
    m_rect.right = m_rect.left + cx;
    m_rect.bottom = m_rect.top + cy;
    Backend().Windows().MoveWindow(this, m_rect);
}

void CWindowWnd::Close(UINT result) {
    if (m_hWnd) PostMessage(m_hWnd, WM_CLOSE, result, 0);
}

void CWindowWnd::DestroyWindow() {
    if (!m_hWnd || m_destroyed) return;
    // Set before any handler runs, so a nested call made during the teardown returns at once.
    m_destroyed = true;
    if (m_visible) {
        // What the seller saw up to now, then this window going.
        detail::Present();
        m_visible = false;
        ReportVisibility(this);
        detail::Present();
    }
    HWND hwnd = m_hWnd;
    // The handle is still registered while WM_DESTROY is handled; it is given up only after the
    // backend window is gone.
    SendMessage(WM_DESTROY, 0, 0);
    Backend().Windows().DestroyWindow(this);
    Runtime::Get().Unregister(hwnd);
    m_hWnd = nullptr;
    if (IKitObserver* observer = detail::Observer()) observer->WindowGone(this);
    // Comes last, with the handle already cleared; no member is touched here afterwards.
    OnFinalMessage();
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return HandleMessage(msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (msg) {
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_NCLBUTTONDBLCLK: {
            // The system's default: a double click on the caption maximises or restores.
            if (!m_maximized) {
                // Saved only on the way to maximised, so the next double click can bring this
                // rectangle back.
                m_restoreRect = m_rect;
                m_rect = Backend().Windows().GetWorkArea();
            } else {
                m_rect = m_restoreRect;
            }
            m_maximized = !m_maximized;
            Backend().Windows().MoveWindow(this, m_rect);
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace kit
