#pragma once
// One request of the headless browser: a single HTTP exchange over libcurl,
// made on a worker thread. Redirects are not followed here: the browser
// reports every hop and decides on the next one itself.

#include <atomic>
#include <cstddef>
#include <string>

#include "kit/headless/cookie_jar.h"

namespace kit::headless {

struct CPageRequest {
    std::string url;
    bool post = false;
    std::string body;  // application/x-www-form-urlencoded, for a post
    std::string referer;
};

struct CPageReply {
    bool answered = false;  // the server sent a reply (status below)
    int error = 0;          // a navigate-error status when it did not, or the reply cannot be used
    long status = 0;
    std::string redirect;     // the absolute address a redirect points to
    std::string contentType;  // the media type, lower case, without parameters
    std::string charset;      // the charset parameter, if any
    std::string body;
};

struct FetchLimits {
    long connectTimeoutSeconds = 15;
    long stallSeconds = 30;  // a transfer that moves no byte this long fails
    long totalSeconds = 120;
    std::size_t maxBody = 8u << 20;
};

// Makes the request with the store's cookies and keeps what the server sets.
// Returns early, with error NAVERR_DOWNLOAD_FAILURE, once cancelled is set.
CPageReply FetchPage(const CCookieJar& jar, const CPageRequest& request, const std::atomic<bool>& cancelled,
                     const FetchLimits& limits = FetchLimits());

// Reads a Content-Type header's value into the reply's media type and charset.
void ReadContentType(const char* header, CPageReply& reply);

// Whether the reply is a redirect the browser follows.
bool IsRedirect(const CPageReply& reply);

}  // namespace kit::headless
