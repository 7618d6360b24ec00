#pragma once
// One FTP transfer, from a fresh easy handle to the reply: the core of
// CDownloader's FTP operations. It keeps nothing between calls.

#include <string>

#include "net/http_types.h"

namespace net {

struct FtpTransfer {
    enum class Kind { Download, Upload };
    Kind kind = Kind::Download;
    std::string url;
    std::string user;
    std::string password;
    // The local file: written by a download (created or truncated), read by
    // an upload. A download without one keeps the body in the reply.
    const std::string* filePath = nullptr;
};

// ok when the server reported the transfer complete (226; 200 from a proxy).
HttpReply RunFtp(const FtpTransfer& transfer);

}  // namespace net
