#include "browser/loginwnd.h"

#include "browser/complete_sign_in.h"
#include "config/settings.h"
#include "kit/system.h"
#include "text/encoding.h"
#include "text/secret.h"
#include "ui/flag_scope.h"
#include "ui/loop_wait.h"
#include "ui/places.h"

namespace {

// Statuses of the sign-in reply that the marketplace uses for its
// identity-verification notices.
constexpr int kIdentityNotice = 20181220;
constexpr int kIdentityNoticeSignedIn = 20181221;
constexpr int kIdentityNoticeNoPage = 20181222;

constexpr std::uint32_t kTipRed = 0xFFFF0000;

void Tell(const std::u16string& text) { kit::MessageBox(nullptr, text, u"提示", kit::MB_OK); }

// The window while the sign-in's request is out: 登录 says so and takes no
// click, the edits take no typing, the pointer is busy. It is given back as it
// was once the answer is in (End), before any box about it, and in any case
// when the scope ends.
class CSignInBusy {
public:
    CSignInBusy(kit::CWindowWnd& window, kit::CControlUI* button, kit::CEditUI* name, kit::CEditUI* password)
        : m_window(window), m_button(button), m_name(name), m_password(password) {
        if (m_button) {
            m_buttonText = m_button->GetText();
            m_button->SetText(u"登录中...");
            m_button->SetEnabled(false);
        }
        m_name->SetReadOnly(true);
        m_password->SetReadOnly(true);
        m_window.SetBusyPointer(true);
    }
    ~CSignInBusy() { End(); }
    CSignInBusy(const CSignInBusy&) = delete;
    CSignInBusy& operator=(const CSignInBusy&) = delete;

    void End() {
        if (m_ended) return;
        m_ended = true;
        m_window.SetBusyPointer(false);
        m_name->SetReadOnly(false);
        m_password->SetReadOnly(false);
        if (m_button) {
            m_button->SetEnabled(true);
            m_button->SetText(m_buttonText);
        }
    }

private:
    kit::CWindowWnd& m_window;
    kit::CControlUI* m_button;
    kit::CEditUI* m_name;
    kit::CEditUI* m_password;
    std::u16string m_buttonText;
    bool m_ended = false;
};

}  // namespace

CLoginWnd::~CLoginWnd() {
    // The browser may still hold the handler; it goes with the window's controls.
    if (m_browser) m_browser->SetWebBrowserEventHandler(nullptr);
}

void CLoginWnd::InitWindow() {
    m_browser = Find<kit::CWebBrowserUI>("ie", "WebBrowser");
    m_normalPanel = m_PaintManager.FindControl("verNormal");
    m_qqPanel = m_PaintManager.FindControl("verQQ");
    m_nameEdit = Find<kit::CEditUI>("txt_name", "Edit");
    m_passwordEdit = Find<kit::CEditUI>("txt_pwd", "Edit");
    m_loginButton = m_PaintManager.FindControl("btn_login");
    m_eventHandler = std::make_shared<CCustomWebEventHandler>(m_settings);
    m_jsCallback = std::make_shared<CJsCallback>(m_settings, m_session, m_navigator);
    if (m_qqPanel) m_qqPanel->SetVisible(false);
    if (m_eventHandler) {
        if (m_jsCallback) {
            m_jsCallback->SetPanelWindow(GetHWND());
            m_eventHandler->SetExternal(m_jsCallback.get());
        }
        if (m_browser) {
            m_browser->SetWebBrowserEventHandler(m_eventHandler.get());
            m_browser->Navigate2(std::string("about:blank"));
        }
    }
}

void CLoginWnd::OpenRegisterPage() {
    kit::OpenWithShell(Utf8ToWideString(m_session.RegisterPageAddress()));
}

void CLoginWnd::OpenQQPanel() {
    if (!m_browser) return;
    if (m_normalPanel) m_normalPanel->SetVisible(false);
    if (m_qqPanel) m_qqPanel->SetVisible(true);
    ResizeClient(500, 450);
    CenterWindow();
    // Every window is made by now: the end of a QQ sign-in in this panel is
    // the hero-info window's to hear, as in its own browser.
    if (m_eventHandler) m_eventHandler->SetOwner(m_navigator.WindowAt(places::kHero));
    m_browser->Navigate2(m_settings.site + "/Login/qqlogin/type/2/");
}

