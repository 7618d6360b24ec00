// The headless backend: no display. Windows exist only in the model, dialogs
// get the answer a person who is not there would give, the loop waits on a
// condition variable, and the browser is our own (kit/headless/headless_browser.h).

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kit/headless/headless_backend.h"
#include "kit/headless/headless_browser.h"
#include "kit/headless/headless_transfer.h"
#include "kit/runtime.h"
#include "kit/window.h"

namespace kit {

namespace {

class CHeadlessWindows : public IWindowSystem {
public:
    bool ShowsWindows() const override { return false; }

    void CreateWindow(CWindowWnd*) override {}
    void DestroyWindow(CWindowWnd*) override {}
    void ShowWindow(CWindowWnd*, bool, bool) override {}
    void MoveWindow(CWindowWnd*, const RECT&) override {}
    void ControlChanged(CWindowWnd*, CControlUI*, Change) override {}
    // No pointer: the window's own flag is the whole of it.
    void SetBusyPointer(CWindowWnd*, bool) override {}
    // A common desktop: 1920 x 1080 with a 40-pixel panel at the bottom.
    RECT GetWorkArea() override { return RECT{0, 0, 1920, 1040}; }
    bool SavePicture(CWindowWnd*, const std::string&) override { return false; }
    CWindowWnd* GetFocusWindow() override { return detail::Runtime::Get().Focus(); }

    void WaitEvents(int timeoutMs) override {
        std::unique_lock lock(m_lock);
        auto woken = [this] { return m_woken; };
        if (timeoutMs < 0)
            m_wake.wait(lock, woken);
        else
            m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
        m_woken = false;
    }

    void Wake() override {
        {
            std::lock_guard lock(m_lock);
            m_woken = true;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_woken = false;
};

class CHeadlessDesktop : public IDesktopServices {
public:
    // Without a person, a box gets its first button and a file dialog is cancelled.
    int ShowMessageBox(CWindowWnd*, const std::u16string&, const std::u16string&, UINT type) override {
        return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
    }
    std::optional<FilePaths> ShowFileDialog(CWindowWnd*, const std::u16string&, const std::vector<FileFilter>&,
                                            bool) override {
        return std::nullopt;
    }
    // There is no desktop to hand the address to.
    bool OpenUrl(const std::string&) override { return false; }
};

class CHeadlessWeb : public IWebEngine {
public:
    std::unique_ptr<IBrowserEngine> CreateBrowserEngine(CWebBrowserUI* control) override {
        return headless::CreateHeadlessBrowserEngine(control, m_web);
    }

    // The one store every headless browser keeps its cookies in.
    std::optional<std::string> GetCookies(const std::string& url) override { return m_web->Jar().CookiesFor(url); }
    void EndBrowserSession() override { m_web->Jar().EndSession(); }

private:
    std::shared_ptr<headless::CWebContext> m_web = std::make_shared<headless::CWebContext>();
};

class CHeadlessBackend : public IBackend {
public:
    const char* Name() const override { return "headless"; }
    IWindowSystem& Windows() override { return m_windows; }
    IDesktopServices& Desktop() override { return m_desktop; }
    IWebEngine& Web() override { return m_web; }
    IDataTransfer* Transfer() override { return m_transfer.get(); }

private:
    CHeadlessWindows m_windows;
    CHeadlessDesktop m_desktop;
    CHeadlessWeb m_web;
    std::unique_ptr<IDataTransfer> m_transfer = CreateHeadlessTransfer();
};

}  // namespace

std::unique_ptr<IBackend> CreateHeadlessBackend(std::string*) { return std::make_unique<CHeadlessBackend>(); }

}  // namespace kit
