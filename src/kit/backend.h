#pragma once
// The one interface both backends implement. The headless backend shows
// nothing and answers dialogs through automation; the gtk backend mirrors the
// model in GTK widgets and uses WebKitGTK as the browser. Everything above
// this interface is shared.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/control.h"
#include "kit/system.h"
#include "kit/types.h"
#include "kit/webbrowser.h"

namespace kit {

class CWindowWnd;

class IBackend {
public:
    virtual ~IBackend() = default;
    virtual const char* Name() const = 0;

    // Windows. CreateWindow runs once the control tree exists.
    virtual void CreateWindow(CWindowWnd* window) = 0;
    virtual void DestroyWindow(CWindowWnd* window) = 0;
    virtual void ShowWindow(CWindowWnd* window, bool show, bool takeFocus) = 0;
    virtual void MoveWindow(CWindowWnd* window, const RECT& rect) = 0;
    virtual void ControlChanged(CWindowWnd* window, CControlUI* control, Change what) = 0;
    virtual RECT GetWorkArea() = 0;
    // The window that has the keyboard focus, or null.
    virtual CWindowWnd* GetFocusWindow() = 0;

    // The loop: wait for native events or a wake-up (at most timeoutMs; -1 for
    // no limit) and dispatch native events that arrived.
    virtual void WaitEvents(int timeoutMs) = 0;
    // Safe from any thread: makes WaitEvents return.
    virtual void Wake() = 0;

    // Services, on the UI thread. Only reached when no automation answers them.
    virtual int ShowMessageBox(CWindowWnd* owner, const std::u16string& text, const std::u16string& caption,
                               UINT type) = 0;
    virtual std::optional<std::u16string> ShowFileDialog(CWindowWnd* owner, const std::u16string& title,
                                                         const std::vector<FileFilter>& filters) = 0;
    virtual bool OpenUrl(const std::string& url) = 0;

    // A browser engine for one browser control.
    virtual std::unique_ptr<IBrowserEngine> CreateBrowserEngine(CWebBrowserUI* control) = 0;

    // The browser's cookie store (kit/cookies.h), on the UI thread.
    virtual std::optional<std::string> GetCookies(const std::string& url) = 0;
    virtual void EndBrowserSession() = 0;
};

// The backend in use. Selected once by SelectBackend (or the first use).
IBackend& Backend();
enum class BackendKind { Auto, Headless, Gtk };
// Auto picks gtk when it is built in and a display is available.
// Returns false when the kind asked for cannot run here.
bool SelectBackend(BackendKind kind, std::string* why = nullptr);
bool HasGtkBackend();

std::unique_ptr<IBackend> CreateHeadlessBackend();
#if defined(LDX_HAVE_GTK)
// Null when GTK cannot open a display. Weak: only programs that link the gtk
// backend in have it; the others load it as a module.
std::unique_ptr<IBackend> CreateGtkBackend() __attribute__((weak));
#endif

}  // namespace kit
