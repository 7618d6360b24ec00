#include "net/request_log.h"

#include <atomic>

#include "net/curl_url.h"
#include "net/http_types.h"

namespace net {

namespace {

// Written once at start, read by every thread that makes a request.
std::atomic<RequestLogSink> g_requestLogSink{nullptr};

}  // namespace

void SetRequestLogSink(RequestLogSink sink) { g_requestLogSink.store(sink); }

std::string AddressForLog(const std::string& url) {
    if (UrlPtr parsed = ParseUrl(url, CURLU_NON_SUPPORT_SCHEME)) {
        for (const CURLUPart part : {CURLUPART_QUERY, CURLUPART_FRAGMENT, CURLUPART_USER, CURLUPART_PASSWORD,
                                     CURLUPART_OPTIONS})
            curl_url_set(parsed.get(), part, nullptr, 0);
        if (std::optional<std::string> address = UrlPart(parsed.get(), CURLUPART_URL)) return *address;
    }
    // An address the parser cannot read may still hold anything: only what
    // comes before a user part or a query could be shown, so nothing is.
    return "(an address that cannot be read)";
}

std::string FailedRequestLine(const char* name, const std::string& url, const HttpReply& reply) {
    if (reply.ok || url.empty()) return {};
    std::string why;
    if (!reply.error.empty())
        why = reply.error;
    else if (reply.status != 0)
        why = "HTTP status " + std::to_string(reply.status);
    else
        return {};
    return std::string(name && *name ? name : "HTTP") + " request to " + AddressForLog(url) + " failed: " + why;
}

void LogFailedRequest(const char* name, const std::string& url, const HttpReply& reply) {
    const RequestLogSink sink = g_requestLogSink.load();
    if (!sink) return;
    if (const std::string line = FailedRequestLine(name, url, reply); !line.empty()) sink(line);
}

}  // namespace net
