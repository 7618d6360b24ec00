/*
 * Carries out one HTTP exchange on a fresh libcurl handle and turns the outcome into a CPageReply.
 * FetchPage attaches the cookies, sets the options and runs the transfer, during which libcurl
 * calls OnBody and OnProgress; both share one Transfer on FetchPage's stack, and either can end
 * the exchange. A completed exchange counts as answered whatever its status, 404 included, while a
 * failed one leaves answered false and sets error.
 */
#include "kit/headless/page_fetch.h"

#include "kit/headless/url.h"
#include "kit/webbrowser.h"
#include "net/curl_handles.h"

namespace kit::headless {

namespace {

// The headless browser names itself, not the marketplace client it sits in.
const char* const kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) ldx-assistant/1.0";

// Holds borrowed pointers, so the body and the cancel flag must outlive the transfer.
struct Transfer {
    std::string* body;
    std::size_t limit;
    bool tooLarge = false;
    const std::atomic<bool>* cancelled;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Tested before appending, so the body never grows past the limit; one of exactly that size
    // still passes.
    if (t->body->size() + n > t->limit) {
        t->tooLarge = true;
        return 0;  // ends the transfer
    }
    t->body->append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero result makes libcurl abort, so a cancel takes effect at the next progress call.
    return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

int ErrorOf(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return NAVERR_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NAVERR_HOST_NOT_FOUND;
    case CURLE_COULDNT_CONNECT:
        return NAVERR_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return NAVERR_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return NAVERR_SECURITY_PROBLEM;
    default:
        return NAVERR_DOWNLOAD_FAILURE;
    }
}

}  // namespace

// The value Text/HTML; charset="GBK" gives the type "text/html" and the charset "GBK", whose case
// is kept. A null header leaves the reply as it was.
void ReadContentType(const char* header, CPageReply& reply) {
    if (!header) return;
    const std::string text = header;
    const auto semi = text.find(';');
    std::string type = text.substr(0, semi);
    const auto first = type.find_first_not_of(" \t");
    const auto last = type.find_last_not_of(" \t");
    reply.contentType = first == std::string::npos ? "" : AsciiLower(type.substr(first, last + 1 - first));
    // The charset parameter, quoted or not.
    const std::string lower = AsciiLower(text);
    // Lowering ASCII letters keeps the length, so an offset found in the lowered copy fits the
    // original text. Without a semicolon the search starts at the end and finds nothing.
    const auto at = lower.find("charset=", semi == std::string::npos ? text.size() : semi);
    if (at == std::string::npos) return;
    std::string value = text.substr(at + 8);
    value = value.substr(0, value.find(';'));
    value.erase(0, value.find_first_not_of(" \t\""));
    const auto end = value.find_last_not_of(" \t\"");
    reply.charset = end == std::string::npos ? "" : value.substr(0, end + 1);
}

bool IsRedirect(const CPageReply& reply) {
    const long s = reply.status;
    // A 304 is not followed even if it carries an address, nor is a listed status that has none.
    return reply.answered && !reply.redirect.empty() && (s == 301 || s == 302 || s == 303 || s == 307 || s == 308);
}

CPageReply FetchPage(const CCookieJar& jar, const CPageRequest& request, const std::atomic<bool>& cancelled,
                     const FetchLimits& limits) {
    CPageReply reply;
    const net::EasyPtr easy(curl_easy_init());
    if (!easy || !jar.Attach(easy.get())) {
        reply.error = NAVERR_DOWNLOAD_FAILURE;
        return reply;
    }
    Transfer transfer{&reply.body, limits.maxBody, false, &cancelled};
    // libcurl keeps only a pointer to this list, so it must live until the transfer is over.
    net::SlistPtr headers;
    // A line that finds no memory is left out; the request still goes.
    auto add = [&headers](const char* line) { net::AppendHeader(headers, line); };
    add("Accept: text/html,application/xhtml+xml,*/*;q=0.8");
    add("Accept-Language: zh-CN,zh;q=0.9,en;q=0.5");
    if (request.post) add("Content-Type: application/x-www-form-urlencoded");

    // NOSIGNAL matters because this runs on worker threads, where libcurl must not use signals for
    // timeouts. NOPROGRESS has to be 0 or OnProgress is never called.
    net::OptionSetter set(easy.get());
    set(CURLOPT_URL, request.url.c_str())
        (CURLOPT_PROTOCOLS_STR, "http,https")
        (CURLOPT_FOLLOWLOCATION, 0L)
        (CURLOPT_NOSIGNAL, 1L)
        (CURLOPT_USERAGENT, kUserAgent)
        (CURLOPT_HTTPHEADER, headers.get())
        (CURLOPT_ACCEPT_ENCODING, "")
        (CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds)
        (CURLOPT_LOW_SPEED_LIMIT, 1L)
        (CURLOPT_LOW_SPEED_TIME, limits.stallSeconds)
        (CURLOPT_TIMEOUT, limits.totalSeconds)
        (CURLOPT_WRITEFUNCTION, &OnBody)
        (CURLOPT_WRITEDATA, &transfer)
        (CURLOPT_NOPROGRESS, 0L)
        (CURLOPT_XFERINFOFUNCTION, &OnProgress)
        (CURLOPT_XFERINFODATA, &transfer);
    if (!request.referer.empty()) set(CURLOPT_REFERER, request.referer.c_str());
    // The size is set before the copy, because COPYPOSTFIELDS uses it to know how many bytes to
    // take.
    if (request.post)
        set(CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()))(CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    if (!set.Ok()) {
        reply.error = NAVERR_DOWNLOAD_FAILURE;
        return reply;
    }
    const CURLcode code = curl_easy_perform(easy.get());
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
        // Stopping on purpose shows up in libcurl as a write or callback error, so an oversized or
        // cancelled transfer is reported as a download failure directly.
        reply.error = transfer.tooLarge || cancelled.load() ? NAVERR_DOWNLOAD_FAILURE : ErrorOf(code);
        // OnBody writes straight into the reply, so a partial body has to be dropped here.
        reply.body.clear();
        return reply;
    }
    reply.answered = true;
    reply.status = status;
    const char* type = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK) ReadContentType(type, reply);
    // libcurl works out the absolute address a Location header points to.
    const char* target = nullptr;
    // The string belongs to the handle, so it is copied before the handle is freed on return.
    if (curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) reply.redirect = target;
    return reply;
}

}  // namespace kit::headless
