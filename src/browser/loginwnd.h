#pragma once
// The login window: the marketplace account's name and password, the register
// link, and the close button that ends the program before a sign-in.

#include "ui/skinned_wnd.h"
#include "kit/webbrowser.h"

class CLoginWnd : public CSkinnedWnd {
public:
    CLoginWnd(CAppRelay& app, std::u16string skinFile, std::u16string className)
        : CSkinnedWnd(app, std::move(skinFile), std::move(className)) {}

    void InitWindow() override;
    void OnClick(kit::TNotifyUI& msg) override;
    kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) override;

    bool IsSignedIn() const { return m_signedIn != 0; }

private:
    void OpenRegisterPage();

    int m_signedIn = 0;
    kit::CWebBrowserUI* m_browser = nullptr;
    kit::CControlUI* m_normalPanel = nullptr;
    kit::CControlUI* m_qqPanel = nullptr;
    kit::CEditUI* m_nameEdit = nullptr;
    kit::CEditUI* m_passwordEdit = nullptr;
};
