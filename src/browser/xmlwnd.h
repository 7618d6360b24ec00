#pragma once
// The hero-info window: the game site's QQ sign-in page in an embedded
// browser, between the publish window's hero button and the role summary.
// It starts the role query when the sign-in is through, says over the page
// that it reads the role until the query ends, and hands over to the publish
// window once the query has finished.

#include <memory>
#include <string>

#include "appservices/role_query.h"
#include "ui/skinned_wnd.h"

class CMyWebBrowserUI;
class CCustomWebEventHandler;
struct CSettings;

class CXmlWnd : public CSkinnedWnd {
public:
    CXmlWnd(const CSettings& settings, IRoleQuery& roleQuery, CNavigator& navigator, std::u16string skinFile,
            std::u16string className);
    ~CXmlWnd() override;

    kit::CControlUI* CreateControl(const std::string& className) override;
    void InitWindow() override;
    void OnClick(kit::TNotifyUI& msg) override;
    kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) override;
    kit::LRESULT HandleCustomMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam, bool& handled) override;
    // Centred, on a fresh QQ sign-in page, then shown.
    void Arrive() override;

    // Forgets the previous browser session and opens the QQ sign-in page.
    void StartSignIn();
    // The role query has finished: hand over to the publish window, or say
    // that no hero was found.
    void OnHeroDataReady();
    // Clicks the game site's own sign-out link in the page.
    void SignOutGameSite();
    // Says over the page, and with the pointer, that the role is being read.
    void ShowReading(bool reading);

    CMyWebBrowserUI* Browser() const { return m_browser; }

private:
    const CSettings& m_settings;
    IRoleQuery& m_roleQuery;
    CMyWebBrowserUI* m_browser = nullptr;
    kit::CControlUI* m_busyLabel = nullptr;
    std::shared_ptr<CCustomWebEventHandler> m_eventHandler;
};
