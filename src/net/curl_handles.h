#pragma once
// Owners for libcurl's handles and the one place its options are checked.
// Both users of libcurl build on this: the HTTP client of this layer and the
// headless browser's page loads, so a handle is freed and an option's failure
// is noticed the same way everywhere. Header only: the kit's shared library
// uses it without linking this layer.

#include <curl/curl.h>

#include <memory>

namespace net {

struct EasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const noexcept { curl_mime_free(mime); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const noexcept { curl_free(text); }
};

using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using MimePtr = std::unique_ptr<curl_mime, MimeDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// Collects the first failure of a run of curl_easy_setopt calls; once one
// failed, the rest are not made.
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

// Appends one header line; false when out of memory, with the list built so
// far still owned by list.
inline bool AppendHeader(SlistPtr& list, const char* line) {
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (!grown) return false;
    (void)list.release();  // grown starts with the old list
    list.reset(grown);
    return true;
}

}  // namespace net
