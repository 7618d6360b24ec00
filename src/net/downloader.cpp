#include "net/downloader.h"

#include "net/cancel_token.h"
#include "text/encoding.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <csignal>
#include <string_view>

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
    void operator()(char* s) const noexcept { curl_free(s); }
};

// True when the URL names a port of its own. A fixed CURLOPT_PORT would
// override it, leaving every FTP server not on port 21 out of reach.
bool UrlHasPort(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* raw = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_PORT, &raw, 0) != CURLUE_OK) return false;
    std::unique_ptr<char, CurlStringDeleter> port(raw);
    return port != nullptr;
}

// Empty text needs no conversion; anything else must convert whole.
bool ToCodePage936(const std::u16string& wide, std::string& out) {
    out.clear();
    return wide.empty() || WideToGbk(wide.data(), wide.size(), out);
}

// Collects the first failure of a run of curl_easy_setopt calls.
class OptionSetter {
public:
    explicit OptionSetter(CURL* handle) : m_handle(handle) {}
    template <typename T>
    OptionSetter& operator()(CURLoption option, T value) {
        if (m_result == CURLE_OK) m_result = curl_easy_setopt(m_handle, option, value);
        return *this;
    }
    bool Ok() const { return m_result == CURLE_OK; }

private:
    CURL* m_handle;
    CURLcode m_result = CURLE_OK;
};

}  // namespace

const char* const CDownloader::kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/43.0.2357.130 Safari/537.36 qblink tgp_daemon.exe QBCore/3.43.45.400 "
    "QQBrowser/9.0.2524.400";

void CDownloader::EasyDeleter::operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
void CDownloader::SlistDeleter::operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
void CDownloader::MimeDeleter::operator()(curl_mime* m) const noexcept { curl_mime_free(m); }
void CDownloader::FileCloser::operator()(std::FILE* f) const noexcept { std::fclose(f); }

bool CDownloader::GlobalInit() {
    // curl_global_init is not thread-safe; doing it here, before any worker
    // exists, keeps the first curl_easy_init on a worker from racing it.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);
        ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ok;
}

CDownloader::CDownloader(bool memorySink) : m_memorySink(memorySink) {}

CDownloader::~CDownloader() { Reset(); }

std::unique_lock<std::recursive_mutex> CDownloader::Lock() {
    return std::unique_lock<std::recursive_mutex>(m_mutex);
}

bool CDownloader::PostW(const std::u16string& url, const std::u16string& postFields,
                        std::u16string cookie) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string narrowUrl, narrowFields, narrowCookie;
    if (!ToCodePage936(url, narrowUrl) || !ToCodePage936(postFields, narrowFields) ||
        !ToCodePage936(cookie, narrowCookie))
        return false;
    return Post(narrowUrl, narrowFields, std::move(narrowCookie));
}

bool CDownloader::Post(const std::string& url, const std::string& postFields, std::string cookie) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Request request;
    request.memorySink = true;
    request.url = &url;
    request.postFields = &postFields;
    request.cookie = &cookie;
    return Run(request);
}

HttpReply CDownloader::Fetch(const HttpRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (request.cancel && request.cancel->IsCancelled()) return HttpReply{};
    m_referer = request.referer;
    m_acceptEncoding = request.acceptEncoding;
    m_cancel = request.cancel;
    const bool ok = Post(request.url, request.postFields, request.cookie);
    m_cancel = nullptr;
    return TakeReply(ok);
}

HttpReply CDownloader::FetchFile(const HttpFileRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (request.cancel && request.cancel->IsCancelled()) return HttpReply{};
    m_acceptEncoding = request.acceptEncoding;
    m_cancel = request.cancel;
    m_progress = request.progress ? &request.progress : nullptr;
    m_progressDone = m_progressTotal = 0;
    const bool ok = PostFile(request.url, request.filePath, request.fieldName, request.contentType);
    m_cancel = nullptr;
    m_progress = nullptr;
    return TakeReply(ok);
}

