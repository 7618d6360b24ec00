#pragma once
// The hero-info window: the game site's QQ sign-in page in an embedded
// browser, between the publish window's hero button and the role summary.

#include "ui/skinned_wnd.h"

class CMyWebBrowserUI;

class CXmlWnd : public CSkinnedWnd {
public:
    CXmlWnd(CAppRelay& app, std::u16string skinFile, std::u16string className)
        : CSkinnedWnd(app, std::move(skinFile), std::move(className)) {}

    kit::CControlUI* CreateControl(const std::string& className) override;
    void InitWindow() override;
    void OnClick(kit::TNotifyUI& msg) override;
    kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) override;
    kit::LRESULT HandleCustomMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam, bool& handled) override;

    CMyWebBrowserUI* Browser() const { return m_browser; }

private:
    CMyWebBrowserUI* m_browser = nullptr;
};
