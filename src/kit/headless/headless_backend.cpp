// The headless backend: no display. Windows exist only in the model, dialogs
// are answered by automation, and the loop waits on a condition variable.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kit/headless/headless_backend.h"
#include "kit/runtime.h"
#include "kit/window.h"

namespace kit {

namespace {

// The browser engine of this backend keeps the address it was sent to and
// completes the empty page; loading real pages over HTTP belongs to the
// headless browser.
class CHeadlessBrowserEngine : public IBrowserEngine {
public:
    explicit CHeadlessBrowserEngine(CWebBrowserUI* control) : m_control(control) {}

    void Navigate(const std::string& url) override {
        bool cancel = false;
        const std::u16string wide(url.begin(), url.end());
        m_control->OnBeforeNavigate(BrowserFrame{true, wide}, wide, cancel);
        if (cancel) return;
        m_location = url;
        if (url == "about:blank") {
            // The load completes later, as a real one would; the control may be
            // gone by then.
            std::weak_ptr<CWebBrowserUI*> alive = m_self;
            PostToUi([alive, wide] {
                auto self = alive.lock();
                if (!self) return;
                (*self)->OnNavigateComplete(BrowserFrame{true, wide}, wide);
                if ((self = alive.lock())) (*self)->OnDocumentComplete(BrowserFrame{true, wide}, wide);
            });
        }
    }
    void SetSilent(bool) override {}
    std::shared_ptr<IHTMLWindow> GetHtmlWindow() override { return nullptr; }
    std::string GetLocationUrl() override { return m_location; }

private:
    CWebBrowserUI* m_control;
    std::shared_ptr<CWebBrowserUI*> m_self = std::make_shared<CWebBrowserUI*>(m_control);
    std::string m_location;
};

class CHeadlessBackend : public IBackend {
public:
    const char* Name() const override { return "headless"; }
    bool ShowsWindows() const override { return false; }

    void CreateWindow(CWindowWnd*) override {}
    void DestroyWindow(CWindowWnd*) override {}
    void ShowWindow(CWindowWnd*, bool, bool) override {}
    void MoveWindow(CWindowWnd*, const RECT&) override {}
    void ControlChanged(CWindowWnd*, CControlUI*, Change) override {}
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

    // Without a person, a box gets its first button and a file dialog is cancelled.
    int ShowMessageBox(CWindowWnd*, const std::u16string&, const std::u16string&, UINT type) override {
        return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
    }
    std::optional<std::u16string> ShowFileDialog(CWindowWnd*, const std::u16string&,
                                                 const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    // There is no desktop to hand the address to.
    bool OpenUrl(const std::string&) override { return false; }

    std::unique_ptr<IBrowserEngine> CreateBrowserEngine(CWebBrowserUI* control) override {
        return std::make_unique<CHeadlessBrowserEngine>(control);
    }

    // This engine keeps no cookies yet (its pages are never fetched), so the
    // store is honestly empty: nothing to read, nothing to drop.
    std::optional<std::string> GetCookies(const std::string&) override { return std::nullopt; }
    void EndBrowserSession() override {}

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_woken = false;
};

}  // namespace

std::unique_ptr<IBackend> CreateHeadlessBackend(std::string*) { return std::make_unique<CHeadlessBackend>(); }

}  // namespace kit
