// The gtk backend: GTK widgets mirror the model, the GLib main context is the
// loop the kit waits on, GTK dialogs are the message boxes and the file
// dialog, WebKitGTK is the browser and its cookie manager the cookie store.

#include <chrono>
#include <map>
#include <memory>

#include "kit/backend.h"
#include "kit/backend_module.h"
#include "kit/gtk/gtk_backend.h"
#include "kit/gtk/gtk_internal.h"
#include "kit/runtime.h"

namespace kit {

namespace gtk {

namespace {
int g_inputHeld = 0;
}

bool InputHeld() { return g_inputHeld > 0; }

bool WaitNested(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ++g_inputHeld;
    // A timer keeps the blocking iteration from sleeping past the deadline.
    guint timer = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(timer);
    --g_inputHeld;
    return done();
}

bool SaveWindowPng(CWindowWnd* window, const std::string& path) {
    if (!NativeOf(window)) return false;
    // A window the program has just shown is mapped once the loop comes round
    // to it: the picture waits for that, as the seller would.
    const HWND hwnd = window->GetHWND();
    if (window->IsVisible()) {
        WaitNested([hwnd] {
            CWindowWnd* live = WindowFromHandle(hwnd);
            CNativeWindow* native = live ? NativeOf(live) : nullptr;
            return !native || gtk_widget_get_mapped(GTK_WIDGET(native->Toplevel()));
        }, 2000);
    }
    CWindowWnd* live = WindowFromHandle(hwnd);
    CNativeWindow* native = live ? NativeOf(live) : nullptr;
    if (!native) return false;
    // Lay out what changed since the last frame, so the picture is current.
    gtk_container_check_resize(GTK_CONTAINER(native->Toplevel()));
    return native->SavePng(path);
}

std::set<std::string> WidgetNames(CWindowWnd* window) {
    CNativeWindow* native = NativeOf(window);
    return native ? native->WidgetNames() : std::set<std::string>{};
}

GtkWidget* FindNamedWidget(CWindowWnd* window, const std::string& name) {
    CNativeWindow* native = NativeOf(window);
    if (!native) return nullptr;
    std::function<GtkWidget*(GtkWidget*)> find = [&](GtkWidget* widget) -> GtkWidget* {
        if (name == gtk_widget_get_name(widget)) return widget;
        if (!GTK_IS_CONTAINER(widget)) return nullptr;
        GtkWidget* found = nullptr;
        struct Walk {
            std::function<GtkWidget*(GtkWidget*)>* find;
            GtkWidget** found;
        } walk{&find, &found};
        gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
            auto* w = static_cast<Walk*>(data);
            if (!*w->found) *w->found = (*w->find)(child);
        }, &walk);
        return found;
    };
    return find(GTK_WIDGET(native->Toplevel()));
}

void Pump(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
        g_usleep(5000);
    }
}

}  // namespace gtk

namespace {

using gtk::CNativeWindow;
using gtk::NativeOf;

class CGtkWindows : public IWindowSystem {
public:
    // Windows the program still holds when the backend ends lose their native
    // side with it.
    ~CGtkWindows() override {
        for (auto& [window, native] : m_natives) window->m_native = nullptr;
    }

    bool ShowsWindows() const override { return true; }

    void CreateWindow(CWindowWnd* window) override {
        if (window->m_native) return;
        auto native = std::make_unique<CNativeWindow>(window);
        window->m_native = native.get();
        m_natives.emplace(window, std::move(native));
    }
    void DestroyWindow(CWindowWnd* window) override {
        m_natives.erase(window);
        window->m_native = nullptr;
    }
    void ShowWindow(CWindowWnd* window, bool show, bool) override {
        if (CNativeWindow* native = NativeOf(window)) native->Show(show);
    }
    void MoveWindow(CWindowWnd* window, const RECT& rect) override {
        if (CNativeWindow* native = NativeOf(window)) native->Move(rect);
    }
    void ControlChanged(CWindowWnd* window, CControlUI* control, Change what) override {
        if (CNativeWindow* native = NativeOf(window)) native->ControlChanged(control, what);
    }
    void SetBusyPointer(CWindowWnd* window, bool busy) override {
        if (CNativeWindow* native = NativeOf(window)) native->SetBusyPointer(busy);
    }

