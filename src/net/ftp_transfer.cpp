/*
 * Runs one FTP download or upload with libcurl, giving up with an empty reply when a step before
 * the transfer fails. The local file is opened first, then the options are set, and the transfer
 * runs last. A download flows through the reply sink into the file or the body, while an upload is
 * pulled from the file by a read callback.
 */
#include "net/ftp_transfer.h"

#include "net/curl_handles.h"
#include "net/curl_url.h"
#include "net/file_handle.h"
#include "net/reply_sink.h"

namespace net {

namespace {

// True when the URL names a port of its own. A fixed CURLOPT_PORT would
// override it, leaving every FTP server not on port 21 out of reach.
bool UrlHasPort(const std::string& url) {
    const UrlPtr parsed = ParseUrl(url);
    return parsed && UrlPart(parsed.get(), CURLUPART_PORT).has_value();
}

// Reading in items of one byte makes the result a byte count, as libcurl expects: with 10 bytes
// left and room for 16 it gives 10, then 0, which ends the upload.
std::size_t ReadFile(char* buffer, std::size_t size, std::size_t count, void* file) {
    if (!file) return 0;
    return std::fread(buffer, 1, size * count, static_cast<std::FILE*>(file));
}

}  // namespace

HttpReply RunFtp(const FtpTransfer& transfer) {
    if (transfer.url.empty()) return {};
    FilePtr file;  // declared before the handle, which reads or writes it
    const EasyPtr easy(curl_easy_init());
    if (!easy) return {};
    const bool upload = transfer.kind == FtpTransfer::Kind::Upload;
    if (transfer.filePath) {
        file.reset(std::fopen(transfer.filePath->c_str(), upload ? "rb" : "wb"));
        if (!file) return {};
    }
    const std::string userPwd = transfer.user + ":" + transfer.password;
    OptionSetter set(easy.get());
    set(CURLOPT_URL, transfer.url.c_str());
    set(CURLOPT_USERPWD, userPwd.c_str());
    if (!UrlHasPort(transfer.url)) set(CURLOPT_PORT, 21L);

    CReplySink sink(file.get());
    if (!upload) {
        sink.ConnectTo(easy.get(), set);
    } else {
        // An upload without a local file stops here, before anything is sent. Measuring the size
        // leaves the stream at its end, so it must be rewound or ReadFile would find nothing to
        // send.
        if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return {};
        const long size = std::ftell(file.get());
        if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return {};
        set(CURLOPT_UPLOAD, 1L);
        set(CURLOPT_READFUNCTION, &ReadFile);
        set(CURLOPT_READDATA, static_cast<void*>(file.get()));
        set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    }
    if (!set.Ok()) return {};

    HttpReply reply;
    long code = 0;
    // On failure status stays 0 and ok false.
    if (curl_easy_perform(easy.get()) == CURLE_OK &&
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) {
        reply.status = code;
        reply.ok = code == 200 || code == 226;
    }
    reply.body = sink.TakeBody();
    return reply;
}

}  // namespace net
