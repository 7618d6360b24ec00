#pragma once
// One HTTP exchange, from a fresh easy handle to the reply: the core every
// HTTP operation of CDownloader goes through. It keeps nothing between
// calls; what a request sends is all in its arguments.

#include <map>
#include <string>

#include "net/http_types.h"

namespace net {

// The one file part of a multipart upload.
struct UploadPart {
    std::string filePath;  // UTF-8, the file system's encoding
    std::string fieldName;
    std::string contentType;  // empty: the library's choice
    std::string fileName;     // empty: the file's base name
};

struct HttpTransfer {
    HttpRequest request;
    // Header fields added to the request, in byte order of their names.
    const std::map<std::string, std::string>* headers = nullptr;
    // Sent as a multipart form instead of request.postFields, when set.
    const UploadPart* upload = nullptr;
    // The reply's body is written to this file (created or truncated)
    // instead of being kept, when set.
    const std::string* saveTo = nullptr;
    // The sending of the upload, when set.
    const TransferProgress* progress = nullptr;
};

// ok only when the transfer completed and the final status was 200 (or 226).
// Nothing is sent when the address is empty, the upload is no readable
// regular file, or saveTo cannot be opened.
HttpReply RunHttp(const HttpTransfer& transfer);

}  // namespace net
