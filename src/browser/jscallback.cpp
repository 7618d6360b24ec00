/*
 * Serves two calls that a page's script makes by name. GetIDsOfNames turns the name into a number,
 * and Invoke checks number and arguments together before running the matching method. A successful
 * sign-in runs through the session and CompleteSignIn and ends by hiding the login window; a
 * failed one opens the site and posts WM_QUIT.
 */
#include "browser/jscallback.h"

#include "browser/complete_sign_in.h"
#include "browser/dom_helpers.h"
#include "config/settings.h"
#include "kit/system.h"
#include "text/encoding.h"
#include "ui/busy_pointer.h"
#include "ui/places.h"

namespace {

void Notify(kit::HWND owner, const std::u16string& text) { kit::MessageBox(owner, text, u"提示", kit::MB_OK); }

}  // namespace

kit::HRESULT CJsCallback::GetIDsOfNames(const std::vector<std::u16string>& names, std::vector<kit::DISPID>& ids) {
    if (names.size() != 1) return kit::E_NOTIMPL;
    if (names[0] == u"QQAccountLogin") {
        ids.assign(1, kQQAccountLogin);
        return kit::S_OK;
    }
    if (names[0] == u"QQLoginFailed") {
        ids.assign(1, kQQLoginFailed);
        return kit::S_OK;
    }
    return kit::E_NOTIMPL;
}

kit::HRESULT CJsCallback::Invoke(kit::DISPID id, const std::vector<kit::Variant>& args, kit::Variant*) {
    // The count is tested before args[0] is read, so an empty argument list is refused without
    // touching it.
    if (id == kQQAccountLogin && args.size() == 1 && args[0].vt == kit::VarType::BStr) {
        QQAccountLogin(args[0].bstrVal);
        return kit::S_OK;
    }
    if (id == kQQLoginFailed && args.empty()) {
        QQLoginFailed();
        return kit::S_OK;
    }
    return kit::E_NOTIMPL;
}

void CJsCallback::QQAccountLogin(const std::u16string& text) {
    const std::optional<std::string> userName = m_session.SignInWithQQ(WideToNarrow(text, kCodePage936));
    if (!userName) {
        Notify(m_navigator.WindowAt(places::kPublish), u"登录失败");
        return;
    }
    // The panel stays as the page left it while the areas load; only the
    // pointer says that the program works.
    CBusyPointerScope busy(m_panelWindow);
    // The lambda holds busy by reference, so it may run only while this call is still active. It
    // ends the busy pointer before the message box opens.
    CompleteSignIn(m_session, m_navigator, *userName, [this, &busy] {
        busy.End();
        Notify(m_navigator.WindowAt(places::kPublish), u"登录成功");
        m_navigator.Hide(places::kLogin);
    });
}

void CJsCallback::QQLoginFailed() {
    Notify(nullptr, u"系统检测您的QQ账号未绑定Lendrix账号，请去官网绑定!");
    kit::OpenWithShell(Utf8ToWideString(m_settings.siteSecure + "/"));
    kit::PostMessage(m_navigator.WindowAt(places::kPublish), kit::WM_QUIT, 0, 0);
}
