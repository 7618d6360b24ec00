#include "game/xmlwnd.h"

#include "browser/mywebbrowser.h"
#include "text/encoding.h"

kit::CControlUI* CXmlWnd::CreateControl(const std::string& className) {
    if (EqualsNoCase(className, "WebBrowserEx")) return new CMyWebBrowserUI;
    return nullptr;
}

void CXmlWnd::InitWindow() {
    m_browser = Find<CMyWebBrowserUI>("ie", "WebBrowserEx");
    if (!m_browser) return;
    // A document completing in any frame may be the sign-in's callback page.
    m_browser->SetAllFrames(1);
    m_browser->Navigate2(std::string("about:blank"));
    // Script errors and other dialogs of the hosted pages are not shown.
    m_browser->SetSilent(true);
}

void CXmlWnd::OnClick(kit::TNotifyUI& msg) {
    if (msg.pSender->GetName() == "btnClose") {
        ShowWindow(false, true);
        m_app.ShowPublishWindow();
        return;
    }
    CSkinnedWnd::OnClick(msg);
}

kit::LRESULT CXmlWnd::HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) {
    return HandleSharedMessage(msg, wParam, lParam, true);
}

kit::LRESULT CXmlWnd::HandleCustomMessage(kit::UINT, kit::WPARAM, kit::LPARAM, bool& handled) {
    // The private messages' receivers (hand-over, sign-out, role query) arrive
    // with the game-data code; every message is left to the base.
    handled = false;
    return 0;
}
