#pragma once
// What one HTTP request of the program's client asks and what comes back,
// and the fixed terms every transfer of the client keeps to.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "records/transfer_progress.h"

class CCancelToken;

namespace net {

// The fixed User-Agent of every HTTP request of the client (173 characters).
inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/43.0.2357.130 Safari/537.36 qblink tgp_daemon.exe QBCore/3.43.45.400 "
    "QQBrowser/9.0.2524.400";
// The most a reply body kept in memory may hold: 32 MiB. Every such reply
// is read whole (deciphered, converted, parsed), and none the program asks
// for comes near this; a body that would pass it, whether its length was
// announced or not and counted after content decoding, ends the transfer,
// which then fails like any other failed request with an empty body.
// Transfers into a file are not limited.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{32} << 20;
// Redirects a request follows before it fails; a loop would otherwise keep
// it going for ever.
inline constexpr long kMaxRedirects = 30;

}  // namespace net

// One HTTP request of Fetch. POST of postFields (already form-encoded) when
// they are not empty, else GET.
struct HttpRequest {
    std::string url;
    std::string postFields;
    std::string cookie;          // the Cookie header of this request, when not empty
    std::string referer;         // empty: the request's own address
    std::string acceptEncoding;  // offered and decoded, e.g. "gzip,deflate"
    // When set, a request cancelled before it starts is not sent, and one
    // cancelled while it runs is aborted (within about a second, however
    // long the peer keeps quiet); either way the reply is not ok. Not owned.
    const CCancelToken* cancel = nullptr;
    // What the request is for, in the log line of a failed one ("sign-in",
    // "server areas"): the marketplace's addresses differ only in their
    // query, which the line leaves out.
    const char* name = nullptr;
};

// One multipart upload of FetchFile: the file's bytes as the one part
// fieldName, sent with the file name fileName (the file's base name when it
// is empty) and type contentType.
struct HttpFileRequest {
    std::string url;
    std::string filePath;  // UTF-8, the file system's encoding
    std::string fieldName;
    std::string fileName;  // the part's file name, sent byte for byte
    std::string contentType;
    std::string acceptEncoding;
    const CCancelToken* cancel = nullptr;  // as for HttpRequest; not owned
    TransferProgress progress;             // the file's sending, when set
    const char* name = nullptr;            // as for HttpRequest
};

// What came back, copied out of the client.
struct HttpReply {
    bool ok = false;  // the transfer completed and the final status was 200
    long status = 0;  // the final response's status; 0 when none arrived
    std::string body;
    // The final response's header fields in arrival order, names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    // Why the transfer failed, in libcurl's words (its error buffer); empty
    // when it completed. Never holds the request's query, cookie or fields.
    std::string error;
};
