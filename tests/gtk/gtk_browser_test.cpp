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

// Drives a live browser control in a skin window and checks what reaches a recording event
// handler. The fixture registers its pages, builds the window and connects the handler; a test
// then navigates and pumps the GTK loop until the handler's lists hold the expected entry. Those
// lists are the shared state and grow across navigations, so waiting twice for one address needs a
// clear in between. Later tests put a second control in a window that is never shown, to compare
// the empty document with and without a WebKit view.
const char* const kBrowserSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="500,400">
  <VerticalLayout>
    <WebBrowserEx name="ie" homepage="about:blank" />
  </VerticalLayout>
</Window>)";

// Stands in for the object a page sees as window.external. It resolves one name, Report, to id 7
// and keeps the calls for the test to read after the loop has run.
class CRecordingExternal : public kit::IDispatch {
public:
    kit::HRESULT GetIDsOfNames(const std::vector<std::u16string>& names, std::vector<kit::DISPID>& ids) override {
        // A lookup of several names at once is refused too, even if Report is among them.
        if (names.size() != 1 || names[0] != u"Report") return kit::E_NOTIMPL;
        ids = {7};
        return kit::S_OK;
    }
    kit::HRESULT Invoke(kit::DISPID id, const std::vector<kit::Variant>& args, kit::Variant*) override {
        // The arguments are copied, so they stay readable after the caller's vector is gone. The
        // result variant is left untouched.
        calls.push_back({id, args});
        return kit::S_OK;
    }
    std::vector<std::pair<kit::DISPID, std::vector<kit::Variant>>> calls;
};

// Turns the control's callbacks into plain strings and pairs. The lists overlap on purpose: events
// keeps the order across callbacks, while completed keeps the frame level that events leaves out.
class CRecordingHandler : public kit::CWebBrowserEventHandler {
public:
    void BeforeNavigate2(const kit::BrowserFrame&, const std::u16string& url, int, const std::u16string&,
                         const std::string&, const std::u16string&, bool& cancel) override {
        events.push_back("before " + ::ToUtf8(url));
        // One-shot: the flag is written to cancel and then reset, so a test that sets it stops one
        // navigation and the following one goes through.
        cancel = cancelNext;
        cancelNext = false;
    }
    void NavigateComplete2(const kit::BrowserFrame&, const std::u16string& url) override {
        events.push_back("navigated " + ::ToUtf8(url));
    }
    void DocumentComplete(const kit::BrowserFrame& frame, const std::u16string& url) override {
        completed.push_back({frame.topLevel, ::ToUtf8(url)});
        events.push_back("complete " + ::ToUtf8(url));
    }
    void NavigateError(const kit::BrowserFrame&, const std::u16string& url, const std::u16string&, int status,
                       bool&) override {
        // Entries read as address, space, status, for example an address followed by " 404".
        // Connection failures use the same form with a NAVERR value in place of the HTTP status.
        errors.push_back(::ToUtf8(url) + " " + std::to_string(status));
    }
    void NewWindow3(bool& cancel, std::uint32_t, const std::u16string&, const std::u16string& url) override {
        // Cancelling keeps a separate window from opening; the address is then loaded in the same
        // control. A handler whose browser is null only records the pop-up, and the viewless test
        // relies on that.
        cancel = true;
        popups.push_back(::ToUtf8(url));
        if (browser) browser->Navigate2(url);
    }
    kit::HRESULT GetExternal(kit::IDispatch** out) override {
        // With no object set the base class answers, so the tests without one see the control's
        // default behaviour.
        if (!external) return kit::CWebBrowserEventHandler::GetExternal(out);
        *out = external;
        return kit::S_OK;
    }
    // Both the address and the frame level must match exactly. A page that completed as an inner
    // frame does not satisfy a wait for it as the top-level document.
    bool Completed(const std::string& url, bool topLevel) const {
        for (auto& [top, u] : completed)
            if (u == url && top == topLevel) return true;
        return false;
    }
    std::vector<std::pair<bool, std::string>> completed;
    std::vector<std::string> events;
    bool cancelNext = false;
    std::vector<std::string> popups;
    std::vector<std::string> errors;
    // Set by the fixture for its own control; handlers made inside tests leave it null.
    kit::CWebBrowserUI* browser = nullptr;
    kit::IDispatch* external = nullptr;
};

