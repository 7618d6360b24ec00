#pragma once
// A top-level window with its message path, and the program's reach to the
// live windows.

#include <string>
#include <vector>

#include "kit/control.h"
#include "kit/types.h"

namespace kit {

// A top-level window. Its handle stays valid until WM_DESTROY has been handled.
class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    // Creates the window; returns its handle, or null when it could not be built.
    HWND Create(HWND parent, const std::u16string& title, UINT style, UINT exStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
    void ShowWindow(bool show = true, bool takeFocus = true);
    // Centres the window on its monitor's work area.
    void CenterWindow();
    // A close request: WM_CLOSE, which destroys the window unless a handler keeps it.
    void Close(UINT result = IDOK);
    void DestroyWindow();
    // Changes the size of the client area.
    void ResizeClient(int cx, int cy);
    // The busy pointer over the window while it waits for something the
    // seller asked for; the flag is the model's, the backend draws it.
    void SetBusyPointer(bool busy);
    bool HasBusyPointer() const { return m_busyPointer; }

    const std::u16string& GetTitle() const { return m_title; }
    bool IsVisible() const { return m_visible; }
    bool IsMaximized() const { return m_maximized; }
    bool HasFocus() const;
    const RECT& GetWindowRect() const { return m_rect; }
    void SetWindowRect(const RECT& rect) { m_rect = rect; }

    // Dispatches one message through the window's message path.
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    virtual std::u16string GetWindowClassName() const = 0;
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // Files dropped on one of the window's controls, and an image pasted into
    // it (encoded as PNG); kit/transfer.h. Nothing happens unless a window
    // takes them.
    virtual void OnFilesDropped(CControlUI* /*control*/, const std::vector<std::u16string>& /*paths*/) {}
    virtual void OnImagePasted(const std::string& /*png*/) {}

    // The name tests and scenarios know this window by ("login", "publish", ...).
    const std::string& GetAutomationName() const { return m_automationName; }
    void SetAutomationName(const std::string& name) { m_automationName = name; }

    // Backend-private data.
    void* m_native = nullptr;

protected:
    // Called once the window exists, before Create returns; false destroys it.
    virtual bool OnCreate() { return true; }
    // The size a window takes when its creator leaves it to the default.
    virtual SIZE DefaultSize() const { return SIZE{640, 480}; }
    virtual void OnFinalMessage() {}

private:
    HWND m_hWnd = nullptr;
    std::u16string m_title;
    bool m_visible = false;
    bool m_destroyed = false;
    bool m_maximized = false;
    bool m_busyPointer = false;
    RECT m_rect{};
    RECT m_restoreRect{};
    std::string m_automationName;
};

// Live window look-up for a handle; null when the window is gone.
CWindowWnd* WindowFromHandle(HWND hwnd);
// Every live window, in the order they were created.
std::vector<CWindowWnd*> LiveWindows();

// The work area of the desktop the windows are shown on.
RECT GetWorkArea();
// Draws the window as the seller sees it now into a PNG file; false where the
// backend draws nothing (headless) or the file could not be written.
bool SaveWindowPicture(CWindowWnd* window, const std::string& path);

}  // namespace kit
