#pragma once
// The web-browser control, its event handler and the automation objects a
// page offers (window.external, the DOM). The browser engine itself belongs to
// the backend: the gtk one is WebKitGTK, the headless one a small browser of
// our own (pages over libcurl, the DOM from libxml2's HTML parser, no
// scripts). The handler code above cannot tell which engine runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/control.h"

namespace kit {

using DISPID = std::int32_t;
constexpr DISPID DISPID_UNKNOWN = -1;

enum class VarType { Empty, Null, I4, R8, Bool, BStr, Dispatch };

class IDispatch;

// An automation value: empty, a 32-bit integer, a double, a boolean, a string
// or an object.
struct Variant {
    VarType vt = VarType::Empty;
    std::int32_t lVal = 0;
    double dblVal = 0;
    bool boolVal = false;
    std::u16string bstrVal;
    IDispatch* pdispVal = nullptr;

    static Variant Int(std::int32_t v) { Variant r; r.vt = VarType::I4; r.lVal = v; return r; }
    static Variant String(std::u16string s) { Variant r; r.vt = VarType::BStr; r.bstrVal = std::move(s); return r; }
    static Variant Bool(bool b) { Variant r; r.vt = VarType::Bool; r.boolVal = b; return r; }
    static Variant Double(double d) { Variant r; r.vt = VarType::R8; r.dblVal = d; return r; }
};

// An object scripts can call: names are resolved to ids, then invoked with
// positional arguments (in script order, first argument first).
class IDispatch {
public:
    virtual ~IDispatch() = default;
    virtual HRESULT GetIDsOfNames(const std::vector<std::u16string>& names, std::vector<DISPID>& ids) = 0;
    virtual HRESULT Invoke(DISPID id, const std::vector<Variant>& args, Variant* result) = 0;
};

// The page's DOM, as far as the program reaches into it. Objects are shared
// so every pointer handed out carries its own reference.
class IHTMLElement;
class IHTMLElementCollection {
public:
    virtual ~IHTMLElementCollection() = default;
    virtual long GetLength() = 0;
    // By index, or by an element's id or name (first match).
    virtual std::shared_ptr<IHTMLElement> Item(const Variant& nameOrIndex) = 0;
};

class IHTMLElement {
public:
    virtual ~IHTMLElement() = default;
    // An attribute's value; "className" reads the class attribute. Empty variant
    // when the element has no such attribute.
    virtual Variant GetAttribute(const std::u16string& name) = 0;
    virtual std::shared_ptr<IHTMLElementCollection> GetAll() = 0;  // all descendants
    virtual HRESULT Click() = 0;
    // Sets a form field's value, as a person typing into it would.
    virtual HRESULT PutValue(const std::u16string& value) = 0;
};

class IHTMLDocument {
public:
    virtual ~IHTMLDocument() = default;
    virtual std::shared_ptr<IHTMLElementCollection> GetAll() = 0;
    virtual HRESULT PutCookie(const std::u16string& cookie) = 0;
    virtual std::u16string GetUrl() = 0;
};

class IHTMLWindow {
public:
    virtual ~IHTMLWindow() = default;
    // S_OK with the document, or an error (a frame of another site refuses).
    virtual HRESULT GetDocument(std::shared_ptr<IHTMLDocument>& document) = 0;
    // The document reached through the window's browser service instead.
    virtual HRESULT GetBrowserDocument(std::shared_ptr<IHTMLDocument>& document) = 0;
};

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

class CWebBrowserUI;

// What a backend's browser engine does for one control.
class IBrowserEngine {
public:
    virtual ~IBrowserEngine() = default;
    virtual void Navigate(const std::string& url) = 0;
    virtual void SetSilent(bool silent) = 0;
    // The current top document's window, or null when there is no document.
    virtual std::shared_ptr<IHTMLWindow> GetHtmlWindow() = 0;
    virtual std::string GetLocationUrl() = 0;

    // What the page itself could do, for automation: call one of
    // window.external's methods (through the page's script where the engine
    // runs scripts, so the real bridge is crossed), and ask for a new window
    // (window.open). E_NOTIMPL / false when there is no page to act from.
    virtual HRESULT PageCallsExternal(const std::u16string& /*name*/, const std::vector<Variant>& /*args*/) {
        return E_NOTIMPL;
    }
    virtual bool PageOpensWindow(const std::string& /*url*/) { return false; }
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
