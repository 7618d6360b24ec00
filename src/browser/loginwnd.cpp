#include "browser/loginwnd.h"

#include "config/profile.h"
#include "config/settings.h"
#include "kit/system.h"
#include "text/encoding.h"

void CLoginWnd::InitWindow() {
    m_browser = Find<kit::CWebBrowserUI>("ie", "WebBrowser");
    m_normalPanel = m_PaintManager.FindControl("verNormal");
    m_qqPanel = m_PaintManager.FindControl("verQQ");
    m_nameEdit = Find<kit::CEditUI>("txt_name", "Edit");
    m_passwordEdit = Find<kit::CEditUI>("txt_pwd", "Edit");
    if (m_qqPanel) m_qqPanel->SetVisible(false);
    if (m_browser) m_browser->Navigate2(std::string("about:blank"));
}

void CLoginWnd::OpenRegisterPage() {
    const std::string address = ReadConfigUrl("register", m_app.Settings().site + "/login/register.html");
    kit::OpenWithShell(Utf8ToWideString(address));
}

void CLoginWnd::OnClick(kit::TNotifyUI& msg) {
    const std::string& name = msg.pSender->GetName();
    if (name == "btnClose") {
        // Ends the loop at once; the program shuts down without a sign-in.
        kit::PostMessage(GetHWND(), kit::WM_QUIT, 0, 0);
        return;
    }
    if (name == "btn_register") OpenRegisterPage();
    CSkinnedWnd::OnClick(msg);
}

kit::LRESULT CLoginWnd::HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) {
    // After a successful sign-in the window closes itself and the program goes on.
    return HandleSharedMessage(msg, wParam, lParam, m_signedIn == 0);
}
