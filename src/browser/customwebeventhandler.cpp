#include "browser/customwebeventhandler.h"

#include <algorithm>
#include <cctype>

#include "config/settings.h"
#include "kit/system.h"
#include "net/curl_url.h"
#include "text/encoding.h"
#include "ui/skinned_wnd.h"

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The parser also reads "http:/host" and "http:///host" as addresses of host;
// a page's address writes its host right after "scheme://".
bool WritesItsHost(const std::string& url, const std::string& scheme) {
    const std::size_t n = scheme.size();
    return url.size() > n + 3 && Lower(url.substr(0, n)) == scheme && url.compare(n, 3, "://") == 0 &&
           url[n + 3] != '/';
}

}  // namespace

std::string OriginOf(const std::string& url) {
    const net::UrlPtr parsed = net::ParseUrl(url);
    if (!parsed) return {};
    const auto scheme = net::UrlPart(parsed.get(), CURLUPART_SCHEME);  // lower case
    if (!scheme || (*scheme != "http" && *scheme != "https") || !WritesItsHost(url, *scheme)) return {};
    // A user part would let "http://site@elsewhere/" pass for the site.
    if (net::UrlPart(parsed.get(), CURLUPART_USER) || net::UrlPart(parsed.get(), CURLUPART_PASSWORD)) return {};
    auto host = net::UrlPart(parsed.get(), CURLUPART_HOST);
    // The port as a number ("080" is 80), the scheme's own when none is given.
    const auto port = net::UrlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || host->empty() || !port) return {};
    // The parser keeps an IPv6 zone apart; two zones are two hosts.
    if (const auto zone = net::UrlPart(parsed.get(), CURLUPART_ZONEID); zone && host->back() == ']')
        host->insert(host->size() - 1, "%25" + *zone);
    return *scheme + "://" + Lower(*host) + ":" + *port;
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
