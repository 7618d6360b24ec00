// A system whose libxml2 cannot be used: CTest runs this program with a
// stand-in libxml2.so.2 (fake_libxml2.cpp, which has none of its functions)
// first on the library path. A page then shows as an empty document, as an
// unreadable page does, and stderr says why once.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kit/headless/html_page.h"

namespace ldxtest {
namespace {

using kit::headless::CHtmlPage;
using kit::headless::ClickAction;

// What the code run wrote to stderr.
template <typename Run>
std::string Stderr(Run run) {
    char path[] = "/tmp/ldx-stderr-XXXXXX";
    const int file = ::mkstemp(path);
    if (file < 0) return "(no temporary file)";
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    run();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    ::unlink(path);
    return text.str();
}

TEST(HtmlParserMissing, APageShowsAsAnEmptyDocumentAndStderrSaysWhyOnce) {
    const std::string url = "http://127.0.0.1:9/form.html";
    const std::string markup =
        "<html><body><form action=\"/go\"><input id=\"i\" name=\"n\" value=\"v\"></form>"
        "<iframe src=\"/inner.html\"></iframe><a id=\"a\" href=\"/next\">next</a></body></html>";
    std::unique_ptr<CHtmlPage> first, second;
    const std::string said = Stderr([&] {
        first = CHtmlPage::Parse(url, markup, "");
        second = CHtmlPage::Parse(url, markup, "utf-8");
    });
    // One line, naming the library and what is wrong with it.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("libxml2.so.2"), std::string::npos) << said;
    EXPECT_NE(said.find("xmlInitParser"), std::string::npos) << said;

    for (CHtmlPage* page : {first.get(), second.get()}) {
        ASSERT_TRUE(page);
        EXPECT_EQ(page->Url(), url);
        ASSERT_EQ(page->Count(), 3);
        EXPECT_EQ(page->End(0), 3);
        EXPECT_EQ(page->End(1), 2);
        EXPECT_EQ(page->End(2), 3);
        EXPECT_TRUE(page->FrameSources().empty());
        for (int i = 0; i < page->Count(); ++i) {
            EXPECT_FALSE(page->Attribute(i, "id"));
            EXPECT_FALSE(page->SetValue(i, "x"));
            EXPECT_EQ(page->Click(i).kind, ClickAction::Kind::None);
            EXPECT_TRUE(page->FormData(i, -1).empty());
        }
    }
}

}  // namespace
}  // namespace ldxtest
