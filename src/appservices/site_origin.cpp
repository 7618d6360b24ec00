#include "appservices/site_origin.h"

#include <algorithm>
#include <cctype>

#include "net/curl_url.h"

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
