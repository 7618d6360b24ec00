#pragma once
// The object the marketplace's QQ sign-in page reaches as window.external in
// the login window's QQ panel: QQAccountLogin when the QQ account is bound to
// a marketplace account, QQLoginFailed when it is not.

#include <string>

#include "kit/webbrowser.h"
#include "appservices/market_session.h"
#include "ui/navigator.h"

struct CSettings;

class CJsCallback : public kit::IDispatch {
public:
    static constexpr kit::DISPID kQQAccountLogin = 1;
    static constexpr kit::DISPID kQQLoginFailed = 2;

    CJsCallback(const CSettings& settings, IMarketSession& session, CNavigator& navigator)
        : m_settings(settings), m_session(session), m_navigator(navigator) {}

    // Exactly one name, spelled exactly: "QQAccountLogin" is 1, "QQLoginFailed" 2.
    kit::HRESULT GetIDsOfNames(const std::vector<std::u16string>& names, std::vector<kit::DISPID>& ids) override;
    // 1 with one string argument, 2 with none; anything else runs nothing.
    kit::HRESULT Invoke(kit::DISPID id, const std::vector<kit::Variant>& args, kit::Variant* result) override;

    // text: the marketplace's reply envelope (enciphered hex of a JSON object
    // with "status" and "content", the content being the account's name).
    void QQAccountLogin(const std::u16string& text);
    void QQLoginFailed();
    // The window of the QQ panel, whose pointer is busy while the areas load.
    void SetPanelWindow(kit::HWND window) { m_panelWindow = window; }

private:
    const CSettings& m_settings;
    IMarketSession& m_session;
    CNavigator& m_navigator;
    kit::HWND m_panelWindow = nullptr;
};
