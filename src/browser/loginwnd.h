#pragma once
// The login window: the marketplace account's name and password, the account
// sign-in, the register link, the close button that ends the program before
// a sign-in, and the QQ sign-in panel (its button stays hidden in the skin).

#include <memory>

#include "browser/customwebeventhandler.h"
#include "appservices/market_session.h"
#include "browser/jscallback.h"
#include "kit/webbrowser.h"
#include "ui/skinned_wnd.h"

struct CSettings;

class CLoginWnd : public CSkinnedWnd {
public:
    CLoginWnd(const CSettings& settings, IMarketSession& session, CNavigator& navigator, std::u16string skinFile,
              std::u16string className)
        : CSkinnedWnd(navigator, std::move(skinFile), std::move(className)),
          m_settings(settings),
          m_session(session) {}
    ~CLoginWnd() override;

    void InitWindow() override;
    void OnClick(kit::TNotifyUI& msg) override;
    kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) override;
    kit::LRESULT ResponseDefaultKeyEvent(kit::WPARAM key) override;

    bool IsSignedIn() const { return m_signedIn != 0; }

    // The account sign-in of the login button and the Enter key.
    void SignIn();

private:
    void OpenRegisterPage();
    void OpenQQPanel();
    // Shows a marketplace text (code page 936) as it came.
    int ShowServerText(const std::string& text, const char16_t* caption, kit::UINT type);
    void CompleteSignIn(const std::string& nameUtf8);

    const CSettings& m_settings;
    IMarketSession& m_session;
    int m_signedIn = 0;
    bool m_signingIn = false;  // a sign-in request is out
    kit::CWebBrowserUI* m_browser = nullptr;
    kit::CControlUI* m_normalPanel = nullptr;
    kit::CControlUI* m_qqPanel = nullptr;
    kit::CEditUI* m_nameEdit = nullptr;
    kit::CEditUI* m_passwordEdit = nullptr;
    kit::CControlUI* m_loginButton = nullptr;
    std::shared_ptr<CCustomWebEventHandler> m_eventHandler;
    std::shared_ptr<CJsCallback> m_jsCallback;
};
