#include "browser/customwebeventhandler.h"

#include <algorithm>
#include <cctype>

#include "config/settings.h"
#include "kit/system.h"
#include "text/encoding.h"
#include "ui/skinned_wnd.h"

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string OriginOf(const std::string& url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos) return {};
    const std::string scheme = Lower(url.substr(0, colon));
    std::string port;
    if (scheme == "http")
        port = "80";
    else if (scheme == "https")
        port = "443";
    else
        return {};
    const std::size_t hostStart = colon + 3;
    const std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string authority = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    // A user part would let "http://site@elsewhere/" pass for the site.
    if (authority.empty() || authority.find('@') != std::string::npos) return {};
    std::string host = authority;
    const std::size_t portColon = authority.rfind(':');
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
        host = authority.substr(0, portColon);
        const std::string given = authority.substr(portColon + 1);
        if (!given.empty()) {
            if (given.size() > 5 ||
                !std::all_of(given.begin(), given.end(), [](unsigned char c) { return std::isdigit(c); }))
                return {};
            port = std::to_string(std::stoul(given));  // "080" is port 80
        }
    }
    if (host.empty()) return {};
    return scheme + "://" + Lower(host) + ":" + port;
}

CCustomWebEventHandler::CCustomWebEventHandler(const CSettings& settings, CNavigator& navigator)
    : m_navigator(navigator), m_callbackUrl(Utf8ToWideString(settings.qqCallback)) {
    for (const std::string* site : {&settings.site, &settings.siteSecure})
        if (std::string origin = OriginOf(*site); !origin.empty()) m_trustedOrigins.push_back(std::move(origin));
}

void CCustomWebEventHandler::DocumentComplete(const kit::BrowserFrame&, const std::u16string& url) {
    // The whole address, case and all: the same page with a query string is
    // not the end of the sign-in.
    if (!url.empty() && url == m_callbackUrl)
        kit::PostMessage(m_navigator.HeroWindow(), UM_QQ_CALLBACK, 0, 0);
}

void CCustomWebEventHandler::NewWindow3(bool& cancel, std::uint32_t, const std::u16string&,
                                        const std::u16string& url) {
    cancel = true;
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
        if (external) *external = nullptr;
        return kit::E_NOTIMPL;
    }
    return GetExternal(external);
}
