#pragma once
// CDownloader: the program's one HTTP (and FTP) client, over libcurl.
//
// Every call is one complete transfer on a fresh easy handle: open, set up,
// perform, reset. Nothing but the reply body (and the headers added with
// AddHeader) survives a call, so a referer, cookie or accept-encoding list set
// before a request applies to that request only.
//
// Strings are byte strings; the class converts no text except in PostW. File
// paths are narrow text in the file system's encoding, which is UTF-8 here:
// callers holding a wide path convert it with WideToUtf8, never to code page 936.
//
// Sharing: one instance is shared by the UI thread and the worker tasks.
// Fetch is the call for that shared use: it makes one request and hands its
// reply back by value, serialised inside the call, so a caller never holds a
// lock and never reads a body another thread's request replaced:
//
//     const HttpReply reply = downloader.Fetch({.url = url});
//     if (reply.ok) Read(reply.body);
//
// The operations below it keep the one-instance-per-sequence shape of the
// original client (set a referer, post, read GetBody). Each locks the
// instance for its own duration; a caller that mixes them on the shared
// instance must hold Lock() from the first call of its sequence until it has
// copied the body out. The lock is recursive.

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/transfer_progress.h"

class CCancelToken;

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
};

// One multipart upload of FetchFile: the file's bytes as the one part
// fieldName, sent with the file's base name and type contentType.
struct HttpFileRequest {
    std::string url;
    std::string filePath;  // UTF-8, the file system's encoding
    std::string fieldName;
    std::string contentType;
    std::string acceptEncoding;
    const CCancelToken* cancel = nullptr;  // as for HttpRequest; not owned
    TransferProgress progress;             // the file's sending, when set
};

// What came back, copied out of the client.
struct HttpReply {
    bool ok = false;  // the transfer completed and the final status was 200
    long status = 0;  // the final response's status; 0 when none arrived
    std::string body;
    // The final response's header fields in arrival order, names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
};

class CDownloader {
public:
    // Initialises libcurl's global state once for the process and ignores
    // SIGPIPE (transfers run with CURLOPT_NOSIGNAL, so a peer closing a socket
    // would otherwise kill us). Call from main before any thread starts; later
    // calls do nothing. False when libcurl cannot be initialised.
    static bool GlobalInit();

    // memorySink: initial sink (true: reply bytes go to the body). Every
    // operation sets the sink it needs anyway.
    explicit CDownloader(bool memorySink);
    virtual ~CDownloader();

    CDownloader(const CDownloader&) = delete;
    CDownloader& operator=(const CDownloader&) = delete;

    // One request, serialised with every other use of this instance; the
    // reply is the caller's own copy. Headers added with AddHeader are sent.
    HttpReply Fetch(const HttpRequest& request);

    // PostFile in the same shared form: serialised, cancellable, reply by value.
    HttpReply FetchFile(const HttpFileRequest& request);

    // Holds the instance for a whole request-and-read sequence (see above).
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock();

    // Converts the three texts to code page 936 and calls Post.
    virtual bool PostW(const std::u16string& url, const std::u16string& postFields,
                       std::u16string cookie);
    // POST of postFields (already form-encoded) when non-empty, else GET. The
    // cookie, when non-empty, is sent as the Cookie header of this request only.
    // True only when the transfer completed and the final status was 200.
    virtual bool Post(const std::string& url, const std::string& postFields, std::string cookie);
    // The last reply, NUL-terminated; valid until the next operation.
    virtual const char* GetBody() const;
    virtual std::size_t GetBodySize() const;
    // Referer of the next request only; without one a request sends its own URL.
    virtual bool SetReferer(const std::string& referer);
    // Encodings to offer and decode ("gzip,deflate") for the next request only.
    virtual void SetAcceptEncoding(const std::string& encodings);
    virtual bool DownloadWithCookie(const std::string& url, const std::string& cookie,
                                    const std::string& filePath);
    // GET whose reply is written to filePath (created or truncated).
    virtual bool Download(const std::string& url, const std::string& filePath);
    // Multipart POST with one part: name fieldName, the file's bytes (sent
    // with its base name as file name) and type contentType.
    virtual bool PostFile(const std::string& url, const std::string& filePath,
                          const std::string& fieldName, const std::string& contentType);
    virtual bool FtpGet(const std::string& url, const std::string& user,
                        const std::string& password);
    // Adds a header to every later HTTP request of this instance. A name
    // already present keeps its first value; the result is then false.
    virtual bool AddHeader(const std::string& name, const std::string& value);
    virtual bool FtpDownload(const std::string& url, const std::string& user,
                             const std::string& password, const std::string& filePath);
    virtual bool FtpUpload(const std::string& url, const std::string& user,
                           const std::string& password, const std::string& filePath);