HttpReply CDownloader::TakeReply(bool ok) {
    HttpReply reply;
    reply.ok = ok;
    reply.status = m_status;
    reply.body = std::move(m_body);
    m_body.clear();
    reply.headers = std::move(m_replyHeaders);
    m_replyHeaders.clear();
    return reply;
}

const char* CDownloader::GetBody() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_body.c_str();
}

std::size_t CDownloader::GetBodySize() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_body.size();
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
    m_cookie = cookie;
    return Download(url, filePath);
}

bool CDownloader::Download(const std::string& url, const std::string& filePath) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::string noFields;
    Request request;
    request.memorySink = false;
    request.url = &url;
    request.postFields = &noFields;
    request.filePath = &filePath;
    request.fileMode = "wb";
    return Run(request);
}

bool CDownloader::PostFile(const std::string& url, const std::string& filePath,
                           const std::string& fieldName, const std::string& contentType) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!Open()) return false;
    m_memorySink = true;

    // The library reads the file only while sending; make sure it is there
    // now so an unreadable file fails before anything goes out. A directory
    // opens fine here and would go out as an empty part.
    bool built = false;
    std::unique_ptr<std::FILE, FileCloser> probe(std::fopen(filePath.c_str(), "rb"));
    struct stat info {};
    if (probe && ::fstat(::fileno(probe.get()), &info) == 0 && S_ISREG(info.st_mode)) {
        m_formpost.reset(curl_mime_init(m_handle.get()));
        curl_mimepart* part = m_formpost ? curl_mime_addpart(m_formpost.get()) : nullptr;
        // curl_mime_filedata also sets the part's file name to the base name.
        built = part && curl_mime_name(part, fieldName.c_str()) == CURLE_OK &&
                curl_mime_filedata(part, filePath.c_str()) == CURLE_OK &&
                (contentType.empty() || curl_mime_type(part, contentType.c_str()) == CURLE_OK);
    }
    if (!built) {
        Reset();
        return false;
    }

    const std::string noFields;
    Request request;
    request.memorySink = true;
    request.url = &url;
    request.postFields = &noFields;
    request.filePath = &filePath;  // kept for the record; the library opens it
    return Run(request);
}

bool CDownloader::FtpGet(const std::string& url, const std::string& user,
                         const std::string& password) {
    return RunFtp(Kind::FtpDownload, url, user, password, nullptr);
}

bool CDownloader::AddHeader(const std::string& name, const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_headers.emplace(name, value).second;
}

bool CDownloader::FtpDownload(const std::string& url, const std::string& user,
                              const std::string& password, const std::string& filePath) {
    return RunFtp(Kind::FtpDownload, url, user, password, &filePath);
}

bool CDownloader::FtpUpload(const std::string& url, const std::string& user,
                            const std::string& password, const std::string& filePath) {
    return RunFtp(Kind::FtpUpload, url, user, password, &filePath);
}

bool CDownloader::RunFtp(Kind kind, const std::string& url, const std::string& user, const std::string& password,
                         const std::string* filePath) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Request request;
    request.kind = kind;
    request.memorySink = filePath == nullptr;
    request.url = &url;
    request.user = &user;
    request.password = &password;
    request.filePath = filePath;
    if (filePath) request.fileMode = kind == Kind::FtpUpload ? "rb" : "wb";
    return Run(request);
}

bool CDownloader::Open() {
    // PostFile opens the handle first to build its form on it; Run then keeps it.
    if (m_opened) return true;
    m_handle.reset(curl_easy_init());
    if (!m_handle) return false;
    m_url.clear();
    m_body.clear();
    m_filePath.clear();
    m_opened = true;
    return true;
}

// Set-up, transfer and reset in one go: no set-up outlives its operation.
bool CDownloader::Run(const Request& request) {
    if (!Open()) return false;
    m_memorySink = request.memorySink;
    const bool ok = SetUp(request) && Perform();
    Reset();
    return ok;
}

