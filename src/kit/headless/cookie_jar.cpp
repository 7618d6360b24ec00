#include "kit/headless/cookie_jar.h"

#include <arpa/inet.h>

#include <algorithm>
#include <mutex>

#include "kit/headless/url.h"
#include "net/curl_handles.h"

namespace kit::headless {

namespace {

using net::EasyPtr;
using net::SlistPtr;

bool IsIpAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// RFC 6265 5.1.4: the request path matches when it is the cookie's path, or
// continues it after a "/".
bool PathMatches(const std::string& cookiePath, const std::string& requestPath) {
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    return requestPath.size() == cookiePath.size() || (!cookiePath.empty() && cookiePath.back() == '/') ||
           requestPath[cookiePath.size()] == '/';
}

// RFC 6265 5.1.4: the folder of the page, the path a cookie gets that names none.
std::string DefaultPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return "/";
    const auto last = path.rfind('/');
    return last == 0 ? "/" : path.substr(0, last);
}

// Whether one of the cookie text's attributes (after the name=value pair) has
// this name. Only the names are looked at; libcurl reads the rest.
bool NamesAttribute(const std::string& text, const std::string& attribute) {
    std::size_t start = text.find(';');
    while (start != std::string::npos) {
        const std::size_t end = text.find(';', start + 1);
        std::string item = text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        item = item.substr(0, item.find('='));
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        if (first != std::string::npos && AsciiLower(item.substr(first, last + 1 - first)) == attribute) return true;
        start = end;
    }
    return false;
}

std::string WriteLine(const CookieLine& c) {
    return (c.includeSubdomains ? "." : "") + c.domain + "\t" + (c.includeSubdomains ? "TRUE" : "FALSE") + "\t" +
           c.path + "\t" + (c.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(c.expires) + "\t" + c.name + "\t" +
           c.value;
}

std::vector<std::string> ListOf(CURL* easy) {
    std::vector<std::string> lines;
    curl_slist* raw = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &raw) != CURLE_OK) return lines;
    SlistPtr list(raw);
    for (curl_slist* item = list.get(); item; item = item->next)
        if (item->data) lines.emplace_back(item->data);
    return lines;
}

}  // namespace

std::optional<CookieLine> ReadCookieLine(const std::string& text) {
    std::string line = text;
    // libcurl marks HttpOnly cookies this way; scripts cannot read them, but
    // the store's reader gets them, as from the desktop browser's store.
    const std::string httpOnly = "#HttpOnly_";
    if (line.compare(0, httpOnly.size(), httpOnly) == 0) line.erase(0, httpOnly.size());
    if (line.empty() || line[0] == '#') return std::nullopt;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() < 6) {
        const auto tab = line.find('\t', start);
        if (tab == std::string::npos) return std::nullopt;
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));  // the value may hold anything but a line end
    CookieLine cookie;
    cookie.domain = AsciiLower(fields[0]);
    if (!cookie.domain.empty() && cookie.domain[0] == '.') cookie.domain.erase(0, 1);
    cookie.includeSubdomains = fields[1] == "TRUE";
    cookie.path = fields[2].empty() ? "/" : fields[2];
    cookie.secure = fields[3] == "TRUE";
    try {
        cookie.expires = std::stoll(fields[4]);
    } catch (...) {
        return std::nullopt;
    }
    cookie.name = fields[5];
    cookie.value = fields[6];
    if (cookie.domain.empty()) return std::nullopt;
    return cookie;
}