void CLoginWnd::OnClick(kit::TNotifyUI& msg) {
    const std::string& name = msg.pSender->GetName();
    if (name == "btnClose") {
        // Ends the loop at once; the program shuts down without a sign-in.
        kit::PostMessage(GetHWND(), kit::WM_QUIT, 0, 0);
        return;
    }
    if (name == "btn_login")
        SignIn();
    else if (name == "btn_register")
        OpenRegisterPage();
    else if (name == "qq_login")
        OpenQQPanel();
    CSkinnedWnd::OnClick(msg);
}

kit::LRESULT CLoginWnd::ResponseDefaultKeyEvent(kit::WPARAM key) {
    if (key == kit::VK_RETURN) {
        SignIn();
        return 1;
    }
    return CSkinnedWnd::ResponseDefaultKeyEvent(key);
}

kit::LRESULT CLoginWnd::HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) {
    // After a successful sign-in the window closes itself and the program goes on.
    return HandleSharedMessage(msg, wParam, lParam, m_signedIn == 0);
}

int CLoginWnd::ShowServerText(const std::string& text, const char16_t* caption, kit::UINT type) {
    std::string narrowCaption;
    const std::u16string wide(caption);
    WideToGbk(wide.data(), wide.size(), narrowCaption);
    return kit::MessageBoxA(nullptr, text, narrowCaption, type);
}

void CLoginWnd::SignIn() {
    // The loop runs while the request is out: a second click or Enter waits for the first.
    if (!m_nameEdit || !m_passwordEdit || m_signingIn) return;
    // Only the empty text counts as missing: blanks are sent as typed.
    if (m_nameEdit->GetText().empty()) {
        m_nameEdit->SetTipValue(u"请输入账号");
        m_nameEdit->SetTipValueColor(kTipRed);
        return;
    }
    if (m_passwordEdit->GetText().empty()) {
        m_passwordEdit->SetTipValue(u"请输入密码");
        m_passwordEdit->SetTipValueColor(kTipRed);
        return;
    }

    const std::string name = ToUtf8(m_nameEdit->GetText());
    std::string password = ToUtf8(m_passwordEdit->GetText());

    // Until the sign-in is through, the area list included: the loop runs
    // meanwhile, and a second click or Enter must not start another.
    CFlagScope busy(m_signingIn);
    CSignInBusy shown(*this, m_loginButton, m_nameEdit, m_passwordEdit);
    const std::optional<SignInReply> answer = WaitBesideLoop(
        [&](const CCancelToken& cancel) { return m_session.SignInWithAccount(name, password, &cancel); });
    shown.End();
    // The edit keeps what the seller typed; this copy is not needed again.
    WipeSecret(password);
    if (!answer) return;  // the program is ending
    const SignInReply& reply = *answer;
    switch (reply.kind) {
    case SignInReply::Kind::NotEnciphered: kit::MessageBox(GetHWND(), u"登录失败", u"提示", kit::MB_OK); return;
    case SignInReply::Kind::NotSent: return;  // the seller can simply try again
    case SignInReply::Kind::Answered: break;
    }

    if (reply.status == 0) {
        ShowServerText(reply.message, u"提示", kit::MB_OK);
        return;
    }
    if (reply.status == -1) {
        Tell(u"登录失败");
        return;
    }
    if (reply.status >= kIdentityNotice) {
        const int answer = ShowServerText(reply.message, u"友情提示", kit::MB_OKCANCEL);
        if (reply.status != kIdentityNoticeNoPage && answer == kit::IDOK)
            kit::OpenWithShell(Utf8ToWideString(m_settings.siteSecure + "/member/user/identityauth.html"));
        if (reply.status != kIdentityNoticeSignedIn) return;
    }
    CompleteSignIn(name);
}

void CLoginWnd::CompleteSignIn(const std::string& nameUtf8) {
    if (!::CompleteSignIn(m_session, m_navigator, nameUtf8)) return;  // the program is ending
    m_signedIn = 1;
    Close(1);
}
