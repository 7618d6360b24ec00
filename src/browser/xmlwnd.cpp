#include "browser/xmlwnd.h"

#include "browser/customwebeventhandler.h"
#include "browser/dom_helpers.h"
#include "browser/mywebbrowser.h"
#include "config/settings.h"
#include "kit/cookies.h"
#include "kit/system.h"
#include "text/encoding.h"
#include "ui/places.h"

CXmlWnd::CXmlWnd(const CSettings& settings, IRoleQuery& roleQuery, CNavigator& navigator, std::u16string skinFile,
                 std::u16string className)
    : CSkinnedWnd(navigator, std::move(skinFile), std::move(className)), m_settings(settings), m_roleQuery(roleQuery) {}

CXmlWnd::~CXmlWnd() {
    // The browser may still hold the handler; it goes with the window's controls.
    if (m_browser) m_browser->SetWebBrowserEventHandler(nullptr);
}

kit::CControlUI* CXmlWnd::CreateControl(const std::string& className) {
    if (EqualsNoCase(className, "WebBrowserEx")) return new CMyWebBrowserUI;
    return nullptr;
}

void CXmlWnd::InitWindow() {
    m_busyLabel = m_PaintManager.FindControl("lbl_busy");
    m_browser = Find<CMyWebBrowserUI>("ie", "WebBrowserEx");
    if (!m_browser) return;
    // A document completing in any frame may be the sign-in's callback page.
    m_browser->SetAllFrames(1);
    m_eventHandler = std::make_shared<CCustomWebEventHandler>(m_settings);
    m_eventHandler->SetOwner(GetHWND());
    m_eventHandler->SetBrowser(m_browser);
    m_browser->SetWebBrowserEventHandler(m_eventHandler.get());
    m_browser->Navigate2(std::string("about:blank"));
    // Script errors and other dialogs of the hosted pages are not shown.
    m_browser->SetSilent(true);
}

void CXmlWnd::StartSignIn() {
    if (!m_browser) return;
    std::shared_ptr<kit::IHTMLWindow> window = m_browser->GetHtmlWindow();
    std::shared_ptr<kit::IHTMLDocument> document;
    if (window && GetWindowDocument(window, document) == kit::S_OK && document) {
        document->PutCookie(u"");
        // Drops the session cookies of a previous sign-in.
        kit::EndBrowserSession();
    }
    m_browser->Navigate2(m_roleQuery.SignInAddress());
}

void CXmlWnd::ShowReading(bool reading) {
    if (m_busyLabel) m_busyLabel->SetVisible(reading);
    // Over the page the engine keeps its own pointer; the rest of the window
    // and the label show this one.
    SetBusyPointer(reading);
}

void CXmlWnd::Arrive() {
    ShowReading(false);
    CenterWindow();
    StartSignIn();
    ShowWindow(true, true);
}

void CXmlWnd::OnHeroDataReady() {
    ShowReading(false);
    if (!m_browser || !m_browser->GetHtmlWindow()) return;
    if (m_roleQuery.HasHeroSkins()) {
        ShowWindow(false, true);
        m_navigator.HandOver(places::kPublish, UM_HERO_DATA_READY);
        return;
    }
    kit::MessageBox(GetHWND(), u"获取英雄皮肤数据失败", u"提示", kit::MB_OK);
    ShowWindow(false, true);
    m_navigator.Show(places::kPublish);
}

void CXmlWnd::SignOutGameSite() {
    if (!m_browser) return;
    std::shared_ptr<kit::IHTMLWindow> window = m_browser->GetHtmlWindow();
    if (!window) return;
    std::shared_ptr<kit::IHTMLElement> link;
    if (FindDescendantByAttribute(window, kit::Variant::String(u"JS_sideLogin"), u"className", u"side-user-loginout",
                                  link) == kit::S_OK &&
        link) {
        link->Click();
        return;
    }
    link.reset();
    if (FindDescendantByAttribute(window, kit::Variant::String(u"jUserLoginedDiv"), u"className",
                                  u"login-out lnk-normal", link) == kit::S_OK &&
        link)
        link->Click();
}

void CXmlWnd::OnClick(kit::TNotifyUI& msg) {
    if (msg.pSender->GetName() == "btnClose") {
        // A query still waiting for the game site ends with the window.
        m_roleQuery.Cancel();
        ShowReading(false);
        ShowWindow(false, true);
        m_navigator.Show(places::kPublish);
        return;
    }
    CSkinnedWnd::OnClick(msg);
}

kit::LRESULT CXmlWnd::HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) {
    return HandleSharedMessage(msg, wParam, lParam, true);
}

kit::LRESULT CXmlWnd::HandleCustomMessage(kit::UINT msg, kit::WPARAM, kit::LPARAM, bool& handled) {
    // Each is acted on and then left unhandled, so the kit's default handling
    // still follows (for a private message it does nothing).
    handled = false;
    switch (msg) {
    case UM_HERO_DATA_READY:
        OnHeroDataReady();
        break;
    case UM_GAME_SIGN_OUT:
        SignOutGameSite();
        break;
    case UM_QQ_CALLBACK:
        // The query's end comes back here, as a message to this window; an end
        // that hands nothing over only takes the reading text away.
        ShowReading(true);
        m_roleQuery.Start([window = GetHWND()] { kit::PostMessage(window, UM_HERO_DATA_READY, 0, 0); },
                          [window = GetHWND()](bool finished) {
                              if (finished) return;  // the hand-over takes it away
                              if (auto* self = dynamic_cast<CXmlWnd*>(kit::WindowFromHandle(window)))
                                  self->ShowReading(false);
                          });
        break;
    default:
        break;
    }
    return 0;
}
