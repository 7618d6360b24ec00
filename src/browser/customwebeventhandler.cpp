/*
 * Answers an embedded browser's events and host queries for the window that sets it up. The
 * constructor derives a callback address and a list of origins from the settings; finished
 * documents are compared with the first, and pages asking for window.external with the second.
 * Owner, external object and browser are raw pointers set afterwards, and each may stay null.
 */
#include "browser/customwebeventhandler.h"

#include <algorithm>

#include "appservices/site_origin.h"
#include "config/settings.h"
#include "kit/system.h"
#include "text/encoding.h"
#include "ui/skinned_wnd.h"

CCustomWebEventHandler::CCustomWebEventHandler(const CSettings& settings)
    : m_callbackUrl(Utf8ToWideString(settings.qqCallback)) {
    // A setting that yields no origin is left out, so the list never holds an empty string.
    for (const std::string* site : {&settings.site, &settings.siteSecure})
        if (std::string origin = OriginOf(*site); !origin.empty()) m_trustedOrigins.push_back(std::move(origin));
}

void CCustomWebEventHandler::DocumentComplete(const kit::BrowserFrame&, const std::u16string& url) {
    // The whole address, case and all: the same page with a query string is
    // not the end of the sign-in.
    if (!url.empty() && url == m_callbackUrl)
        kit::PostMessage(m_owner, UM_QQ_CALLBACK, 0, 0);
}

void CCustomWebEventHandler::NewWindow3(bool& cancel, std::uint32_t, const std::u16string&,
                                        const std::u16string& url) {
    cancel = true;
    // The pop-up is already cancelled here, so without a browser its address is simply dropped.
    if (m_browser) m_browser->Navigate2(url);
}

kit::HRESULT CCustomWebEventHandler::ShowContextMenu() { return kit::E_NOTIMPL; }

kit::HRESULT CCustomWebEventHandler::GetHostInfo(kit::DocHostUiInfo* info) {
    if (info) {
        info->cbSize = 20;
        info->dwFlags |= kit::DOCHOSTUIFLAG_NO3DBORDER | kit::DOCHOSTUIFLAG_NO3DOUTERBORDER;
        info->dwDoubleClick = 0;
    }
    return kit::S_OK;
}

kit::HRESULT CCustomWebEventHandler::GetExternal(kit::IDispatch** external) {
    if (!external) return kit::E_NOTIMPL;
    *external = m_external;
    return m_external ? kit::S_OK : kit::E_NOTIMPL;
}

kit::HRESULT CCustomWebEventHandler::GetExternalFor(const std::u16string& pageUrl, kit::IDispatch** external) {
    const std::string origin = OriginOf(ToUtf8(pageUrl));
    const bool trusted = !origin.empty() &&
                         std::find(m_trustedOrigins.begin(), m_trustedOrigins.end(), origin) != m_trustedOrigins.end();
    if (!trusted) {
        // Cleared so that a caller ignoring the result does not use a stale pointer.
        if (external) *external = nullptr;
        return kit::E_NOTIMPL;
    }
    return GetExternal(external);
}