    bool SavePicture(CWindowWnd* window, const std::string& path) override { return gtk::SaveWindowPng(window, path); }
    RECT GetWorkArea() override {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
        if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
        if (!monitor) return RECT{0, 0, 1920, 1040};
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
    }
    CWindowWnd* GetFocusWindow() override { return detail::Runtime::Get().Focus(); }

    void WaitEvents(int timeoutMs) override {
        if (timeoutMs == 0) {
            g_main_context_iteration(nullptr, FALSE);
            return;
        }
        guint timer = 0;
        if (timeoutMs > 0)
            timer = g_timeout_add(static_cast<guint>(timeoutMs), [](gpointer data) -> gboolean {
                *static_cast<guint*>(data) = 0;
                return G_SOURCE_REMOVE;
            }, &timer);
        g_main_context_iteration(nullptr, TRUE);
        if (timer) g_source_remove(timer);
    }
    void Wake() override { g_main_context_wakeup(nullptr); }

private:
    // Each window's native side; CWindowWnd::m_native points into it.
    std::map<CWindowWnd*, std::unique_ptr<CNativeWindow>> m_natives;
};

class CGtkDesktop : public IDesktopServices {
public:
    int ShowMessageBox(CWindowWnd* owner, const std::u16string& text, const std::u16string& caption,
                       UINT type) override {
        return gtk::RunMessageBox(owner, text, caption, type);
    }
    std::optional<FilePaths> ShowFileDialog(CWindowWnd* owner, const std::u16string& title,
                                            const std::vector<FileFilter>& filters, bool several) override {
        return gtk::RunFileDialog(owner, title, filters, several);
    }
    bool OpenUrl(const std::string& url) override { return gtk::LaunchUri(url); }
    // At message level: warnings abort the tests, which run with
    // G_DEBUG=fatal-warnings, and info is hidden by default.
    void WriteLogLine(const std::string& line) override {
        g_log_structured("lendrix", G_LOG_LEVEL_MESSAGE, "MESSAGE", "%s", line.c_str());
    }
};

class CGtkWeb : public IWebEngine {
public:
    std::unique_ptr<IBrowserEngine> CreateBrowserEngine(CWebBrowserUI* control) override {
        return gtk::CreateWebKitEngine(control);
    }
    std::optional<std::string> GetCookies(const std::string& url) override { return gtk::ReadCookies(url); }
    void EndBrowserSession() override { gtk::DropSessionCookies(); }
    void Shutdown() override { gtk::EndBrowserEngine(); }
};

class CGtkBackend : public IBackend {
public:
    // No WebKit helper outlives the program.
    ~CGtkBackend() override {
        gtk::EndBrowserEngine();
        gtk::ForgetBrowserEngines();
    }

    const char* Name() const override { return "gtk"; }
    IWindowSystem& Windows() override { return m_windows; }
    IDesktopServices& Desktop() override { return m_desktop; }
    IWebEngine& Web() override { return m_web; }
    IDataTransfer* Transfer() override { return &gtk::DataTransfer(); }

private:
    CGtkWindows m_windows;
    CGtkDesktop m_desktop;
    CGtkWeb m_web;
};

}  // namespace

namespace gtk {

std::unique_ptr<IBackend> CreateBackend(std::string* why) {
    // Docks tie a window to its launcher by name: the Wayland app id (the
    // program name) and both halves of X11's WM_CLASS are the desktop file's.
    g_set_prgname("lendrix-assistant");
    if (!gtk_init_check(nullptr, nullptr)) {
        if (why) *why = "cannot open the display";
        return nullptr;
    }
    // GTK's start-up sets the class from the program name, capitalised.
    gdk_set_program_class("lendrix-assistant");
    gtk_window_set_default_icon_name("lendrix-assistant");
    return std::make_unique<CGtkBackend>();
}

}  // namespace gtk

}  // namespace kit

// The entry the program looks up when it loads this backend as a module.
extern "C" __attribute__((visibility("default"))) const kit::BackendModule* ldx_backend_entry() {
    static const kit::BackendModule module{kit::kBackendAbiVersion, {"gtk", kit::gtk::CreateBackend}};
    return &module;
}
