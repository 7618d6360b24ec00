#include "net/http_transfer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "records/cancel_token.h"
#include "net/curl_handles.h"
#include "net/file_handle.h"
#include "net/reply_sink.h"

namespace net {

namespace {

// What the callbacks of one exchange work on.
class CExchange {
public:
    CExchange(CURL* easy, std::FILE* file, const CCancelToken* cancel, const TransferProgress* progress)
        : m_easy(easy), m_sink(file), m_cancel(cancel), m_progress(progress) {}

    bool SetUp(OptionSetter& set) {
        m_sink.ConnectTo(m_easy, set);
        set(CURLOPT_HEADERFUNCTION, &CExchange::OnHeader);
        set(CURLOPT_HEADERDATA, static_cast<void*>(this));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        m_errorText[0] = '\0';
        set(CURLOPT_ERRORBUFFER, m_errorText);
        if (m_cancel || m_progress) {
            // The progress callback runs while the transfer waits too, so it
            // is where a cancel reaches a peer that never answers.
            set(CURLOPT_XFERINFOFUNCTION, &CExchange::OnProgress);
            set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
            set(CURLOPT_NOPROGRESS, 0L);
        }
        return set.Ok();
    }

    HttpReply Perform(const HttpRequest& request) {
        HttpReply reply;
        const CURLcode result = curl_easy_perform(m_easy);
        long code = 0;
        if (result == CURLE_OK && curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) {
            reply.status = code;
            reply.ok = code == 200 || code == 226;
            if (reply.ok && m_progress) FinishProgress();
        } else {
            reply.error = ErrorText(result, request);
        }
        reply.body = m_sink.TakeBody();
        reply.headers = std::move(m_headers);
        return reply;
    }

private:
    // The error buffer says more than the code (which certificate check
    // failed, which host did not answer). It goes to the log, so when it
    // quotes anything the request carried besides its address, the code's
    // plain text stands in.
    std::string ErrorText(CURLcode result, const HttpRequest& request) const {
        std::string text = m_errorText[0] ? m_errorText : curl_easy_strerror(result);
        const std::size_t query = request.url.find('?');
        for (const std::string_view carried :
             {query == std::string::npos ? std::string_view() : std::string_view(request.url).substr(query + 1),
              std::string_view(request.cookie), std::string_view(request.postFields)})
            if (!carried.empty() && text.find(carried) != std::string::npos) return curl_easy_strerror(result);
        return text;
    }

    // Header lines of every response of a transfer arrive here, redirects and
    // interim replies included: a status line starts the list afresh, so what
    // is left at the end belongs to the final response.
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto* exchange = static_cast<CExchange*>(self);
        const std::size_t bytes = size * count;
        if (!exchange) return 0;
        std::string_view line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            exchange->m_headers.clear();
            return bytes;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return bytes;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        exchange->m_headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        return bytes;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t upTotal, curl_off_t upNow) {
        auto* exchange = static_cast<CExchange*>(self);
        if (!exchange) return 0;
        if (exchange->m_progress) exchange->ReportProgress(upNow, upTotal);
        // Non-zero aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
        return exchange->m_cancel && exchange->m_cancel->IsCancelled() ? 1 : 0;
    }

    // Passes the body's sending on when it has moved forward. libcurl says 0
    // of 0 until it knows the body's size, and starts counting afresh when a
    // redirect sends the body again; neither may look like the sending went
    // backwards.
    void ReportProgress(curl_off_t done, curl_off_t total) {
        if (total <= 0 || done < 0) return;
        const auto whole = static_cast<std::uint64_t>(total);
        const std::uint64_t now = std::min(static_cast<std::uint64_t>(done), whole);
        if (m_progressTotal == 0) m_progressTotal = whole;
        if (whole != m_progressTotal || now <= m_progressDone) return;
        m_progressDone = now;
        (*m_progress)(now, whole);
    }

