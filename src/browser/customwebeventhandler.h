#pragma once
// The program's browser event handler, shared by the login window's QQ panel
// and the hero-info window: pages without sunken borders and with their own
// context menu, pop-ups opened in place (or not at all), window.external only
// where the window gives an object for it, and the end of the QQ web sign-in
// told to the hero-info window.

#include <string>
#include <vector>

#include "appservices/site_origin.h"
#include "kit/webbrowser.h"

struct CSettings;

class CCustomWebEventHandler : public kit::CWebBrowserEventHandler {
public:
    // The callback address is [endpoints] qq_callback; the pages trusted with
    // window.external are those of the marketplace ([endpoints] site and
    // site_secure).
    explicit CCustomWebEventHandler(const CSettings& settings);

    // The hero-info window, which hears of the end of the sign-in: the
    // hero-info window gives its own handle, the login panel the hero-info
    // window's. Without one the end is told to nobody.
    void SetOwner(kit::HWND owner) { m_owner = owner; }
    kit::HWND GetOwner() const { return m_owner; }
    // Not owned; the window that sets it keeps it alive as long as the handler.
    void SetExternal(kit::IDispatch* external) { m_external = external; }
    void SetBrowser(kit::CWebBrowserUI* browser) { m_browser = browser; }

    void DocumentComplete(const kit::BrowserFrame& frame, const std::u16string& url) override;
    void NewWindow3(bool& cancel, std::uint32_t flags, const std::u16string& contextUrl,
                    const std::u16string& url) override;
    kit::HRESULT ShowContextMenu() override;
    kit::HRESULT GetHostInfo(kit::DocHostUiInfo* info) override;
    kit::HRESULT GetExternal(kit::IDispatch** external) override;
    // The external object for a script of the page at pageUrl: only the
    // marketplace's own pages reach it.
    kit::HRESULT GetExternalFor(const std::u16string& pageUrl, kit::IDispatch** external) override;

private:
    kit::HWND m_owner = nullptr;
    kit::IDispatch* m_external = nullptr;
    kit::CWebBrowserUI* m_browser = nullptr;
    std::u16string m_callbackUrl;
    std::vector<std::string> m_trustedOrigins;
};