// Builds a fresh server, window and handler for each test, so no recorded event carries over from
// one test to the next.
class GtkBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        auto html = [](const std::string& body) {
            // The body is captured by value because the handler runs on a later request, when the
            // parameter of the outer lambda no longer exists.
            return [body](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, "text/html; charset=utf-8");
            };
        };
        server.Get("/framed.html", html("<html><body><iframe src=\"/inner.html\"></iframe></body></html>"));
        server.Get("/inner.html", html("<html><body>inner</body></html>"));
        server.Get("/inner2.html", html("<html><body>inner two</body></html>"));
        // Mixes four frames: one with neither address nor text, one with srcdoc, one with src, and
        // one the onload script appends. The test waits for the last three.
        server.Get("/kinds.html", html("<html><body><iframe></iframe><iframe srcdoc=\"<p>x</p>\"></iframe>"
                                       "<iframe src=\"/inner.html\"></iframe><script>window.onload = function () {"
                                       " var f = document.createElement('iframe'); f.src = '/inner2.html';"
                                       " document.body.appendChild(f); };</script></body></html>"));
        // The page clicks its own link once loaded, and target="_blank" turns that click into a
        // request for a new window without any input from the test.
        server.Get("/opener.html",
                   html("<html><body><a id=\"go\" href=\"/target.html\" target=\"_blank\">go</a>"
                        "<script>window.onload = function () { document.getElementById('go').click(); };</script>"
                        "</body></html>"));
        // The type is recorded twice, in data-t while the page is being parsed and in data-u at
        // onload. The && guard makes a missing window.external give "undefined" instead of a
        // script error.
        server.Get("/probe.html", html("<html><body><div id=\"r\"></div><script>document.getElementById('r')"
                                       ".setAttribute('data-t', typeof (window.external && window.external.Report));"
                                       "window.onload = function () { document.getElementById('r').setAttribute('data-u',"
                                       " typeof (window.external && window.external.Report)); };</script></body></html>"));
        server.Get("/target.html", html("<html><body>target</body></html>"));
        server.Get("/missing.html", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html><body>not here</body></html>", "text/html");
        });
        // The four arguments cover a string beyond ASCII, a whole number, a fraction and a
        // boolean, so each should arrive as a different variant type.
        server.Get("/external.html",
                   html("<html><body><script>window.onload = function () {"
                        " window.external.Report('登录', 42, 1.5, true); };</script></body></html>"));
        // Two links carry the class logout, so a search has to pick the first. The onclick changes
        // the title, which makes the click visible from outside the page.
        server.Get("/dom.html", html("<html><body><div id=\"box\"><span class=\"a\">x</span>"
                                     "<a class=\"logout b\" href=\"#\" onclick=\"document.title='clicked'\">out</a>"
                                     "<a class=\"logout c\">second</a></div><input name=\"who\" value=\"v\"></body></html>"));
        server.Get("/cookies.html", [](const httplib::Request&, httplib::Response& res) {
            // No Max-Age or Expires is given, which makes this a session cookie; the one in the
            // next route has an hour to live.
            res.set_header("Set-Cookie", "session_id=abc");
            res.set_content("<html><body>cookies</body></html>", "text/html");
        });
        server.Get("/cookies2.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "kept=1; Max-Age=3600");
            res.set_content("<html><body>more</body></html>", "text/html");
        });
        // A failed assertion here or below ends SetUp and skips the test body, but TearDown still
        // runs, which is why it checks wnd for null.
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
    // Returns false if the top-level document has not completed within ten seconds. An earlier
    // completion of the same address in this test satisfies the wait at once.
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
    // An event that must not come cannot be waited for, so the loop gets a fixed time in which a
    // stray one would show up.
    RunLoopFor(300);
    EXPECT_FALSE(handler.Completed(server.Url("/inner.html"), false));

    browser->SetAllFrames(1);
    ASSERT_TRUE(Load("/framed.html"));
    // The first load's entry for the outer page is still in the list, so this wait is the one that
    // spans the reload and its inner frame.
    EXPECT_TRUE(RunLoopUntil([&] { return handler.Completed(server.Url("/inner.html"), false); }, 5000));
}

// The view's first page: its inner frames report their documents whether
// the parser made them from the page's text (one with an address, one with
// its text in srcdoc) or the page's script added one once loaded.
TEST_F(GtkBrowser, InnerFramesOfAViewsFirstPageReportTheirDocuments) {
    browser->SetAllFrames(1);
    ASSERT_TRUE(Load("/kinds.html"));
    // Frames may finish in any order, so each address gets its own wait, and a missing one is
    // named in the failure message.
    for (const std::string& inner :
         {std::string("about:srcdoc"), server.Url("/inner.html"), server.Url("/inner2.html")})
        EXPECT_TRUE(RunLoopUntil([&] { return handler.Completed(inner, false); }, 5000)) << inner;
}

