#pragma once
// Windows: a top-level window with its message path, and the skinned window
// base whose hooks the program's windows replace.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/control.h"
#include "kit/types.h"

namespace kit {

class CWindowWnd;

// A notification a control sends to its window: "click", "itemselect",
// "textchanged", "selectchanged", "setfocus", "killfocus".
struct TNotifyUI {
    std::string sType;
    CControlUI* pSender = nullptr;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Creates controls for skin elements the kit does not know.
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(const std::string& className) = 0;
};

// A font the skin declares.
struct FontInfo {
    int id = 0;
    std::string name;
    int size = 12;
    bool bold = false;
    bool italic = false;
};

// Holds a window's control tree and what the skin says about the window.
class CPaintManagerUI {
public:
    explicit CPaintManagerUI(CWindowWnd* window) : m_window(window) {}

    CWindowWnd* GetWindow() const { return m_window; }
    CControlUI* GetRoot() const { return m_root.get(); }
    void AttachDialog(std::unique_ptr<CControlUI> root);
    CControlUI* FindControl(const std::string& name) const;
    // Every control with that name, in tree order.
    std::vector<CControlUI*> FindControls(const std::string& name) const;

    void AddNotifier(INotifyUI* notifier) { m_notifiers.push_back(notifier); }
    void SendNotify(CControlUI* control, const std::string& type, WPARAM wParam = 0, LPARAM lParam = 0);
    // Control changes are reported to the backend through here.
    void ControlChanged(CControlUI* control, Change what);

    // Window attributes from the skin.
    SIZE m_initSize{};
    SIZE m_minInfo{};
    RECT m_caption{};
    SIZE m_roundCorner{};
    std::map<int, FontInfo> m_fonts;
    std::map<std::string, std::string> m_defaults;  // shared looks by element name
    std::map<std::string, std::string> m_windowAttributes;

    // Options of one group, in tree order.
    std::vector<COptionUI*> OptionGroup(const std::string& group) const;

    // Runs messages until the quit message; returns its exit code.
    static int MessageLoop();

private:
    CWindowWnd* m_window;
    std::unique_ptr<CControlUI> m_root;
    std::vector<INotifyUI*> m_notifiers;
};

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
    friend class CPaintManagerUI;
    HWND m_hWnd = nullptr;
    std::u16string m_title;
    bool m_visible = false;
    bool m_destroyed = false;
    bool m_maximized = false;
    RECT m_rect{};
    RECT m_restoreRect{};
    std::string m_automationName;
};

// The skinned window base: builds its controls from the skin package and
// routes notifications and keys to the hooks below.
class WindowImplBase : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    virtual void InitWindow() {}
    virtual void OnClick(TNotifyUI& msg);
    void Notify(TNotifyUI& msg) override;
    virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    // Enter and Escape; the base closes the window on Escape.
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM key);
    virtual std::u16string GetSkinFolder() = 0;
    virtual std::u16string GetSkinFile() = 0;
    virtual ResourceType GetResourceType() const { return ResourceType::File; }
    virtual int GetResourceID() const { return 0; }
    CControlUI* CreateControl(const std::string& className) override;

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    CPaintManagerUI& PaintManager() { return m_PaintManager; }

    // "SKINFILE: why" when Create returned null because the skin could not be
    // built; empty otherwise. What to do about it is the program's choice.
    const std::string& GetSkinError() const { return m_skinError; }

protected:
    bool OnCreate() override;
    SIZE DefaultSize() const override;
    CPaintManagerUI m_PaintManager;

private:
    std::string m_skinError;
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

// Something that runs inside the UI loop between messages (the scenario runner).
// Step returns how many milliseconds the loop may wait before calling it again,
// or -1 when it has nothing to do until an event arrives.
class ILoopDriver {
public:
    virtual ~ILoopDriver() = default;
    virtual int Step() = 0;
};
void SetLoopDriver(ILoopDriver* driver);

// Waits for native events or a posted message (at most timeoutMs; -1 for no
// limit) and dispatches the native events that arrived.
void WaitForEvents(int timeoutMs);

// Dispatches every queued message without waiting. Returns false when the quit
// message was taken (its exit code in quitCode).
bool DispatchPending(int* quitCode);

// Runs the UI loop, nested, until done() holds (checked after every batch of
// messages; wake the loop with PostToUi when it changes). When the quit
// message is taken meanwhile, stops at once and returns its exit code: the
// caller ends what it waited for and posts the quit message again, so that
// the outer loop ends too.
std::optional<int> RunLoopUntil(const std::function<bool()>& done);

}  // namespace kit
