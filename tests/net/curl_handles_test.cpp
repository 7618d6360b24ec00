#include "net/curl_handles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/webbrowser.h"
#include "net/downloader.h"
#include "support/http_test_server.h"
#include "support/kit_fixture.h"

namespace {

TEST(OptionSetter, TheFirstFailureStopsTheRunAndIsKept) {
    ASSERT_TRUE(CDownloader::GlobalInit());
    const net::EasyPtr easy(curl_easy_init());
    ASSERT_TRUE(easy);
    int marker = 0;
    // What CURLOPT_PRIVATE holds now.
    auto kept = [&easy]() -> const void* {
        void* value = nullptr;
        return curl_easy_getinfo(easy.get(), CURLINFO_PRIVATE, &value) == CURLE_OK ? value : &easy;
    };
    net::OptionSetter set(easy.get());
    set(CURLOPT_NOSIGNAL, 1L)(CURLOPT_PRIVATE, static_cast<void*>(&marker));
    EXPECT_TRUE(set.Ok());
    EXPECT_EQ(kept(), &marker);

    // No such SSL version: libcurl refuses the value, and the option after
    // it is not set.
    set(CURLOPT_SSLVERSION, 1000L)(CURLOPT_PRIVATE, static_cast<void*>(nullptr));
    EXPECT_FALSE(set.Ok());
    EXPECT_EQ(kept(), &marker);
    set(CURLOPT_NOSIGNAL, 1L);
    EXPECT_FALSE(set.Ok());
}

TEST(AppendHeader, KeepsTheLinesInOrder) {
    net::SlistPtr list;
    ASSERT_TRUE(net::AppendHeader(list, "A: 1"));
    ASSERT_TRUE(net::AppendHeader(list, "B: 2"));
    std::vector<std::string> lines;
    for (const curl_slist* item = list.get(); item; item = item->next) lines.emplace_back(item->data);
    EXPECT_EQ(lines, (std::vector<std::string>{"A: 1", "B: 2"}));
}

// The headless browser loads pages on the same libcurl owners and option
// checks as the HTTP client, but names itself and asks as a browser does:
// what its page request carries, byte for byte.
class HeadlessPageRequest : public ldxtest::KitTest {};

TEST_F(HeadlessPageRequest, CarriesTheBrowsersOwnAgentAndAcceptHeaders) {
    ldxtest::CRawHttpCapture capture;
    ASSERT_TRUE(capture.Start());
    kit::CWebBrowserUI browser;
    browser.Navigate2(capture.Url("/page.html"));
    ASSERT_TRUE(kit::automation::RunUntil([&] { return !capture.Requests().empty(); }, 10000));

    const std::string request = capture.Requests().front();
    EXPECT_EQ(request.rfind("GET /page.html HTTP/1.1\r\n", 0), 0u);
    std::vector<std::string> lines = ldxtest::RawHeaderLines(request);
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("Host: "); });
    // libcurl offers whatever decoders it was built with.
    ASSERT_FALSE(lines.empty());
    std::string encodings;
    std::erase_if(lines, [&](const std::string& line) {
        if (!line.starts_with("Accept-Encoding: ")) return false;
        encodings = line;
        return true;
    });
    EXPECT_NE(encodings.find("gzip"), std::string::npos) << encodings;
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                  "ldx-assistant/1.0",
                  "Accept: text/html,application/xhtml+xml,*/*;q=0.8",
                  "Accept-Language: zh-CN,zh;q=0.9,en;q=0.5",
              }));
}

}  // namespace
