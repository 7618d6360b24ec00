#pragma once
// CDownloader: the program's one HTTP (and FTP) client, over libcurl.
//
// Every call is one complete transfer on a fresh easy handle (made by the
// stateless cores in http_transfer.h and ftp_transfer.h). Nothing but the
// reply (and the headers added with AddHeader) survives a call, so a referer,
// cookie or accept-encoding list set before a request applies to that
// request only.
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

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "net/http_types.h"
#include "records/cancel_token.h"

class CDownloader {
public:
    // Initialises libcurl's global state once for the process and ignores
    // SIGPIPE (transfers run with CURLOPT_NOSIGNAL, so a peer closing a socket
    // would otherwise kill us). Call from main before any thread starts; later
    // calls do nothing. False when libcurl cannot be initialised.
    static bool GlobalInit();

    // memorySink is the original client's initial sink; every operation
    // picks the sink it needs, so it changes nothing.
    explicit CDownloader(bool memorySink);
    virtual ~CDownloader();

    CDownloader(const CDownloader&) = delete;
    CDownloader& operator=(const CDownloader&) = delete;

    // One request, serialised with every other use of this instance; the
    // reply is the caller's own copy. Headers added with AddHeader are sent;
    // nothing set for the operations below is used or changed.
    HttpReply Fetch(const HttpRequest& request);

    // PostFile in the same shared form: serialised, cancellable, reply by value.
    HttpReply FetchFile(const HttpFileRequest& request);
    // A Fetch or FetchFile that fails, other than by its own cancel, leaves
    // one line in the program's log (net/request_log.h).

    // The program is ending: from now on no Fetch or FetchFile of this
    // instance leaves, also one that is already waiting for another to end;
    // each gives a failed reply at once. One already on the wire is its
    // caller's to cancel. There is no way back.
    void EndRequests();
    bool Ended() const;

    // Holds the instance for a whole request-and-read sequence (see above).
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock();

    // Converts the three texts to code page 936 and calls Post.
    virtual bool PostW(const std::u16string& url, const std::u16string& postFields, std::u16string cookie);
    // POST of postFields (already form-encoded) when non-empty, else GET. The
    // cookie, when non-empty, is sent as the Cookie header of this request only.
    // True only when the transfer completed and the final status was 200.
    virtual bool Post(const std::string& url, const std::string& postFields, std::string cookie);
    // The last reply of the operations below Fetch, NUL-terminated; valid
    // until the next of them.
    virtual const char* GetBody() const;
    virtual std::size_t GetBodySize() const;
    // Referer of the next operation below Fetch only (Fetch and FetchFile take
    // theirs from the request); without one a request sends its own URL.
    virtual bool SetReferer(const std::string& referer);
    // Encodings to offer and decode ("gzip,deflate") for the next operation
    // below Fetch only.
    virtual void SetAcceptEncoding(const std::string& encodings);
    virtual bool DownloadWithCookie(const std::string& url, const std::string& cookie,
                                    const std::string& filePath);
    // GET whose reply is written to filePath (created or truncated).
    virtual bool Download(const std::string& url, const std::string& filePath);
    // Multipart POST with one part: name fieldName, the file's bytes (sent
    // with its base name as file name) and type contentType.
    virtual bool PostFile(const std::string& url, const std::string& filePath, const std::string& fieldName,
                          const std::string& contentType);
    virtual bool FtpGet(const std::string& url, const std::string& user, const std::string& password);
    // Adds a header to every later HTTP request of this instance. A name
    // already present keeps its first value; the result is then false.
    virtual bool AddHeader(const std::string& name, const std::string& value);
    virtual bool FtpDownload(const std::string& url, const std::string& user, const std::string& password,
                             const std::string& filePath);
    virtual bool FtpUpload(const std::string& url, const std::string& user, const std::string& password,
                           const std::string& filePath);

    // The fixed User-Agent of every HTTP request.
    static constexpr const char* kUserAgent = net::kUserAgent;
    // The most a reply body kept in memory may hold (see net::kMaxReplyBytes).
    static constexpr std::size_t kMaxReplyBytes = net::kMaxReplyBytes;
    // Redirects a request follows before it fails.
    static constexpr long kMaxRedirects = net::kMaxRedirects;

private:
    // Takes what SetReferer and SetAcceptEncoding left for the next operation
    // into a request for url.
    HttpRequest NextRequest(const std::string& url);
    // Keeps the operation's reply as the last one; whether it was ok.
    bool KeepAsLast(HttpReply reply);

    std::string m_referer;                         // of the next operation only
    std::string m_acceptEncoding;                  // of the next operation only
    HttpReply m_last;                              // of the last operation below Fetch
    std::map<std::string, std::string> m_headers;  // std::less<std::string>: byte order
    mutable std::recursive_mutex m_mutex;
    CCancelToken m_end;  // set once by EndRequests; read without the lock
};
