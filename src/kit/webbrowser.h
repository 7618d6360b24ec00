#pragma once
// The web-browser control and its event handler; the automation objects a
// page offers (window.external, the DOM) are in kit/browser_engine.h. The
// browser engine itself belongs to the backend: the gtk one is WebKitGTK, the
// headless one a small browser of our own (pages over libcurl, the DOM from
// libxml2's HTML parser, no scripts). The handler code above cannot tell
// which engine runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/browser_engine.h"
#include "kit/control.h"

namespace kit {

// A frame that finished loading, as the document-complete event reports it.
struct BrowserFrame {
    bool topLevel = true;
    std::u16string url;
};

// Host information the handler may adjust (borders, double-click behaviour).
struct DocHostUiInfo {
    std::uint32_t cbSize = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwDoubleClick = 0;
};
constexpr std::uint32_t DOCHOSTUIFLAG_NO3DBORDER = 0x4;
constexpr std::uint32_t DOCHOSTUIFLAG_NO3DOUTERBORDER = 0x200000;

// The status of a navigate error is the HTTP status when the server answered
// with an error, else one of these (the numbers the platform's browser gives).
constexpr int NAVERR_INVALID_URL = static_cast<int>(0x800C0002u);
constexpr int NAVERR_CANNOT_CONNECT = static_cast<int>(0x800C0004u);
constexpr int NAVERR_HOST_NOT_FOUND = static_cast<int>(0x800C0005u);
constexpr int NAVERR_NO_DATA = static_cast<int>(0x800C0007u);
constexpr int NAVERR_DOWNLOAD_FAILURE = static_cast<int>(0x800C0008u);
constexpr int NAVERR_TIMEOUT = static_cast<int>(0x800C000Bu);
constexpr int NAVERR_SECURITY_PROBLEM = static_cast<int>(0x800C000Eu);
constexpr int NAVERR_REDIRECT_FAILED = static_cast<int>(0x800C0014u);

// The browser's events, in the order of the kit's handler slots. Every default
// does what the kit does when no handler cares.
class CWebBrowserEventHandler {
public:
    virtual ~CWebBrowserEventHandler() = default;
    virtual void BeforeNavigate2(const BrowserFrame& /*frame*/, const std::u16string& /*url*/, int /*flags*/,
                                 const std::u16string& /*targetFrame*/, const std::string& /*postData*/,
                                 const std::u16string& /*headers*/, bool& /*cancel*/) {}
    virtual void NavigateError(const BrowserFrame& /*frame*/, const std::u16string& /*url*/,
                               const std::u16string& /*targetFrame*/, int /*status*/, bool& /*cancel*/) {}
    virtual void NavigateComplete2(const BrowserFrame& /*frame*/, const std::u16string& /*url*/) {}
    virtual void DocumentComplete(const BrowserFrame& /*frame*/, const std::u16string& /*url*/) {}
    virtual void ProgressChange(long /*progress*/, long /*progressMax*/) {}
    virtual void NewWindow3(bool& /*cancel*/, std::uint32_t /*flags*/, const std::u16string& /*contextUrl*/,
                            const std::u16string& /*url*/) {}
    virtual void CommandStateChange(long /*command*/, bool /*enable*/) {}
    // The kit's default suppresses the browser's own context menu (S_OK);
    // E_NOTIMPL lets the browser show it.
    virtual HRESULT ShowContextMenu() { return S_OK; }
    virtual HRESULT GetHostInfo(DocHostUiInfo* /*info*/) { return E_NOTIMPL; }
    // The object scripts reach as window.external; E_NOTIMPL when none.
    virtual HRESULT GetExternal(IDispatch** external) {
        if (external) *external = nullptr;
        return E_NOTIMPL;
    }
    // The same for a script of the document at pageUrl, which is what the
    // browser asks; a handler can refuse pages it does not trust.
    virtual HRESULT GetExternalFor(const std::u16string& /*pageUrl*/, IDispatch** external) {
        return GetExternal(external);
    }
};

class CWebBrowserUI : public CControlUI {
public:
    CWebBrowserUI();
    ~CWebBrowserUI() override;
    std::string GetClass() const override { return "WebBrowser"; }
    void* GetInterface(const std::string& name) override;
    void SetAttribute(const std::string& name, const std::string& value) override;

    void Navigate2(const std::u16string& url);
    void Navigate2(const std::string& url);
    void NavigateHomePage();
    const std::string& GetHomePage() const { return m_homePage; }
    void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler) { m_handler = handler; }
    CWebBrowserEventHandler* GetWebBrowserEventHandler() const { return m_handler; }
    void SetSilent(bool silent);
    std::shared_ptr<IHTMLWindow> GetHtmlWindow();
    // The address the browser shows now (what the last navigation reached).
    std::string GetLocationUrl();

    // Called by the engine, on the UI thread. Subclasses refine which frames
    // reach the handler.
    virtual void OnBeforeNavigate(const BrowserFrame& frame, const std::u16string& url, bool& cancel);
    virtual void OnNavigateComplete(const BrowserFrame& frame, const std::u16string& url);
    // A page or frame could not be loaded (status: see NAVERR_*). The engine
    // then shows what it has (the server's error page, or an empty document).
    virtual void OnNavigateError(const BrowserFrame& frame, const std::u16string& url, int status);
    // The base tells the handler only about the top-level document.
    virtual void OnDocumentComplete(const BrowserFrame& frame, const std::u16string& url);
    virtual void OnNewWindow(const std::u16string& url, const std::u16string& contextUrl, bool& cancel);

    IBrowserEngine* Engine();
    // Whether the engine has been made (Engine makes it on first use).
    bool HasEngine() const { return m_engine != nullptr; }

protected:
    CWebBrowserEventHandler* m_handler = nullptr;
    std::string m_homePage;
    bool m_autoNavigate = false;
    bool m_silent = false;
    std::unique_ptr<IBrowserEngine> m_engine;
};

}  // namespace kit
