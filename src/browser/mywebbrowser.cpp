/*
 * Extends the kit's browser control with an interface name of its own and, when m_allFrames is
 * nonzero, hands document-complete events straight to the handler instead of the base class.
 */
#include "browser/mywebbrowser.h"

#include "text/encoding.h"

void* CMyWebBrowserUI::GetInterface(const std::string& name) {
    // The void pointer holds a CMyWebBrowserUI*, so cast it back to exactly that type.
    if (EqualsNoCase(name, "WebBrowserEx")) return this;
    return kit::CWebBrowserUI::GetInterface(name);
}

void CMyWebBrowserUI::OnBeforeNavigate(const kit::BrowserFrame& frame, const std::u16string& url, bool& cancel) {
    // Every frame's navigation reaches the handler, whatever the flag.
    if (m_handler) m_handler->BeforeNavigate2(frame, url, 0, u"", "", u"", cancel);
}

void CMyWebBrowserUI::OnDocumentComplete(const kit::BrowserFrame& frame, const std::u16string& url) {
    if (!m_allFrames) {
        kit::CWebBrowserUI::OnDocumentComplete(frame, url);
        return;
    }
    if (m_handler) m_handler->DocumentComplete(frame, url);
}
