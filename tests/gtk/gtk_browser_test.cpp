// The browser control on WebKitGTK against pages served on loopback: frames'
// document-complete events, pop-ups opened in place, window.external calls,
// the DOM look-ups and the cookie store.

#include <gtest/gtest.h>

#include <mutex>

#include "browser/mywebbrowser.h"
#include "gtk/gtk_support.h"

#include <webkit2/webkit2.h>
#include "kit/cookies.h"
#include "text/encoding.h"
#include "support/http_test_server.h"

namespace ldxtest {
namespace {

const char* const kBrowserSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="500,400">
  <VerticalLayout>
    <WebBrowserEx name="ie" homepage="about:blank" />
  </VerticalLayout>
</Window>)";

class CRecordingExternal : public kit::IDispatch {
public:
    kit::HRESULT GetIDsOfNames(const std::vector<std::u16string>& names, std::vector<kit::DISPID>& ids) override {
        if (names.size() != 1 || names[0] != u"Report") return kit::E_NOTIMPL;
        ids = {7};
        return kit::S_OK;
    }
    kit::HRESULT Invoke(kit::DISPID id, const std::vector<kit::Variant>& args, kit::Variant*) override {
        calls.push_back({id, args});
        return kit::S_OK;
    }
    std::vector<std::pair<kit::DISPID, std::vector<kit::Variant>>> calls;
};

class CRecordingHandler : public kit::CWebBrowserEventHandler {
public:
    void DocumentComplete(const kit::BrowserFrame& frame, const std::u16string& url) override {
        completed.push_back({frame.topLevel, ::ToUtf8(url)});
    }
    void NavigateError(const kit::BrowserFrame&, const std::u16string& url, const std::u16string&, int status,
                       bool&) override {
        errors.push_back(::ToUtf8(url) + " " + std::to_string(status));
    }
    void NewWindow3(bool& cancel, std::uint32_t, const std::u16string&, const std::u16string& url) override {
        cancel = true;
        popups.push_back(::ToUtf8(url));
        if (browser) browser->Navigate2(url);
    }
    kit::HRESULT GetExternal(kit::IDispatch** out) override {
        if (!external) return kit::CWebBrowserEventHandler::GetExternal(out);
        *out = external;
        return kit::S_OK;
    }
    bool Completed(const std::string& url, bool topLevel) const {
        for (auto& [top, u] : completed)
            if (u == url && top == topLevel) return true;
        return false;
    }
    std::vector<std::pair<bool, std::string>> completed;
    std::vector<std::string> popups;
    std::vector<std::string> errors;
    kit::CWebBrowserUI* browser = nullptr;
    kit::IDispatch* external = nullptr;
};

class GtkBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        auto html = [](const std::string& body) {
            return [body](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, "text/html; charset=utf-8");
            };
        };
        server.Get("/framed.html", html("<html><body><iframe src=\"/inner.html\"></iframe></body></html>"));
        server.Get("/inner.html", html("<html><body>inner</body></html>"));
        server.Get("/opener.html",
                   html("<html><body><a id=\"go\" href=\"/target.html\" target=\"_blank\">go</a>"
                        "<script>window.onload = function () { document.getElementById('go').click(); };</script>"
                        "</body></html>"));
        server.Get("/probe.html", html("<html><body><div id=\"r\"></div><script>document.getElementById('r')"
                                       ".setAttribute('data-t', typeof (window.external && window.external.Report));"
                                       "window.onload = function () { document.getElementById('r').setAttribute('data-u',"
                                       " typeof (window.external && window.external.Report)); };</script></body></html>"));
        server.Get("/target.html", html("<html><body>target</body></html>"));
        server.Get("/missing.html", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html><body>not here</body></html>", "text/html");
        });
        server.Get("/external.html",
                   html("<html><body><script>window.onload = function () {"
                        " window.external.Report('登录', 42, 1.5, true); };</script></body></html>"));
        server.Get("/dom.html", html("<html><body><div id=\"box\"><span class=\"a\">x</span>"
                                     "<a class=\"logout b\" href=\"#\" onclick=\"document.title='clicked'\">out</a>"
                                     "<a class=\"logout c\">second</a></div><input name=\"who\" value=\"v\"></body></html>"));
        server.Get("/cookies.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session_id=abc");
            res.set_content("<html><body>cookies</body></html>", "text/html");
        });
        server.Get("/cookies2.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "kept=1; Max-Age=3600");
            res.set_content("<html><body>more</body></html>", "text/html");
        });
        ASSERT_TRUE(server.Start());
        wnd = std::make_unique<CSkinWnd>(u"skin.xml", WriteSkin("browser", kBrowserSkin));
        ASSERT_TRUE(wnd->Create(nullptr, u"浏览器", 0, 0));
        browser = static_cast<CMyWebBrowserUI*>(wnd->Find("ie")->GetInterface("WebBrowserEx"));
        ASSERT_NE(browser, nullptr);
        handler.browser = browser;
        browser->SetWebBrowserEventHandler(&handler);
        wnd->ShowWindow(true);
        RunLoopFor(50);
    }
    void TearDown() override {
        if (wnd) wnd->DestroyWindow();
        server.Stop();
    }
    bool Load(const std::string& path) {
        const std::string url = server.Url(path);
        browser->Navigate2(url);
        return RunLoopUntil([&] { return handler.Completed(url, true); }, 10000);
    }

    CHttpTestServer server;
    std::unique_ptr<CSkinWnd> wnd;
    CMyWebBrowserUI* browser = nullptr;
    CRecordingHandler handler;
};

