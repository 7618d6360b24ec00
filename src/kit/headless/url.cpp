#include "kit/headless/url.h"

#include <cctype>

#include "net/curl_url.h"
#include "text/hex.h"

namespace kit::headless {

namespace {

// Pages write addresses with spaces and raw UTF-8; a browser sends them
// percent-encoded, and so does the parser with CURLU_URLENCODE.
constexpr unsigned kReadFlags = CURLU_URLENCODE;

net::UrlPtr Parse(const std::string& url) { return net::ParseUrl(url, kReadFlags); }

using net::UrlPart;

}  // namespace

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::optional<std::string> ResolveUrl(const std::string& base, const std::string& reference) {
    // Leading and trailing blanks of an attribute are not part of the address.
    const auto first = reference.find_first_not_of(" \t\r\n\f");
    const std::string ref =
        first == std::string::npos ? std::string() : reference.substr(first, reference.find_last_not_of(" \t\r\n\f") + 1 - first);
    net::UrlPtr handle = Parse(base);
    if (!handle) return std::nullopt;
    // An empty reference is the page itself, without its fragment.
    if (ref.empty()) {
        curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
        return UrlPart(handle.get(), CURLUPART_URL);
    }
    // Setting a relative address on a handle that holds one resolves it.
    if (curl_url_set(handle.get(), CURLUPART_URL, ref.c_str(), kReadFlags) != CURLUE_OK) return std::nullopt;
    return UrlPart(handle.get(), CURLUPART_URL);
}

std::optional<UrlParts> SplitUrl(const std::string& url) {
    net::UrlPtr handle = Parse(url);
    if (!handle) return std::nullopt;
    auto scheme = UrlPart(handle.get(), CURLUPART_SCHEME);
    auto host = UrlPart(handle.get(), CURLUPART_HOST);
    auto path = UrlPart(handle.get(), CURLUPART_PATH);
    if (!scheme || !host) return std::nullopt;
    UrlParts parts{AsciiLower(*scheme), AsciiLower(*host), path && !path->empty() ? *path : "/"};
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    return parts;
}

bool IsWebUrl(const std::string& url) {
    auto parts = SplitUrl(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https");
}

std::optional<std::string> WithQuery(const std::string& url, const std::string& query) {
    // Only an address the parser reads is changed; the query is put in by
    // hand, as it is (it is encoded already), keeping the fragment.
    net::UrlPtr handle = Parse(url);
    if (!handle) return std::nullopt;
    auto normal = UrlPart(handle.get(), CURLUPART_URL);
    if (!normal) return std::nullopt;
    const auto hash = normal->find('#');
    const std::string fragment = hash == std::string::npos ? "" : normal->substr(hash);
    std::string base = normal->substr(0, hash);
    base = base.substr(0, base.find('?'));
    return base + "?" + query + fragment;
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    auto encode = [](const std::string& text, std::string& out) {
        for (unsigned char c : text) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '*' || c == '-' || c == '.' || c == '_';
            if (plain) {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                AppendHex(out, c, HexCase::Upper);
            }
        }
    };
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        encode(name, out);
        out += '=';
        encode(value, out);
    }
    return out;
}

}  // namespace kit::headless
