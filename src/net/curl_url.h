#pragma once
// Addresses read by libcurl's URL parser, the one parser of addresses in the
// program: the HTTP client, the headless browser and the page origins the
// login window trusts all go through it. Header only, like curl_handles.h.

#include <optional>
#include <string>

#include "net/curl_handles.h"

namespace net {

// The address parsed with the parser's flags (CURLU_*); null when it cannot
// be read.
inline UrlPtr ParseUrl(const std::string& url, unsigned flags = 0) {
    UrlPtr handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), flags) != CURLUE_OK) return nullptr;
    return handle;
}

// One part of a parsed address; nothing when the address has none.
inline std::optional<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
    const CurlText text(raw);
    return std::string(text.get());
}

}  // namespace net