TEST_F(GtkBrowser, PopUpOpensInThePlaceOfThePage) {
    // Load is not used because the opener is only a step on the way: its click leads through
    // NewWindow3 to the target page, whose completion is what counts.
    browser->Navigate2(server.Url("/opener.html"));
    EXPECT_TRUE(RunLoopUntil([&] { return handler.Completed(server.Url("/target.html"), true); }, 10000));
    ASSERT_EQ(handler.popups.size(), 1u);
    EXPECT_EQ(handler.popups[0], server.Url("/target.html"));
    EXPECT_EQ(browser->GetLocationUrl(), server.Url("/target.html"));
    // No second top-level window was opened.
    GList* tops = gtk_window_list_toplevels();
    int shown = 0;
    // GTK lists hidden top-level windows as well, so only visible ones are counted. The list is
    // freed, but the widgets in it are not owned here.
    for (GList* t = tops; t; t = t->next) shown += gtk_widget_get_visible(GTK_WIDGET(t->data)) ? 1 : 0;
    g_list_free(tops);
    // The one left is the fixture's own window.
    EXPECT_EQ(shown, 1);
}

TEST_F(GtkBrowser, ExternalCallsArriveWithTheirArguments) {
    CRecordingExternal external;
    // Set before loading, because the page calls Report from its onload handler.
    handler.external = &external;
    ASSERT_TRUE(Load("/external.html"));
    // The call may reach the object after the page has been reported complete, so it needs a wait
    // of its own.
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
    // The first half is the stricter check: the inline script runs during parsing, so the object
    // must be in place before the document has loaded.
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
    // The same look-up takes an id or a name: box was found by its id, while this input has only a
    // name.
    auto byName = all->Item(kit::Variant::String(u"who"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->GetAttribute(u"value").bstrVal, u"v");
    EXPECT_FALSE(all->Item(kit::Variant::String(u"missing")));

    auto inside = box->GetAll();
    ASSERT_TRUE(inside);
    // The span and the two links. Text is not counted, and the input lies outside the box.
    EXPECT_EQ(inside->GetLength(), 3);
    // The first descendant whose class holds "logout" wins.
    std::shared_ptr<kit::IHTMLElement> found;
    // The span at index 0 has class "a" and is passed over; index 1 has "logout b", and the !found
    // condition ends the loop before "logout c".
    for (long i = 0; i < inside->GetLength() && !found; ++i) {
        auto e = inside->Item(kit::Variant::Int(static_cast<std::int32_t>(i)));
        kit::Variant cls = e->GetAttribute(u"className");
        if (cls.vt == kit::VarType::BStr && ::ToUtf8(cls.bstrVal).find("logout") != std::string::npos) found = e;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetAttribute(u"className").bstrVal, u"logout b");
    // A missing attribute yields an Empty variant, not an empty string, so callers need to check
    // vt before reading bstrVal.
    EXPECT_EQ(found->GetAttribute(u"nothere").vt, kit::VarType::Empty);
    EXPECT_EQ(found->Click(), kit::S_OK);
    // WebKit runs page scripts in another process, so the new title reaches the view only after
    // the loop has turned.
    RunLoopFor(100);
    auto title = kit::gtk::BrowserView(browser);
    ASSERT_TRUE(title);
    EXPECT_STREQ(webkit_web_view_get_title(WEBKIT_WEB_VIEW(title)), "clicked");
}

TEST_F(GtkBrowser, PagesThatFailToLoadTakeTheNavigateErrorPath) {
    ASSERT_TRUE(Load("/inner.html"));
    // Shows the list starts empty, so the first entry below belongs to the missing page.
    EXPECT_TRUE(handler.errors.empty());
    browser->Navigate2(server.Url("/missing.html"));
    ASSERT_TRUE(RunLoopUntil([&] { return !handler.errors.empty(); }, 10000));
    // The server did send an HTML body, yet the 404 status alone is reported as an error.
    EXPECT_EQ(handler.errors[0], server.Url("/missing.html") + " 404");

    // Nothing listens there any more once the server is gone.
    const std::string gone = server.Url("/inner.html");
    // TearDown stops the server again, so Stop has to accept a second call.
    server.Stop();
    // Without this the 404 entry would end the next wait immediately.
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
    // Searching for substrings leaves the order of the two cookies open.
    EXPECT_NE(cookies->find("session_id=abc"), std::string::npos) << *cookies;
    EXPECT_NE(cookies->find("kept=1"), std::string::npos) << *cookies;

    kit::EndBrowserSession();
    auto after = kit::GetCookies(server.Url("/"));
    ASSERT_TRUE(after);
    // Comparing the whole string also proves that session_id is gone, while the cookie with
    // Max-Age survives.
    EXPECT_EQ(*after, "kept=1");
    // A host for which no cookie was set gives no result at all, as opposed to an empty string.
    EXPECT_FALSE(kit::GetCookies("http://127.0.0.2:1/"));
}

// What the program can see of a browser's about:blank: the events in order,
// the address and the document's elements.
std::vector<std::string> BlankAsSeen(kit::CWebBrowserUI* browser, CRecordingHandler& handler) {
    handler.events.clear();
    handler.completed.clear();
    browser->Navigate2(std::string("about:blank"));
    std::vector<std::string> seen;
    if (!RunLoopUntil([&] { return handler.Completed("about:blank", true); }, 10000)) seen.push_back("never complete");
    // Leaves time for late or repeated events, which would then show up as a difference between
    // the two lists.
    RunLoopFor(100);
    seen.insert(seen.end(), handler.events.begin(), handler.events.end());
    seen.push_back("location " + browser->GetLocationUrl());
    auto window = browser->GetHtmlWindow();
    std::shared_ptr<kit::IHTMLDocument> doc;
    if (!window || window->GetDocument(doc) != kit::S_OK || !doc) {
        seen.push_back("no document");
        return seen;
    }
    seen.push_back("document " + ::ToUtf8(doc->GetUrl()));
    seen.push_back(std::string("cookie ") + (doc->PutCookie(u"") == kit::S_OK ? "taken" : "refused"));
    auto all = doc->GetAll();
    // The -1 tells a missing collection apart from an empty one.
    seen.push_back("elements " + std::to_string(all ? all->GetLength() : -1));
    if (!all || all->GetLength() == 0) return seen;
    auto html = all->Item(kit::Variant::Int(0));
    auto below = html ? html->GetAll() : nullptr;
    seen.push_back("below the first " + std::to_string(below ? below->GetLength() : -1));
    seen.push_back(std::string("class ") + (html->GetAttribute(u"className").vt == kit::VarType::Empty ? "none" : "some"));
    seen.push_back(std::string("click ") + (html->Click() == kit::S_OK ? "ok" : "failed"));
    seen.push_back(std::string("value ") + (html->PutValue(u"x") == kit::S_OK ? "taken" : "refused"));
    seen.push_back(std::string("by name ") + (all->Item(kit::Variant::String(u"body")) ? "found" : "none"));
    return seen;
}

// A browser that has never been shown answers about:blank from no view; one
// that has shown a page loads it in WebKit. The program sees the same.
TEST_F(GtkBrowser, AboutBlankLooksTheSameWithAndWithoutAView) {
    const std::string hiddenSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200"><VerticalLayout><WebBrowserEx name="ie" /></VerticalLayout></Window>)";
    CSkinWnd hidden(u"skin.xml", WriteSkin("browser-hidden", hiddenSkin));
    ASSERT_TRUE(hidden.Create(nullptr, u"隐藏", 0, 0));
    auto* lazy = static_cast<CMyWebBrowserUI*>(hidden.Find("ie")->GetInterface("WebBrowserEx"));
    CRecordingHandler lazyHandler;
    lazy->SetWebBrowserEventHandler(&lazyHandler);
    const std::vector<std::string> withoutView = BlankAsSeen(lazy, lazyHandler);
    // Checked after all the document queries, so it also shows that none of them created a view.
    EXPECT_EQ(kit::gtk::BrowserView(lazy), nullptr);

    // Loading a real page first gives this control its view, so the second run goes through
    // WebKit.
    ASSERT_TRUE(Load("/inner.html"));
    ASSERT_NE(kit::gtk::BrowserView(browser), nullptr);
    const std::vector<std::string> withView = BlankAsSeen(browser, handler);
    EXPECT_EQ(withoutView, withView);
    // Equality alone would also hold if both runs failed in the same way, so the first entry is
    // pinned to a real event.
    EXPECT_EQ(withoutView.front(), "before about:blank");
    // Destroyed here while lazyHandler is still alive; as the later local, the handler would
    // otherwise go before the window.
    hidden.DestroyWindow();
}

TEST_F(GtkBrowser, ABlankNavigationCancelledOrOvertakenStopsThere) {
    CSkinWnd hidden(u"skin.xml", WriteSkin("browser-hidden2", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200"><VerticalLayout><WebBrowserEx name="ie" /></VerticalLayout></Window>)"));
    ASSERT_TRUE(hidden.Create(nullptr, u"隐藏", 0, 0));
    auto* lazy = static_cast<CMyWebBrowserUI*>(hidden.Find("ie")->GetInterface("WebBrowserEx"));
    CRecordingHandler lazyHandler;
    lazy->SetWebBrowserEventHandler(&lazyHandler);

    // Cancelled: nothing follows, and there is still no document.
    lazyHandler.cancelNext = true;
    lazy->Navigate2(std::string("about:blank"));
    RunLoopFor(200);
    EXPECT_EQ(lazyHandler.events, std::vector<std::string>{"before about:blank"});
    EXPECT_EQ(lazy->GetLocationUrl(), "");
    EXPECT_EQ(lazy->GetHtmlWindow(), nullptr);

    // Overtaken by a page: the page is loaded in a view made for it, and the
    // empty document's events are not reported after it.
    lazyHandler.events.clear();
    // The loop does not run between the two calls, and the expected list has no entry for the
    // blank navigation, not even its "before" event.
    lazy->Navigate2(std::string("about:blank"));
    const std::string page = server.Url("/target.html");
    lazy->Navigate2(page);
    ASSERT_TRUE(RunLoopUntil([&] { return lazyHandler.Completed(page, true); }, 10000));
    RunLoopFor(100);
    EXPECT_EQ(lazyHandler.events,
              (std::vector<std::string>{"before " + page, "navigated " + page, "complete " + page}));
    EXPECT_NE(kit::gtk::BrowserView(lazy), nullptr);
    EXPECT_EQ(lazy->GetLocationUrl(), page);
    hidden.DestroyWindow();
}

// window.external and window.open on the empty document of a browser with
// no view reach the control as a page's would.
TEST_F(GtkBrowser, TheEmptyDocumentWithoutAViewCallsOutAsAPageDoes) {
    CSkinWnd hidden(u"skin.xml", WriteSkin("browser-hidden3", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200"><VerticalLayout><WebBrowserEx name="ie" /></VerticalLayout></Window>)"));
    ASSERT_TRUE(hidden.Create(nullptr, u"隐藏", 0, 0));
    auto* lazy = static_cast<CMyWebBrowserUI*>(hidden.Find("ie")->GetInterface("WebBrowserEx"));
    CRecordingHandler lazyHandler;
    lazy->SetWebBrowserEventHandler(&lazyHandler);
    // Nothing to act from before the first navigation.
    EXPECT_EQ(lazy->Engine()->PageCallsExternal(u"Report", {}), kit::E_NOTIMPL);
    EXPECT_FALSE(lazy->Engine()->PageOpensWindow(server.Url("/target.html")));

    lazy->Navigate2(std::string("about:blank"));
    ASSERT_TRUE(RunLoopUntil([&] { return lazyHandler.Completed("about:blank", true); }, 5000));
    // A document exists now, but the handler has no object to offer, so the answer is the same as
    // before the first navigation.
    EXPECT_EQ(lazy->Engine()->PageCallsExternal(u"Report", {}), kit::E_NOTIMPL);

    CRecordingExternal external;
    lazyHandler.external = &external;
    lazy->Navigate2(std::string("about:blank"));
    // Drops the earlier blank completion, which would end the wait at once. Clearing after
    // Navigate2 works only because completion is reported from the loop and not inside that call.
    lazyHandler.completed.clear();
    ASSERT_TRUE(RunLoopUntil([&] { return lazyHandler.Completed("about:blank", true); }, 5000));
    // The two doubles test the number rule: 2.0 should arrive as I4 and 1.5 stays R8. The call is
    // waited for separately, since S_OK does not mean it has already been delivered.
    EXPECT_EQ(lazy->Engine()->PageCallsExternal(u"Report", {kit::Variant::String(u"登录"), kit::Variant::Double(2.0),
                                                             kit::Variant::Double(1.5)}),
              kit::S_OK);
    ASSERT_TRUE(RunLoopUntil([&] { return !external.calls.empty(); }, 5000));
    const auto& args = external.calls[0].second;
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0].bstrVal, u"登录");
    // Numbers cross as script numbers do: a whole one arrives as an integer.
    EXPECT_EQ(args[1].vt, kit::VarType::I4);
    EXPECT_EQ(args[2].vt, kit::VarType::R8);

    EXPECT_TRUE(lazy->Engine()->PageOpensWindow(server.Url("/target.html")));
    ASSERT_TRUE(RunLoopUntil([&] { return !lazyHandler.popups.empty(); }, 5000));
    EXPECT_EQ(lazyHandler.popups[0], server.Url("/target.html"));
    // The handler only recorded the pop-up and did not navigate to it, so neither call out of the
    // page has made a view.
    EXPECT_EQ(kit::gtk::BrowserView(lazy), nullptr);
    hidden.DestroyWindow();
}

}  // namespace
}  // namespace ldxtest
