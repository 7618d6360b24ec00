// The headless browser's reading of what a site sends: a page (its
// Content-Type and HTML, then every element clicked and its forms read) and
// cookies (Set-Cookie lines, libcurl's cookie list, document.cookie).
//
// First byte: 0 the rest is a Content-Type line, then the page; 1 cookie-list
// lines read and matched against a few addresses; 2 lines added to a cookie
// store (as headers, file lines and document.cookie texts) and read back;
// 3 NUL-separated base address and reference resolved.

#include <curl/curl.h>

#include <ctime>
#include <string>

#include "fuzz_input.h"
#include "kit/headless/cookie_jar.h"
#include "kit/headless/html_page.h"
#include "kit/headless/page_fetch.h"
#include "kit/headless/url.h"

namespace {

using namespace kit::headless;

constexpr const char* kPageUrl = "http://www.lendrix.com/login/register.html?x=1";
const char* const kAddresses[] = {"http://www.lendrix.com/", "https://a.b.lendrix.com/login/x",
                                  "http://127.0.0.1:8080/p/q", "http://other.example/", "about:blank"};

void ReadPage(std::string_view text) {
    const std::size_t newline = text.find('\n');
    const std::string header(text.substr(0, newline));
    const std::string body(newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1));
    CPageReply reply;
    ReadContentType(header.c_str(), reply);
    std::unique_ptr<CHtmlPage> page = CHtmlPage::Parse(kPageUrl, body, reply.charset);
    page->FrameSources();
    const int count = page->Count();
    for (int i = 0; i < count && i < 200; ++i) {
        if (page->End(i) <= i || page->End(i) > count) __builtin_trap();
        page->Attribute(i, "href");
        page->SetValue(i, "typed \xE4\xB8\xAD");
        page->FormData(i, -1);
        page->Click(i);
    }
}

void ReadCookieLines(std::string_view text) {
    const std::time_t now = 1700000000;
    for (const std::string& line : fuzz::Lines(text)) {
        const std::optional<CookieLine> cookie = ReadCookieLine(line);
        if (!cookie) continue;
        for (const char* address : kAddresses) CookieApplies(*cookie, address, now);
    }
}

void FillStore(std::string_view text) {
    CCookieJar jar;
    for (const std::string& line : fuzz::Lines(text)) {
        jar.Add(line);
        jar.Add("Set-Cookie: " + line);
        jar.SetFromDocument(kPageUrl, line);
    }
    for (const char* address : kAddresses) jar.CookiesFor(address);
    jar.EndSession();
    for (const std::string& line : jar.Lines())
        if (!ReadCookieLine(line)) __builtin_trap();  // the store's own lines read back
}

void Resolve(std::string_view text) {
    const std::vector<std::string> parts = fuzz::Pieces(text, 2);
    const std::string base = parts[0];
    const std::string reference = parts.size() > 1 ? parts[1] : std::string();
    ResolveUrl(base, reference);
    SplitUrl(reference);
    WithQuery(base, reference);
    FormEncode({{base, reference}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised || size < 1) return 0;
    const std::string_view rest = fuzz::AsText(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: ReadPage(rest); break;
    case 1: ReadCookieLines(rest); break;
    case 2: FillStore(rest); break;
    default: Resolve(rest); break;
    }
    return 0;
}
