#pragma once
// The cookie store of the headless browser: one libcurl cookie engine, held
// by a share handle that every page load attaches to, so all browsers of the
// process see the same cookies, as they do on a desktop. libcurl reads the
// Set-Cookie headers; the store reads its cookies back as libcurl lists them
// (one Netscape cookie-file line each) and picks those an address would get.

#include <curl/curl.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::headless {

// One cookie as libcurl lists it.
struct CookieLine {
    std::string domain;       // without a leading dot
    bool includeSubdomains = false;  // a domain cookie; else host-only
    std::string path;
    bool secure = false;
    std::int64_t expires = 0;  // seconds since the epoch; 0 for a session cookie
    std::string name;
    std::string value;
};

// Reads one line of libcurl's cookie list; nullopt for anything else.
std::optional<CookieLine> ReadCookieLine(const std::string& line);
// Whether a request to the address would carry the cookie (RFC 6265: the host
// exactly, or within the cookie's domain for a domain cookie; the path a
// prefix ending at a "/"; not expired; Secure ones only over https, or to
// loopback).
bool CookieApplies(const CookieLine& cookie, const std::string& url, std::time_t now);

class CCookieJar {
public:
    CCookieJar();
    ~CCookieJar();
    CCookieJar(const CCookieJar&) = delete;
    CCookieJar& operator=(const CCookieJar&) = delete;

    // Makes a transfer keep its cookies here: it sends what the store holds
    // and stores what the server sets. Safe from any thread.
    bool Attach(CURL* easy) const;

    // "name=value; name2=value2" for every cookie a request to the address
    // would carry, longest path first; nullopt when none.
    std::optional<std::string> CookiesFor(const std::string& url) const;
    // Every cookie held, as libcurl lists them.
    std::vector<std::string> Lines() const;
    // Adds one line in a form libcurl reads: a "Set-Cookie:" header line
    // (which must then name its domain) or a cookie-file line.
    bool Add(const std::string& line);
    // What a page's script does with document.cookie = text: a cookie for the
    // page's host (or, when it names one, for a domain the host lies in).
    // Text that sets nothing is no error.
    void SetFromDocument(const std::string& pageUrl, const std::string& text);
    // Drops the session cookies; persistent ones stay.
    void EndSession();

private:
    struct Share;
    std::unique_ptr<Share> m_share;
};

}  // namespace kit::headless
