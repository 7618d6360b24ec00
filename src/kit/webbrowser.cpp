/*
 * Connects a browser control to an engine that the backend creates on first need. Requests go down
 * through Engine(), which may yield null, so callers check it before use. Events come back up
 * through the On... methods, which pass them to the handler if one is set. The silent flag is kept
 * in the control, so it can be set before an engine exists.
 */
#include "kit/webbrowser.h"

#include "kit/backend.h"
#include "kit/observer.h"
#include "kit/runtime.h"
#include "text/encoding.h"

namespace kit {

CWebBrowserUI::CWebBrowserUI() = default;
CWebBrowserUI::~CWebBrowserUI() = default;

// The pointer travels as void*, so the caller must cast it back to CWebBrowserUI*, not to a base
// class.
void* CWebBrowserUI::GetInterface(const std::string& name) {
    return EqualsNoCase(name, "WebBrowser") ? this : CControlUI::GetInterface(name);
}

void CWebBrowserUI::SetAttribute(const std::string& name, const std::string& value) {
    if (name == "homepage")
        m_homePage = value;
    else if (name == "autonavi")
        m_autoNavigate = ParseBool(value);
    CControlUI::SetAttribute(name, value);
}

IBrowserEngine* CWebBrowserUI::Engine() {
    if (!m_engine) {
        // If the backend returns null, m_engine stays empty and the next call tries again.
        m_engine = Backend().Web().CreateBrowserEngine(this);
        if (m_engine) m_engine->SetSilent(m_silent);
    }
    return m_engine.get();
}

void CWebBrowserUI::Navigate2(const std::string& url) {
    CWindowWnd* window = m_manager ? m_manager->GetWindow() : nullptr;
    // Reported before the engine is asked for, so the observer hears of the navigation even when
    // there is no engine.
    if (IKitObserver* observer = detail::Observer()) observer->Navigated(window, m_name, url);
    if (IBrowserEngine* engine = Engine()) engine->Navigate(url);
}

void CWebBrowserUI::Navigate2(const std::u16string& url) { Navigate2(ToUtf8(url)); }

void CWebBrowserUI::NavigateHomePage() {
    if (!m_homePage.empty()) Navigate2(m_homePage);
}

void CWebBrowserUI::SetSilent(bool silent) {
    m_silent = silent;
    // Uses m_engine, not Engine(), so that changing the flag does not create an engine.
    if (m_engine) m_engine->SetSilent(silent);
}

std::shared_ptr<IHTMLWindow> CWebBrowserUI::GetHtmlWindow() {
    IBrowserEngine* engine = Engine();
    return engine ? engine->GetHtmlWindow() : nullptr;
}

std::string CWebBrowserUI::GetLocationUrl() {
    // Creates the engine if there is none yet; HasEngine() tells without that effect.
    IBrowserEngine* engine = Engine();
    return engine ? engine->GetLocationUrl() : std::string();
}

void CWebBrowserUI::OnBeforeNavigate(const BrowserFrame& frame, const std::u16string& url, bool& cancel) {
    if (m_handler) m_handler->BeforeNavigate2(frame, url, 0, u"", "", u"", cancel);
}

void CWebBrowserUI::OnNavigateComplete(const BrowserFrame& frame, const std::u16string& url) {
    if (m_handler) m_handler->NavigateComplete2(frame, url);
}

void CWebBrowserUI::OnNavigateError(const BrowserFrame& frame, const std::u16string& url, int status) {
    // The handler's cancel would keep the browser's own error page away; our
    // engines show none, so there is nothing for it to stop.
    bool cancel = false;
    if (m_handler) m_handler->NavigateError(frame, url, u"", status, cancel);
}

void CWebBrowserUI::OnDocumentComplete(const BrowserFrame& frame, const std::u16string& url) {
    if (m_handler && frame.topLevel) m_handler->DocumentComplete(frame, url);
}

void CWebBrowserUI::OnNewWindow(const std::u16string& url, const std::u16string& contextUrl, bool& cancel) {
    // The handler takes contextUrl before url, the reverse of this method. Both have the same
    // type, so a swap would compile unnoticed.
    if (m_handler) m_handler->NewWindow3(cancel, 0, contextUrl, url);
}

}  // namespace kit
