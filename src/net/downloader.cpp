/*
 * Runs HTTP and FTP transfers one at a time, with a recursive mutex guarding the shared state.
 * Fetch and FetchFile take a whole request and hand the reply to the caller. The Post, Download,
 * PostFile and Ftp calls instead use up the referer and encodings set beforehand and keep their
 * reply in m_last, where GetBody and GetBodySize read it. Callers of this second kind that share
 * the client with other threads need to hold Lock() from the setters until the body is read, or
 * another transfer may come between.
 */
#include "net/downloader.h"

#include <curl/curl.h>

#include <csignal>
#include <utility>

#include "records/cancel_token.h"
#include "net/ftp_transfer.h"
#include "net/http_transfer.h"
#include "net/request_log.h"
#include "text/encoding.h"

namespace {

// Empty text needs no conversion; anything else must convert whole.
bool ToCodePage936(const std::u16string& wide, std::string& out) {
    out.clear();
    return wide.empty() || WideToGbk(wide.data(), wide.size(), out);
}

// A request its caller cancelled ended as it was asked to: no failure to log.
bool Cancelled(const CCancelToken* cancel) { return cancel && cancel->IsCancelled(); }

}  // namespace

bool CDownloader::GlobalInit() {
    // curl_global_init is not thread-safe; doing it here, before any worker
    // exists, keeps the first curl_easy_init on a worker from racing it.
    static std::once_flag once;
    // Keeps the outcome of the single run: a failed initialisation is not tried again, and later
    // calls report the same failure.
    static bool ok = false;
    std::call_once(once, [] {
        // Writing to a connection the peer has closed raises SIGPIPE, which ends the process by
        // default. Ignored, it leaves the write to fail with an ordinary error.
        std::signal(SIGPIPE, SIG_IGN);
        ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ok;
}

CDownloader::CDownloader(bool) {}

CDownloader::~CDownloader() = default;

// The lock moves to the caller and lasts as long as the returned object. Since the mutex is
// recursive, the holder can still call Post and GetBody, which lock it again on the same thread.
std::unique_lock<std::recursive_mutex> CDownloader::Lock() {
    return std::unique_lock<std::recursive_mutex>(m_mutex);
}

// Takes no lock, because a running transfer holds the mutex for its whole length and this call
// would have to wait for it. Fetch and FetchFile look at the mark once they own the mutex.
void CDownloader::EndRequests() { m_end.Cancel(); }

bool CDownloader::Ended() const { return m_end.IsCancelled(); }

// Leaves m_last and the one-shot referer and encodings alone, so it does not disturb a reply kept
// by Post or a download.
HttpReply CDownloader::Fetch(const HttpRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Asked once the client is this request's: one that waited here while
    // another was out does not leave when the program ended meanwhile.
    if (Ended()) return {};
    HttpReply reply = net::RunHttp({.request = request, .headers = &m_headers});
    if (!Cancelled(request.cancel)) net::LogFailedRequest(request.name, request.url, reply);
    return reply;
}

HttpReply CDownloader::FetchFile(const HttpFileRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (Ended()) return {};
    const net::UploadPart part{request.filePath, request.fieldName, request.contentType, request.fileName};
    // An unset progress callback is passed on as a null pointer, not as an empty function. The
    // part is passed by address and lives until this call returns.
    HttpReply reply = net::RunHttp(
        {.request = {.url = request.url, .acceptEncoding = request.acceptEncoding, .cancel = request.cancel},
         .headers = &m_headers,
         .upload = &part,
         .progress = request.progress ? &request.progress : nullptr});
    if (!Cancelled(request.cancel)) net::LogFailedRequest(request.name, request.url, reply);
    return reply;
}

// Each exchange takes the stored value and leaves an empty one, so a referer goes with one request
// only: after SetReferer, Post, Post, the second Post sends none. The caller must already hold the
// mutex.
HttpRequest CDownloader::NextRequest(const std::string& url) {
    return {.url = url,
            .referer = std::exchange(m_referer, {}),
            .acceptEncoding = std::exchange(m_acceptEncoding, {})};
}

// A failed reply replaces the previous one as well, so GetBody does not return an older body after
// a failure.
bool CDownloader::KeepAsLast(HttpReply reply) {
    m_last = std::move(reply);
    return m_last.ok;
}

// All three texts are converted before Post is called; if one fails, nothing is sent, and m_last
// and the one-shot values stay as they were.
bool CDownloader::PostW(const std::u16string& url, const std::u16string& postFields, std::u16string cookie) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string narrowUrl, narrowFields, narrowCookie;
    if (!ToCodePage936(url, narrowUrl) || !ToCodePage936(postFields, narrowFields) ||
        !ToCodePage936(cookie, narrowCookie))
        return false;
    return Post(narrowUrl, narrowFields, std::move(narrowCookie));
}

bool CDownloader::Post(const std::string& url, const std::string& postFields, std::string cookie) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    HttpRequest request = NextRequest(url);
    request.postFields = postFields;
    request.cookie = std::move(cookie);
    return KeepAsLast(net::RunHttp({.request = std::move(request), .headers = &m_headers}));
}

