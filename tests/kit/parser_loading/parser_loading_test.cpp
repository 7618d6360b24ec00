// When the headless browser maps libxml2: not for about:blank nor for a load
// that failed, whatever the DOM is asked of them, and once a real page
// arrives. This program links nothing that brings libxml2 in, and holds only
// this test, so the process starts without it.

#include <gtest/gtest.h>

#include <link.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "kit/webbrowser.h"
#include "support/http_test_server.h"
#include "support/kit_fixture.h"
#include "text/encoding.h"

namespace ldxtest {
namespace {

constexpr int kWaitMs = 10000;

bool ParserMapped() {
    bool mapped = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const char* name = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            if (name && std::strncmp(name + 1, "libxml2.so", 10) == 0) *static_cast<bool*>(found) = true;
            return 0;
        },
        &mapped);
    return mapped;
}

class CPageBrowser : public kit::CWebBrowserUI {
public:
    void OnDocumentComplete(const kit::BrowserFrame& frame, const std::u16string& url) override {
        if (frame.topLevel) completed.push_back(ToUtf8(url));
        kit::CWebBrowserUI::OnDocumentComplete(frame, url);
    }
    void Start(const std::string& url) {
        completed.clear();
        Navigate2(url);
    }
    bool Done(const std::string& url) const {
        return std::find(completed.begin(), completed.end(), url) != completed.end();
    }
    bool Load(const std::string& url) {
        Start(url);
        return kit::automation::RunUntil([&] { return Done(url); }, kWaitMs);
    }
    std::shared_ptr<kit::IHTMLElementCollection> All() {
        auto window = GetHtmlWindow();
        std::shared_ptr<kit::IHTMLDocument> document;
        if (!window || window->GetDocument(document) != kit::S_OK) return nullptr;
        return document->GetAll();
    }

    std::vector<std::string> completed;
};

std::string Attr(const std::shared_ptr<kit::IHTMLElement>& e, const char16_t* name) {
    if (!e) return "(no element)";
    kit::Variant v = e->GetAttribute(name);
    return v.vt == kit::VarType::BStr ? ToUtf8(v.bstrVal) : "(none)";
}

class HtmlParserLoading : public KitTest {};

TEST_F(HtmlParserLoading, EmptyDocumentsNeedNoParserAndTheFirstRealPageLoadsIt) {
    ASSERT_FALSE(ParserMapped()) << "the test program maps libxml2 before any page";
    CHttpTestServer server;
    server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><p id=\"p\" class=\"intro\">hello</p></body></html>", "text/html");
    });
    server.Get("/other.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><div id=\"o\">other</div></body></html>", "text/html");
    });
    server.Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    server.Get("/plain.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><p id=\"x\">not html</p></body></html>", "text/plain");
    });
    ASSERT_TRUE(server.Start());

    CPageBrowser browser;
    // about:blank and two failed loads, each asked everything the DOM can ask
    // of an empty document.
    for (const std::string& url : {std::string("about:blank"), server.Url("/broken"), server.Url("/plain.txt")}) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(browser.Load(url));
        auto all = browser.All();
        ASSERT_TRUE(all);
        ASSERT_EQ(all->GetLength(), 3);  // html, head, body
        auto html = all->Item(kit::Variant::Int(0));
        ASSERT_TRUE(html);
        EXPECT_EQ(html->GetAll()->GetLength(), 2);
        EXPECT_EQ(all->Item(kit::Variant::Int(1))->GetAll()->GetLength(), 0);
        for (long i = 0; i < 3; ++i) {
            auto element = all->Item(kit::Variant::Int(i));
            EXPECT_EQ(Attr(element, u"id"), "(none)");
            EXPECT_EQ(Attr(element, u"className"), "(none)");
            EXPECT_EQ(element->PutValue(u"typed"), kit::E_FAIL);
            EXPECT_EQ(element->Click(), kit::S_OK);
        }
        EXPECT_EQ(all->Item(kit::Variant::String(u"x")), nullptr);
        EXPECT_TRUE(browser.completed.size() == 1) << "a click on an empty document loaded something";
        EXPECT_FALSE(ParserMapped());
    }

    // Two real pages at once: their workers race to load the parser, and
    // both pages come out parsed.
    CPageBrowser second;
    browser.Start(server.Url("/page.html"));
    second.Start(server.Url("/other.html"));
    ASSERT_TRUE(kit::automation::RunUntil(
        [&] { return browser.Done(server.Url("/page.html")) && second.Done(server.Url("/other.html")); }, kWaitMs));
    EXPECT_TRUE(ParserMapped());
    EXPECT_EQ(Attr(browser.All()->Item(kit::Variant::String(u"p")), u"className"), "intro");
    EXPECT_EQ(second.All()->GetLength(), 3);  // html, body, div
    EXPECT_EQ(Attr(second.All()->Item(kit::Variant::Int(2)), u"id"), "o");
}

}  // namespace
}  // namespace ldxtest