bool CDownloader::SetUp(const Request& request) {
    if (request.url->empty()) return false;

    m_url = *request.url;
    if (request.postFields) m_postFields = *request.postFields;
    if (request.cookie) m_cookie = *request.cookie;
    if (request.filePath) m_filePath = *request.filePath;
    m_body.clear();
    m_status = 0;
    m_replyHeaders.clear();

    if (request.fileMode) {
        m_file.reset(std::fopen(m_filePath.c_str(), request.fileMode));
        if (!m_file) return false;
    }
    return request.kind == Kind::Http ? SetUpHttp() : SetUpFtp(request);
}

bool CDownloader::SetUpHttp() {
    OptionSetter set(m_handle.get());
    set(CURLOPT_URL, m_url.c_str());

    for (const auto& [name, value] : m_headers) {
        const std::string line = name + ":" + value;
        curl_slist* head = curl_slist_append(m_headerList.get(), line.c_str());
        if (!head) return false;  // out of memory; the list built so far is still ours
        m_headerList.release();
        m_headerList.reset(head);
    }
    if (m_headerList) set(CURLOPT_HTTPHEADER, m_headerList.get());

    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_REFERER, m_referer.empty() ? m_url.c_str() : m_referer.c_str());
    if (m_formpost) set(CURLOPT_MIMEPOST, m_formpost.get());
    if (!m_acceptEncoding.empty()) set(CURLOPT_ACCEPT_ENCODING, m_acceptEncoding.c_str());
    set(CURLOPT_FOLLOWLOCATION, 1L);
    // Without a limit the library this program is built with follows a
    // redirect loop for ever; the one libcurl itself took up later ends it.
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_NOSIGNAL, 1L);
    if (!m_postFields.empty()) {
        set(CURLOPT_POST, 1L);
        // Sized explicitly: the fields are bytes, not a C string.
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_postFields.size()));
        set(CURLOPT_POSTFIELDS, m_postFields.c_str());
    } else if (!m_formpost) {
        set(CURLOPT_POST, 0L);
    }
    if (!m_cookie.empty()) set(CURLOPT_COOKIE, m_cookie.c_str());
    set(CURLOPT_WRITEFUNCTION, &CDownloader::WriteCallback);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    // An announced length over the limit fails before any of the body comes.
    if (m_memorySink) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    set(CURLOPT_HEADERFUNCTION, &CDownloader::HeaderCallback);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (m_cancel || m_progress) {
        // The progress callback runs while the transfer waits too, so it is
        // where a cancel reaches a peer that never answers.
        set(CURLOPT_XFERINFOFUNCTION, &CDownloader::ProgressCallback);
        set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
        set(CURLOPT_NOPROGRESS, 0L);
    }
    return set.Ok();
}

bool CDownloader::SetUpFtp(const Request& request) {
    OptionSetter set(m_handle.get());
    m_userPwd = *request.user + ":" + *request.password;
    set(CURLOPT_URL, m_url.c_str());
    set(CURLOPT_USERPWD, m_userPwd.c_str());
    if (!UrlHasPort(m_url)) set(CURLOPT_PORT, 21L);

    if (request.kind == Kind::FtpDownload) {
        set(CURLOPT_WRITEFUNCTION, &CDownloader::WriteCallback);
        set(CURLOPT_WRITEDATA, static_cast<void*>(this));
        if (m_memorySink) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    } else {
        std::FILE* file = m_file.get();
        if (std::fseek(file, 0, SEEK_END) != 0) return false;
        const long size = std::ftell(file);
        if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
        set(CURLOPT_UPLOAD, 1L);
        set(CURLOPT_READFUNCTION, &CDownloader::ReadCallback);
        set(CURLOPT_READDATA, static_cast<void*>(this));
        set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    }
    return set.Ok();
}