// The pointer leads into m_last and is good only until the next kept reply replaces it. The lock
// taken here ends on return, so it does not protect the pointer. A body may contain zero bytes;
// its length comes from GetBodySize.
const char* CDownloader::GetBody() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_last.body.c_str();
}

std::size_t CDownloader::GetBodySize() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_last.body.size();
}

bool CDownloader::SetReferer(const std::string& referer) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_referer = referer;
    return true;
}

void CDownloader::SetAcceptEncoding(const std::string& encodings) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_acceptEncoding = encodings;
}

bool CDownloader::DownloadWithCookie(const std::string& url, const std::string& cookie,
                                     const std::string& filePath) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    HttpRequest request = NextRequest(url);
    request.cookie = cookie;
    return KeepAsLast(
        net::RunHttp({.request = std::move(request), .headers = &m_headers, .saveTo = &filePath}));
}

bool CDownloader::Download(const std::string& url, const std::string& filePath) {
    return DownloadWithCookie(url, "", filePath);
}

bool CDownloader::PostFile(const std::string& url, const std::string& filePath, const std::string& fieldName,
                           const std::string& contentType) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const net::UploadPart part{filePath, fieldName, contentType};
    return KeepAsLast(net::RunHttp({.request = NextRequest(url), .headers = &m_headers, .upload = &part}));
}

bool CDownloader::AddHeader(const std::string& name, const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // emplace does not overwrite: a name already present keeps its first value and the call
    // returns false. Added headers stay for later HTTP transfers.
    return m_headers.emplace(name, value).second;
}

bool CDownloader::FtpGet(const std::string& url, const std::string& user, const std::string& password) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    NextRequest(url);  // an FTP transfer sends neither, but uses them up
    return KeepAsLast(net::RunFtp({.url = url, .user = user, .password = password}));
}

bool CDownloader::FtpDownload(const std::string& url, const std::string& user, const std::string& password,
                              const std::string& filePath) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Clears the one-shot values, as in FtpGet, so that they do not slip into a later HTTP
    // request.
    NextRequest(url);
    return KeepAsLast(net::RunFtp({.url = url, .user = user, .password = password, .filePath = &filePath}));
}

bool CDownloader::FtpUpload(const std::string& url, const std::string& user, const std::string& password,
                            const std::string& filePath) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    NextRequest(url);
    // Upload has to name its kind, as the two fetching calls rely on the default. Here filePath is
    // the file to read, not the one to write.
    return KeepAsLast(net::RunFtp({.kind = net::FtpTransfer::Kind::Upload,
                                   .url = url,
                                   .user = user,
                                   .password = password,
                                   .filePath = &filePath}));
}