    // The fixed User-Agent of every HTTP request.
    static const char* const kUserAgent;
    // The most a reply body kept in memory may hold: 32 MiB. Every such reply
    // is read whole (deciphered, converted, parsed), and none the program asks
    // for comes near this; a body that would pass it, whether its length was
    // announced or not and counted after content decoding, ends the transfer,
    // which then fails like any other failed request with an empty body.
    // Transfers into a file are not limited.
    static constexpr std::size_t kMaxReplyBytes = std::size_t{32} << 20;
    // Redirects a request follows before it fails; a loop would otherwise
    // keep it going for ever.
    static constexpr long kMaxRedirects = 30;

private:
    struct EasyDeleter { void operator()(CURL* h) const noexcept; };
    struct SlistDeleter { void operator()(curl_slist* l) const noexcept; };
    struct MimeDeleter { void operator()(curl_mime* m) const noexcept; };
    struct FileCloser { void operator()(std::FILE* f) const noexcept; };

    enum class Kind { Http, FtpDownload, FtpUpload };
    // What one operation asks of the request procedure.
    struct Request {
        Kind kind = Kind::Http;
        bool memorySink = true;
        const std::string* url = nullptr;
        const std::string* postFields = nullptr;  // HTTP only
        const std::string* cookie = nullptr;      // HTTP only; null keeps the stored one
        const std::string* filePath = nullptr;    // local file, null for none
        const char* fileMode = nullptr;           // "wb" or "rb"
        const std::string* user = nullptr;        // FTP only
        const std::string* password = nullptr;    // FTP only
    };

    bool Open();
    bool Run(const Request& request);
    // The three FTP operations: into the body when filePath is null, else to
    // or from that file.
    bool RunFtp(Kind kind, const std::string& url, const std::string& user, const std::string& password,
                const std::string* filePath);
    bool SetUp(const Request& request);
    bool SetUpHttp();
    bool SetUpFtp(const Request& request);
    bool Perform();
    void Reset();
    // The finished request's status, body and headers, moved out of the client.
    HttpReply TakeReply(bool ok);
    static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t ReadCallback(char* buffer, std::size_t size, std::size_t count, void* self);
    static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* self);
    static int ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    // Passes the body's sending on to m_progress when it has moved forward.
    void ReportProgress(curl_off_t done, curl_off_t total);
    // After a successful transfer: the last call says the whole body went.
    void FinishProgress();

    bool m_memorySink;
    bool m_opened = false;
    std::unique_ptr<CURL, EasyDeleter> m_handle;
    std::unique_ptr<curl_slist, SlistDeleter> m_headerList;
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::string m_url;
    std::string m_referer;
    std::string m_acceptEncoding;
    std::string m_postFields;
    std::string m_cookie;
    std::string m_body;
    long m_status = 0;                                          // of the last HTTP reply
    std::vector<std::pair<std::string, std::string>> m_replyHeaders;  // of the last HTTP reply
    std::string m_filePath;
    std::map<std::string, std::string> m_headers;  // std::less<std::string>: byte order
    std::unique_ptr<curl_mime, MimeDeleter> m_formpost;  // PostFile only
    std::string m_userPwd;                               // FTP only
    const CCancelToken* m_cancel = nullptr;              // of the running Fetch only
    const TransferProgress* m_progress = nullptr;        // of the running FetchFile only
    std::uint64_t m_progressDone = 0;                    // what m_progress was told last
    std::uint64_t m_progressTotal = 0;
    mutable std::recursive_mutex m_mutex;
};
