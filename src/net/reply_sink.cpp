#include "net/reply_sink.h"

#include <cstdint>

#include "net/http_types.h"

namespace net {

void CReplySink::ConnectTo(CURL* easy, OptionSetter& set) {
    m_easy = easy;
    set(CURLOPT_WRITEFUNCTION, &CReplySink::Write);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    // An announced length over the limit fails before any of the body comes.
    if (!m_file) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
}

std::size_t CReplySink::Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto* sink = static_cast<CReplySink*>(self);
    if (!sink) return 0;
    const std::size_t bytes = size * count;
    if (sink->m_file) return std::fwrite(data, 1, bytes, sink->m_file);
    if (bytes > kMaxReplyBytes - sink->m_body.size()) {
        std::string().swap(sink->m_body);
        return 0;  // anything but bytes ends the transfer with CURLE_WRITE_ERROR
    }
    // A reply that says its length gets its room at once instead of growing
    // (and being copied) as it arrives. The length is the server's word: a
    // larger body still grows, a smaller one leaves room unused (it is never
    // more than the reply limit).
    if (sink->m_body.empty()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(sink->m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0 && static_cast<std::uint64_t>(length) <= kMaxReplyBytes)
            sink->m_body.reserve(static_cast<std::size_t>(length));
    }
    sink->m_body.append(data, bytes);
    return bytes;
}

}  // namespace net