    // After a successful transfer: the last call says the whole body went
    // (the last progress call of a transfer may come before its last bytes).
    void FinishProgress() {
        curl_off_t total = 0;
        if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &total) != CURLE_OK || total <= 0)
            total = static_cast<curl_off_t>(m_progressTotal);
        ReportProgress(total, total);
    }

    CURL* m_easy;
    CReplySink m_sink;
    const CCancelToken* m_cancel;
    const TransferProgress* m_progress;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::uint64_t m_progressDone = 0;  // what m_progress was told last
    std::uint64_t m_progressTotal = 0;
    char m_errorText[CURL_ERROR_SIZE];
};

// The upload as a one-part form on the handle. The library reads the file
// only while sending; it is checked now so an unreadable file fails before
// anything goes out. A directory opens fine and would go out as an empty part.
MimePtr BuildForm(CURL* easy, const UploadPart& upload) {
    const FilePtr probe(std::fopen(upload.filePath.c_str(), "rb"));
    struct stat info {};
    if (!probe || ::fstat(::fileno(probe.get()), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    MimePtr form(curl_mime_init(easy));
    curl_mimepart* part = form ? curl_mime_addpart(form.get()) : nullptr;
    // curl_mime_filedata also sets the part's file name to the base name;
    // a name given replaces it and goes out as its bytes are.
    const bool built =
        part && curl_mime_name(part, upload.fieldName.c_str()) == CURLE_OK &&
        curl_mime_filedata(part, upload.filePath.c_str()) == CURLE_OK &&
        (upload.fileName.empty() || curl_mime_filename(part, upload.fileName.c_str()) == CURLE_OK) &&
        (upload.contentType.empty() || curl_mime_type(part, upload.contentType.c_str()) == CURLE_OK);
    return built ? std::move(form) : nullptr;
}

}  // namespace

HttpReply RunHttp(const HttpTransfer& transfer) {
    const HttpRequest& request = transfer.request;
    if (request.url.empty() || (request.cancel && request.cancel->IsCancelled())) return {};
    // Declared before the handle, which may point at them, so they go after it.
    SlistPtr headerList;
    MimePtr form;
    FilePtr file;
    // Nothing left for these; the log says which (never the file's path).
    const auto unsent = [](const char* why) {
        HttpReply reply;
        reply.error = why;
        return reply;
    };
    const EasyPtr easy(curl_easy_init());
    if (!easy) return unsent("cannot set up the transfer");
    if (transfer.upload && !(form = BuildForm(easy.get(), *transfer.upload)))
        return unsent("the file to upload cannot be read");
    if (transfer.saveTo) {
        file.reset(std::fopen(transfer.saveTo->c_str(), "wb"));
        if (!file) return unsent("the file to save to cannot be opened");
    }

    if (transfer.headers) {
        for (const auto& [name, value] : *transfer.headers)
            if (!AppendHeader(headerList, (name + ":" + value).c_str())) return unsent("cannot set up the transfer");
    }
    OptionSetter set(easy.get());
    set(CURLOPT_URL, request.url.c_str());
    if (headerList) set(CURLOPT_HTTPHEADER, headerList.get());
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_REFERER, request.referer.empty() ? request.url.c_str() : request.referer.c_str());
    if (form) set(CURLOPT_MIMEPOST, form.get());
    if (!request.acceptEncoding.empty()) set(CURLOPT_ACCEPT_ENCODING, request.acceptEncoding.c_str());
    set(CURLOPT_FOLLOWLOCATION, 1L);
    // Without a limit the library this program is built with follows a
    // redirect loop for ever; the one libcurl itself took up later ends it.
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_NOSIGNAL, 1L);
    if (!request.postFields.empty()) {
        set(CURLOPT_POST, 1L);
        // Sized explicitly: the fields are bytes, not a C string.
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postFields.size()));
        set(CURLOPT_POSTFIELDS, request.postFields.c_str());
    } else if (!form) {
        set(CURLOPT_POST, 0L);
    }
    if (!request.cookie.empty()) set(CURLOPT_COOKIE, request.cookie.c_str());
    CExchange exchange(easy.get(), file.get(), request.cancel, transfer.progress);
    if (!exchange.SetUp(set)) return unsent("cannot set up the transfer");
    return exchange.Perform(request);
}

}  // namespace net