TEST_F(GtkBrowser, InnerFrameCompletionReachesTheHandlerOnlyWhenAllFramesAreAsked) {
    ASSERT_TRUE(Load("/framed.html"));
    RunLoopFor(300);
    EXPECT_FALSE(handler.Completed(server.Url("/inner.html"), false));

    browser->SetAllFrames(1);
    ASSERT_TRUE(Load("/framed.html"));
    EXPECT_TRUE(RunLoopUntil([&] { return handler.Completed(server.Url("/inner.html"), false); }, 5000));
}

TEST_F(GtkBrowser, PopUpOpensInThePlaceOfThePage) {
    browser->Navigate2(server.Url("/opener.html"));
    EXPECT_TRUE(RunLoopUntil([&] { return handler.Completed(server.Url("/target.html"), true); }, 10000));
    ASSERT_EQ(handler.popups.size(), 1u);
    EXPECT_EQ(handler.popups[0], server.Url("/target.html"));
    EXPECT_EQ(browser->GetLocationUrl(), server.Url("/target.html"));
    // No second top-level window was opened.
    GList* tops = gtk_window_list_toplevels();
    int shown = 0;
    for (GList* t = tops; t; t = t->next) shown += gtk_widget_get_visible(GTK_WIDGET(t->data)) ? 1 : 0;
    g_list_free(tops);
    EXPECT_EQ(shown, 1);
}

TEST_F(GtkBrowser, ExternalCallsArriveWithTheirArguments) {
    CRecordingExternal external;
    handler.external = &external;
    ASSERT_TRUE(Load("/external.html"));
    ASSERT_TRUE(RunLoopUntil([&] { return !external.calls.empty(); }, 5000));
    const auto& [id, args] = external.calls[0];
    EXPECT_EQ(id, 7);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0].vt, kit::VarType::BStr);
    EXPECT_EQ(args[0].bstrVal, u"登录");
    EXPECT_EQ(args[1].vt, kit::VarType::I4);
    EXPECT_EQ(args[1].lVal, 42);
    EXPECT_EQ(args[2].vt, kit::VarType::R8);
    EXPECT_DOUBLE_EQ(args[2].dblVal, 1.5);
    EXPECT_EQ(args[3].vt, kit::VarType::Bool);
}

// What the probe page saw while its scripts ran: typeof window.external.Report
// inline and at onload.
std::string Probe(CMyWebBrowserUI* browser) {
    std::shared_ptr<kit::IHTMLDocument> doc;
    if (browser->GetHtmlWindow()->GetDocument(doc) != kit::S_OK) return "no document";
    auto r = doc->GetAll()->Item(kit::Variant::String(u"r"));
    return r ? ::ToUtf8(r->GetAttribute(u"data-t").bstrVal) + "/" + ::ToUtf8(r->GetAttribute(u"data-u").bstrVal)
             : std::string("no element");
}