bool CookieApplies(const CookieLine& cookie, const std::string& url, std::time_t now) {
    const auto parts = SplitUrl(url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return false;
    // libcurl sends Secure cookies to loopback over plain http too (desktop
    // browsers count it a secure place as well); what the store reports must
    // be what a page load sends.
    const bool loopback = parts->host == "localhost" || parts->host == "127.0.0.1" || parts->host == "::1";
    if (cookie.secure && parts->scheme != "https" && !loopback) return false;
    if (cookie.expires != 0 && cookie.expires <= now) return false;
    const bool domainMatch =
        parts->host == cookie.domain ||
        (cookie.includeSubdomains && !IsIpAddress(parts->host) && EndsWith(parts->host, "." + cookie.domain));
    return domainMatch && PathMatches(cookie.path, parts->path);
}

struct CCookieJar::Share {
    CURLSH* handle = nullptr;
    // Loads run on workers: libcurl asks for the lock of the data it touches.
    std::mutex locks[CURL_LOCK_DATA_LAST];

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Share*>(self)->locks[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) { static_cast<Share*>(self)->locks[data].unlock(); }

    // A handle for working on the store itself, not for a transfer.
    EasyPtr Easy() const {
        EasyPtr easy(curl_easy_init());
        if (easy && curl_easy_setopt(easy.get(), CURLOPT_SHARE, handle) != CURLE_OK) easy.reset();
        return easy;
    }
};

CCookieJar::CCookieJar() : m_share(std::make_unique<Share>()) {
    m_share->handle = curl_share_init();
    if (!m_share->handle) return;
    curl_share_setopt(m_share->handle, CURLSHOPT_LOCKFUNC, &Share::Lock);
    curl_share_setopt(m_share->handle, CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
    curl_share_setopt(m_share->handle, CURLSHOPT_USERDATA, m_share.get());
    if (curl_share_setopt(m_share->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
        curl_share_cleanup(m_share->handle);
        m_share->handle = nullptr;
    }
}

CCookieJar::~CCookieJar() {
    if (m_share->handle) curl_share_cleanup(m_share->handle);
}

bool CCookieJar::Attach(CURL* easy) const {
    if (!m_share->handle) return false;
    // The empty file name turns the cookie engine on without reading a file.
    return curl_easy_setopt(easy, CURLOPT_SHARE, m_share->handle) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "") == CURLE_OK;
}

std::vector<std::string> CCookieJar::Lines() const {
    if (!m_share->handle) return {};
    EasyPtr easy = m_share->Easy();
    return easy ? ListOf(easy.get()) : std::vector<std::string>{};
}

std::optional<std::string> CCookieJar::CookiesFor(const std::string& url) const {
    const std::time_t now = std::time(nullptr);
    std::vector<CookieLine> matching;
    for (const std::string& line : Lines()) {
        auto cookie = ReadCookieLine(line);
        if (cookie && CookieApplies(*cookie, url, now)) matching.push_back(std::move(*cookie));
    }
    if (matching.empty()) return std::nullopt;
    std::stable_sort(matching.begin(), matching.end(),
                     [](const CookieLine& a, const CookieLine& b) { return a.path.size() > b.path.size(); });
    std::string text;
    for (const CookieLine& c : matching) {
        if (!text.empty()) text += "; ";
        text += c.name + "=" + c.value;
    }
    return text;
}

bool CCookieJar::Add(const std::string& line) {
    if (!m_share->handle || line.find_first_of("\r\n") != std::string::npos) return false;
    EasyPtr easy = m_share->Easy();
    return easy && curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

void CCookieJar::SetFromDocument(const std::string& pageUrl, const std::string& text) {
    const auto parts = SplitUrl(pageUrl);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return;
    if (text.find_first_of("\r\n") != std::string::npos || text.find_first_not_of(" \t;") == std::string::npos)
        return;
    // libcurl reads the text in a store of its own first: a cookie that names
    // no domain belongs to the page's host alone, and one that names a domain
    // must be one the host lies in, which libcurl does not check for lines
    // handed to it directly.
    const bool namesDomain = NamesAttribute(text, "domain");
    std::string header = "Set-Cookie: " + text;
    if (!namesDomain) header += "; domain=" + parts->host;
    if (!NamesAttribute(text, "path")) header += "; path=" + DefaultPath(parts->path);
    EasyPtr scratch(curl_easy_init());
    if (!scratch || curl_easy_setopt(scratch.get(), CURLOPT_COOKIELIST, header.c_str()) != CURLE_OK) return;
    for (const std::string& line : ListOf(scratch.get())) {
        auto cookie = ReadCookieLine(line);
        if (!cookie) continue;
        if (!namesDomain) {
            cookie->domain = parts->host;
            cookie->includeSubdomains = false;
        } else if (parts->host != cookie->domain &&
                   (IsIpAddress(parts->host) || !EndsWith(parts->host, "." + cookie->domain))) {
            continue;
        }
        Add(WriteLine(*cookie));
    }
}

void CCookieJar::EndSession() {
    if (!m_share->handle) return;
    EasyPtr easy = m_share->Easy();
    if (easy) curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "SESS");
}

}  // namespace kit::headless