bool CDownloader::Perform() {
    const CURLcode result = curl_easy_perform(m_handle.get());
    m_headerList.reset();
    m_file.reset();
    if (result != CURLE_OK) return false;
    long code = 0;
    if (curl_easy_getinfo(m_handle.get(), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return false;
    m_status = code;
    const bool ok = code == 200 || code == 226;  // 226: FTP transfer complete
    if (ok && m_progress) FinishProgress();
    return ok;
}

void CDownloader::Reset() {
    m_file.reset();
    m_handle.reset();  // before the form and header list it may still point at
    m_formpost.reset();
    m_headerList.reset();
    m_opened = false;
    m_url.clear();
    m_filePath.clear();
    m_referer.clear();
    m_cookie.clear();
    m_postFields.clear();
    m_acceptEncoding.clear();
    m_userPwd.clear();
}

std::size_t CDownloader::WriteCallback(char* data, std::size_t size, std::size_t count, void* self) {
    auto* downloader = static_cast<CDownloader*>(self);
    if (!downloader) return 0;
    const std::size_t bytes = size * count;
    if (downloader->m_memorySink) {
        if (bytes > kMaxReplyBytes - downloader->m_body.size()) {
            std::string().swap(downloader->m_body);
            return 0;  // anything but bytes ends the transfer with CURLE_WRITE_ERROR
        }
        // A reply that says its length gets its room at once instead of
        // growing (and being copied) as it arrives. The length is the
        // server's word: a larger body still grows, a smaller one leaves
        // room unused (it is never more than the reply limit).
        if (downloader->m_body.empty()) {
            curl_off_t length = -1;
            if (curl_easy_getinfo(downloader->m_handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK &&
                length > 0 && static_cast<std::uint64_t>(length) <= kMaxReplyBytes)
                downloader->m_body.reserve(static_cast<std::size_t>(length));
        }
        downloader->m_body.append(data, bytes);
        return bytes;
    }
    if (!downloader->m_file) return 0;
    return std::fwrite(data, 1, bytes, downloader->m_file.get());
}

// Header lines of every response of a transfer arrive here, redirects and
// interim replies included: a status line starts the list afresh, so what is
// left at the end belongs to the final response.
std::size_t CDownloader::HeaderCallback(char* data, std::size_t size, std::size_t count, void* self) {
    auto* downloader = static_cast<CDownloader*>(self);
    const std::size_t bytes = size * count;
    if (!downloader) return 0;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        downloader->m_replyHeaders.clear();
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return bytes;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    downloader->m_replyHeaders.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return bytes;
}

int CDownloader::ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t upTotal, curl_off_t upNow) {
    auto* downloader = static_cast<CDownloader*>(self);
    if (!downloader) return 0;
    if (downloader->m_progress) downloader->ReportProgress(upNow, upTotal);
    // Non-zero aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
    return downloader->m_cancel && downloader->m_cancel->IsCancelled() ? 1 : 0;
}

void CDownloader::ReportProgress(curl_off_t done, curl_off_t total) {
    // libcurl says 0 of 0 until it knows the body's size, and starts counting
    // afresh when a redirect sends the body again; neither may look like the
    // sending went backwards.
    if (total <= 0 || done < 0) return;
    const auto whole = static_cast<std::uint64_t>(total);
    const std::uint64_t now = std::min(static_cast<std::uint64_t>(done), whole);
    if (m_progressTotal == 0) m_progressTotal = whole;
    if (whole != m_progressTotal || now <= m_progressDone) return;
    m_progressDone = now;
    (*m_progress)(now, whole);
}

void CDownloader::FinishProgress() {
    curl_off_t total = 0;
    if (curl_easy_getinfo(m_handle.get(), CURLINFO_CONTENT_LENGTH_UPLOAD_T, &total) != CURLE_OK || total <= 0)
        total = static_cast<curl_off_t>(m_progressTotal);
    // The last progress call of a transfer may come before its last bytes.
    ReportProgress(total, total);
}

std::size_t CDownloader::ReadCallback(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto* downloader = static_cast<CDownloader*>(self);
    if (!downloader || !downloader->m_file) return 0;
    return std::fread(buffer, 1, size * count, downloader->m_file.get());
}