TEST_F(GtkBrowser, WithoutAnExternalObjectThePageHasNone) {
    ASSERT_TRUE(Load("/probe.html"));
    EXPECT_EQ(Probe(browser), "undefined/undefined");
}

TEST_F(GtkBrowser, TheHandlersExternalObjectIsThereFromTheFirstScript) {
    CRecordingExternal external;
    handler.external = &external;
    ASSERT_TRUE(Load("/probe.html"));
    EXPECT_EQ(Probe(browser), "function/function");
}

TEST_F(GtkBrowser, DomLookUpsFindAndClickElements) {
    ASSERT_TRUE(Load("/dom.html"));
    auto window = browser->GetHtmlWindow();
    ASSERT_TRUE(window);
    std::shared_ptr<kit::IHTMLDocument> doc;
    ASSERT_EQ(window->GetDocument(doc), kit::S_OK);
    EXPECT_EQ(::ToUtf8(doc->GetUrl()), server.Url("/dom.html"));
    auto all = doc->GetAll();
    ASSERT_TRUE(all);
    auto box = all->Item(kit::Variant::String(u"box"));
    ASSERT_TRUE(box);
    auto byName = all->Item(kit::Variant::String(u"who"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->GetAttribute(u"value").bstrVal, u"v");
    EXPECT_FALSE(all->Item(kit::Variant::String(u"missing")));

    auto inside = box->GetAll();
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->GetLength(), 3);
    // The first descendant whose class holds "logout" wins.
    std::shared_ptr<kit::IHTMLElement> found;
    for (long i = 0; i < inside->GetLength() && !found; ++i) {
        auto e = inside->Item(kit::Variant::Int(static_cast<std::int32_t>(i)));
        kit::Variant cls = e->GetAttribute(u"className");
        if (cls.vt == kit::VarType::BStr && ::ToUtf8(cls.bstrVal).find("logout") != std::string::npos) found = e;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetAttribute(u"className").bstrVal, u"logout b");
    EXPECT_EQ(found->GetAttribute(u"nothere").vt, kit::VarType::Empty);
    EXPECT_EQ(found->Click(), kit::S_OK);
    RunLoopFor(100);
    auto title = kit::gtk::FindNamedWidget(wnd.get(), "ie");
    ASSERT_TRUE(title);
    EXPECT_STREQ(webkit_web_view_get_title(WEBKIT_WEB_VIEW(title)), "clicked");
}

TEST_F(GtkBrowser, PagesThatFailToLoadTakeTheNavigateErrorPath) {
    ASSERT_TRUE(Load("/inner.html"));
    EXPECT_TRUE(handler.errors.empty());
    browser->Navigate2(server.Url("/missing.html"));
    ASSERT_TRUE(RunLoopUntil([&] { return !handler.errors.empty(); }, 10000));
    EXPECT_EQ(handler.errors[0], server.Url("/missing.html") + " 404");

    // Nothing listens there any more once the server is gone.
    const std::string gone = server.Url("/inner.html");
    server.Stop();
    handler.errors.clear();
    browser->Navigate2(gone);
    ASSERT_TRUE(RunLoopUntil([&] { return !handler.errors.empty(); }, 10000));
    EXPECT_EQ(handler.errors[0], gone + " " + std::to_string(kit::NAVERR_CANNOT_CONNECT));
}

TEST_F(GtkBrowser, CookiesAPageSetAreReadAndSessionOnesDroppedAtTheEnd) {
    ASSERT_TRUE(Load("/cookies.html"));
    ASSERT_TRUE(Load("/cookies2.html"));
    auto cookies = kit::GetCookies(server.Url("/"));
    ASSERT_TRUE(cookies);
    EXPECT_NE(cookies->find("session_id=abc"), std::string::npos) << *cookies;
    EXPECT_NE(cookies->find("kept=1"), std::string::npos) << *cookies;

    kit::EndBrowserSession();
    auto after = kit::GetCookies(server.Url("/"));
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, "kept=1");
    EXPECT_FALSE(kit::GetCookies("http://127.0.0.2:1/"));
}

}  // namespace
}  // namespace ldxtest
