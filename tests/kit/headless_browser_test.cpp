// The headless backend's browser against pages served on loopback: every
// redirect hop reported and cancellable, frames loading after their page,
// failed loads on the navigate-error path, links and forms, the DOM of a real
// page, window.external and new windows asked for by the page, and the one
// cookie store all browsers share.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "automation/automation.h"
#include "kit/cookies.h"
#include "kit/headless/headless_browser.h"
#include "support/http_test_server.h"
#include "support/kit_fixture.h"
#include "text/encoding.h"

namespace ldxtest {
namespace {

// The longest wait, in milliseconds, for something that should happen. Where a test expects that
// nothing happens it runs for a short fixed time instead, such as RunFor(200).
constexpr int kWaitMs = 10000;

// A control that writes down every event its engine raises, in order, with
// addresses relative to the test server.
class CRecordingBrowser : public kit::CWebBrowserUI {
public:
    // The site is the prefix shared by the server's addresses; it is put before paths on the way
    // in and cut off in the event texts.
    explicit CRecordingBrowser(std::string site) : m_site(std::move(site)) {}

    void OnBeforeNavigate(const kit::BrowserFrame& frame, const std::u16string& url, bool& cancel) override {
        Note("before", frame, url);
        // Decided before the base class is called, so the base sees the answer. The whole address
        // is compared: with cancelAt "/hop2" only that path on the test server is refused, and a
        // query after it would not match.
        cancel = ToUtf8(url) == m_site + cancelAt;
        kit::CWebBrowserUI::OnBeforeNavigate(frame, url, cancel);
    }
    void OnNavigateComplete(const kit::BrowserFrame& frame, const std::u16string& url) override {
        Note("navigated", frame, url);
        // The overrides pass each event on to the base class after noting it. The handler learns
        // of errors and documents that way, so leaving the call out would empty the lists the
        // tests compare.
        kit::CWebBrowserUI::OnNavigateComplete(frame, url);
    }
    void OnNavigateError(const kit::BrowserFrame& frame, const std::u16string& url, int status) override {
        // The status becomes part of the event text, as in "error 404 frame /missing", so a wait
        // or search for an error has to include it.
        Note("error " + std::to_string(status), frame, url);
        kit::CWebBrowserUI::OnNavigateError(frame, url, status);
    }
    void OnDocumentComplete(const kit::BrowserFrame& frame, const std::u16string& url) override {
        Note("document", frame, url);
        kit::CWebBrowserUI::OnDocumentComplete(frame, url);
    }
    void OnNewWindow(const std::u16string& url, const std::u16string& contextUrl, bool& cancel) override {
        events.push_back("new window " + Local(ToUtf8(url)) + " from " + Local(ToUtf8(contextUrl)));
        kit::CWebBrowserUI::OnNewWindow(url, contextUrl, cancel);
    }

    bool Saw(const std::string& event) const {
        // Compares whole texts, so the query string belongs to the event: "document top /submit"
        // does not match "document top /submit?q=1".
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    // Loads the page and waits for its top document.
    bool Load(const std::string& path) {
        // Cleared before navigating, or the document event of an earlier load of the same path
        // would end the wait at once. A path that redirects completes under another address, so
        // such tests call Navigate2 and WaitFor themselves.
        events.clear();
        Navigate2(m_site + path);
        return WaitFor("document top " + path);
    }
    bool WaitFor(const std::string& event) {
        // Looks through the whole list, including events noted before the wait began, so an event
        // that came early is not missed.
        return kit::automation::RunUntil([&] { return Saw(event); }, kWaitMs);
    }
    // Fetches window and document anew on each call, so the answer belongs to the page shown now.
    // Null means that there is no page or that its document could not be had.
    std::shared_ptr<kit::IHTMLElementCollection> All() {
        auto window = GetHtmlWindow();
        std::shared_ptr<kit::IHTMLDocument> document;
        if (!window || window->GetDocument(document) != kit::S_OK) return nullptr;
        return document->GetAll();
    }
    // Looks up by id as well as by name; the form tests find "user" and "s2" by name alone.
    // Without a page it returns null, which Attr accepts but a direct call on the result does not.
    std::shared_ptr<kit::IHTMLElement> Element(const char16_t* idOrName) {
        auto all = All();
        return all ? all->Item(kit::Variant::String(idOrName)) : nullptr;
    }

    std::vector<std::string> events;
    // The default matches no address the tests load, so nothing is cancelled until a test sets a
    // path.
    std::string cancelAt = "-";  // a path whose navigation the control refuses

private:
    // Addresses outside the test server stay whole, so the closed port and the gopher address
    // appear in full in the events.
    std::string Local(const std::string& url) const {
        return url.compare(0, m_site.size(), m_site) == 0 ? url.substr(m_site.size()) : url;
    }
    void Note(const std::string& what, const kit::BrowserFrame& frame, const std::u16string& url) {
        // The tests compare these texts literally, for example "before top /hop1" or "document
        // frame /inner.html", so a change of wording or spacing here has to be made there too.
        events.push_back(what + (frame.topLevel ? " top " : " frame ") + Local(ToUtf8(url)));
    }

    std::string m_site;
};

// Knows the single name Report, case included, and gives it id 5, so a call that arrives with 5
// must have gone through the lookup.
class CRecordingExternal : public kit::IDispatch {
public:
    kit::HRESULT GetIDsOfNames(const std::vector<std::u16string>& names, std::vector<kit::DISPID>& ids) override {
        if (names.size() != 1 || names[0] != u"Report") return kit::E_NOTIMPL;
        ids = {5};
        return kit::S_OK;
    }
    kit::HRESULT Invoke(kit::DISPID id, const std::vector<kit::Variant>& args, kit::Variant*) override {
        calls.push_back({id, args});
        return kit::S_FALSE;  // a result of its own, to see it come back
    }
    std::vector<std::pair<kit::DISPID, std::vector<kit::Variant>>> calls;
};

// Notes what the control passes on to its handler. Unlike the browser's events these texts hold
// full addresses, so the tests build the expected ones with Url().
class CRecordingHandler : public kit::CWebBrowserEventHandler {
public:
    void NavigateError(const kit::BrowserFrame&, const std::u16string& url, const std::u16string&, int status,
                       bool&) override {
        errors.push_back(ToUtf8(url) + " " + std::to_string(status));
    }
    void DocumentComplete(const kit::BrowserFrame& frame, const std::u16string& url) override {
        documents.push_back((frame.topLevel ? "top " : "frame ") + ToUtf8(url));
    }
    kit::HRESULT GetExternalFor(const std::u16string& pageUrl, kit::IDispatch** out) override {
        // Noted even when no object is set, so a test that checks the list has to clear it after
        // earlier calls.
        askedFor.push_back(ToUtf8(pageUrl));
        *out = external;
        return external ? kit::S_OK : kit::E_NOTIMPL;
    }
    std::vector<std::string> errors;
    std::vector<std::string> documents;
    std::vector<std::string> askedFor;
    kit::IDispatch* external = nullptr;
};

// The two placeholders keep a missing element and a missing attribute apart, and turn either into
// a failed comparison instead of a null access. An attribute whose value is not a string also
// gives "(none)".
std::string Attr(const std::shared_ptr<kit::IHTMLElement>& e, const char16_t* name) {
    if (!e) return "(no element)";
    kit::Variant v = e->GetAttribute(name);
    return v.vt == kit::VarType::BStr ? ToUtf8(v.bstrVal) : "(none)";
}

// A loopback port nothing listens on.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 in the zeroed address, so bind lets the system choose a free one and
    // getsockname writes its number back into addr. The socket is closed without ever listening,
    // so a connection to that port is refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

httplib::Server::Handler Html(std::string body, int status = 200) {
    // The body is captured by value because the server runs the handler long after Html has
    // returned.
    return [body, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "text/html; charset=utf-8");
    };
}
httplib::Server::Handler Redirect(std::string to, int status = 302) {
    // The target goes into the answer as written, so "hop3" stays relative and the browser has to
    // resolve it.
    return [to, status](const httplib::Request&, httplib::Response& res) { res.set_redirect(to, status); };
}

// Gives each test its own server, handler and browser. Requests are answered on the server's
// threads while the test drives the browser; the two sides meet only at the gate that holds back
// /slow, and in the requests the server records.
class HeadlessBrowserTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        server.Get("/page.html", Html("<html><body><p id=\"p\" class=\"intro\">hello</p></body></html>"));
        server.Get("/other.html", Html("<html><body><div id=\"o\">other</div></body></html>"));
        server.Get("/hop1", Redirect("/hop2"));
        // A relative target under another status: from /hop2 the address "hop3" resolves to /hop3.
        server.Get("/hop2", Redirect("hop3", 301));
        server.Get("/hop3", Html("<html><body>end of the hops</body></html>"));
        server.Get("/loop", Redirect("/loop"));
        server.Get("/missing", Html("<html><body><h1 id=\"why\">not here</h1></body></html>", 404));
        // An error status with no body: there is no server's page to show, unlike /missing, so the
        // browser has to supply one.
        server.Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        server.Get("/plain.txt", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("just text", "text/plain");
        });
        server.Get("/empty", Html(""));
        // 8u << 20 is 8,388,608 letters, and the markup around them takes the page past that round
        // size.
        server.Get("/huge", Html("<html><body>" + std::string(8u << 20, 'x') + "</body></html>"));
        // Four frames for four cases: a plain page, a redirect, an error page, and one without an
        // address, which raises no document event.
        server.Get("/framed.html", Html("<html><body><iframe src=\"inner.html\"></iframe>"
                                        "<iframe src=\"/frame-hop\"></iframe><iframe src=\"/missing\"></iframe>"
                                        "<iframe></iframe><p id=\"after\">x</p></body></html>"));
        server.Get("/frameset.html", Html("<html><frameset cols=\"50%,50%\"><frame src=\"/inner.html\">"
                                          "<frame src=\"/inner2.html\"></frameset></html>"));
        server.Get("/inner.html", Html("<html><body>inner</body></html>"));
        server.Get("/inner2.html", Html("<html><body>inner two</body></html>"));
        server.Get("/frame-hop", Redirect("/inner2.html"));
        server.Get("/dir/links.html",
                   Html("<html><body><a id=\"rel\" href=\"sub/page.html?x=1\"><span id=\"inside\">go</span></a>"
                        "<a id=\"pop\" href=\"/other.html\" target=\"_blank\">pop</a>"
                        "<a id=\"script\" href=\"javascript:void(0)\">script</a>"
                        "<a id=\"jump\" href=\"#top\">jump</a><div id=\"nothing\">x</div></body></html>"));
        server.Get("/dir/sub/page.html", Html("<html><body>linked</body></html>"));
        server.Get("/form.html", Html(kFormPage));
        server.Get("/submit", Html("<html><body>got it</body></html>"));
        // The literal is UTF-8 in this source, so it is converted before sending; the charset in
        // the header is what tells the browser how to read the bytes.
        server.Get("/gbk.html", [](const httplib::Request&, httplib::Response& res) {
            std::string page;
            Utf8ToGbk(kGbkPage, std::strlen(kGbkPage), page);
            res.set_content(page, "text/html; charset=gbk");
        });
        server.Post("/submit", Html("<html><body>posted</body></html>"));
        server.Post("/post-then-see-other", Redirect("/submit", 303));
        // Holds its server thread until the test opens the gate, which keeps a load in progress
        // for as long as a test needs. The wait gives up the lock meanwhile, so OpenGate can take
        // it, and its condition guards against waking for no reason.
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(gateLock);
            slowArrived = true;
            gateChanged.notify_all();
            gateChanged.wait(lock, [this] { return gateOpen; });
            res.set_content("<html><body>slow</body></html>", "text/html");
        });
        // Five cookies that differ in one respect each: no lifetime, an hour's lifetime, a deeper
        // path, an expiry already past, and Secure. The separate set_header calls add separate
        // Set-Cookie lines rather than replacing one another.
        server.Get("/cookies/set", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "hb_session=s1; Path=/");
            res.set_header("Set-Cookie", "hb_kept=k1; Max-Age=3600; Path=/");
            res.set_header("Set-Cookie", "hb_deep=d1; Path=/cookies/deep");
            res.set_header("Set-Cookie", "hb_gone=g1; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT");
            res.set_header("Set-Cookie", "hb_secure=x1; Path=/; Secure");
            res.set_content("<html><body>cookies</body></html>", "text/html");
        });
        // Puts the Cookie header into an attribute, so a test can read through the DOM what the
        // browser really sent.
        server.Get("/cookies/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("<html><body><p id=\"c\" data-cookie=\"" + req.get_header_value("Cookie") +
                                "\">echo</p></body></html>",
                            "text/html");
        });
        // The routes are registered before the server starts. If the start fails, the test body is
        // skipped but TearDown still runs, with browser still null.
        ASSERT_TRUE(server.Start());
        browser = std::make_unique<CRecordingBrowser>(server.Url(""));
        browser->SetWebBrowserEventHandler(&handler);
    }
    void TearDown() override {
        // Has to come first: a test that failed early may leave /slow waiting, and stopping the
        // server could then wait for that thread without end. The browser goes before the server
        // it loads from.
        OpenGate();
        browser.reset();
        server.Stop();
        KitTest::TearDown();
    }
    void OpenGate() {
        std::lock_guard lock(gateLock);
        // The gate is not closed again; each test begins with a closed one because the fixture is
        // built anew.
        gateOpen = true;
        gateChanged.notify_all();
    }
    // Returns once the request is inside the server's handler, or false after the time limit.
    // Without it a test could navigate away or destroy the browser before the load had really
    // begun. A request that came before the call counts as well.
    bool WaitForSlowRequest() {
        std::unique_lock lock(gateLock);
        return gateChanged.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return slowArrived; });
    }
    std::string Url(const std::string& path) const { return server.Url(path); }

    // The first form mixes fields that are sent with ones that are not: unticked boxes, the
    // disabled input, the plain button and the submit button not clicked stay out. The selected
    // option has no value, so its text is sent with its spaces collapsed, "Why not"; c3 has none
    // either and sends "on" once ticked.
    static constexpr const char* kFormPage =
        "<html><body>"
        "<form id=\"f\" action=\"/submit\">"
        "<input name=\"user\" value=\"a b\">"
        "<input type=\"hidden\" name=\"h\" value=\"&amp;=\">"
        "<input type=\"checkbox\" name=\"c1\" value=\"yes\" checked>"
        "<input type=\"checkbox\" name=\"c2\" value=\"no\">"
        "<input type=\"checkbox\" id=\"c3\" name=\"c3\">"
        "<input type=\"radio\" name=\"r\" value=\"1\"><input type=\"radio\" name=\"r\" value=\"2\" checked>"
        "<select name=\"s\"><option value=\"x\">X</option><option selected> Why  not </option></select>"
        "<select name=\"s2\"><option value=\"first\">1</option><option value=\"second\">2</option></select>"
        "<textarea name=\"t\">some text</textarea>"
        "<input name=\"dis\" value=\"z\" disabled>"
        "<input type=\"button\" name=\"b\" value=\"B\">"
        "<input type=\"submit\" id=\"go\" name=\"go\" value=\"Go\">"
        "<input type=\"submit\" name=\"other\" value=\"Other\">"
        "</form>"
        "<form id=\"p\" method=\"POST\" action=\"submit\">"
        "<input id=\"q\" name=\"q\" value=\"\">"
        "<button type=\"submit\" name=\"btn\" value=\"v\"><span id=\"inner\">Send</span></button>"
        "<button type=\"button\" id=\"nop\">nothing</button>"
        "</form>"
        "<form id=\"redirected\" method=\"post\" action=\"/post-then-see-other\">"
        "<input name=\"k\" value=\"1\"><button id=\"see\">go</button></form>"
        "</body></html>";

    // The field name as well as its value is Chinese, so both sides of the query have to be
    // encoded in the page's code page.
    static constexpr const char* kGbkPage =
        "<html><body><form action=\"/submit\"><input id=\"w\" name=\"词\" value=\"汉字\">"
        "<input type=\"submit\" id=\"go\"></form></body></html>";

    CHttpTestServer server;
    CRecordingHandler handler;
    std::unique_ptr<CRecordingBrowser> browser;
    // Guards gateOpen and slowArrived, which the server's thread and the test's thread both use;
    // gateChanged announces a change to either.
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    bool slowArrived = false;
};

TEST_F(HeadlessBrowserTest, EveryRedirectHopIsReportedBeforeThePageCompletes) {
    browser->Navigate2(Url("/hop1"));
    ASSERT_TRUE(browser->WaitFor("document top /hop3")) << ::testing::PrintToString(browser->events);
    // Each hop raises its own "before", but only the address that finally answers with a page is
    // navigated to and completes.
    const std::vector<std::string> expected = {"before top /hop1", "before top /hop2", "before top /hop3",
                                               "navigated top /hop3", "document top /hop3"};
    EXPECT_EQ(browser->events, expected);
    EXPECT_EQ(browser->GetLocationUrl(), Url("/hop3"));
    EXPECT_EQ(handler.documents, std::vector<std::string>{"top " + Url("/hop3")});
}

TEST_F(HeadlessBrowserTest, AHopTheControlCancelsEndsTheLoadThere) {
    ASSERT_TRUE(browser->Load("/page.html"));
    browser->cancelAt = "/hop2";
    browser->events.clear();
    browser->Navigate2(Url("/hop1"));
    ASSERT_TRUE(browser->WaitFor("before top /hop2"));
    // Leaves time for a wrongly continued load to show itself before the events are compared.
    kit::automation::RunFor(200);
    EXPECT_EQ(browser->events, (std::vector<std::string>{"before top /hop1", "before top /hop2"}));
    // The page shown stays, and the server never saw the refused address.
    EXPECT_EQ(browser->GetLocationUrl(), Url("/page.html"));
    EXPECT_EQ(Attr(browser->Element(u"p"), u"class"), "intro");
    for (const auto& r : server.Requests()) EXPECT_NE(r.path, "/hop2");

    // Refused at once, nothing is fetched at all.
    browser->cancelAt = "/other.html";
    // Counted just before navigating: a refusal of the first address must come before any request,
    // whereas above /hop1 had been fetched already.
    const std::size_t seen = server.RequestCount();
    browser->Navigate2(Url("/other.html"));
    kit::automation::RunFor(100);
    EXPECT_EQ(server.RequestCount(), seen);
    EXPECT_EQ(browser->GetLocationUrl(), Url("/page.html"));
}

TEST_F(HeadlessBrowserTest, FramesCompleteBeforeTheirPageAndOnlyThePageReachesThePlainHandler) {
    ASSERT_TRUE(browser->Load("/framed.html"));
    // A reference to the live list, which the next Load clears, so it describes /framed.html only
    // until then.
    const auto& ev = browser->events;
    // The page's own events come first, its document last.
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev[0], "before top /framed.html");
    EXPECT_EQ(ev[1], "navigated top /framed.html");
    EXPECT_EQ(ev.back(), "document top /framed.html");
    for (const char* e : {"before frame /inner.html", "before frame /frame-hop", "before frame /inner2.html",
                          "before frame /missing", "document frame /inner.html", "document frame /inner2.html",
                          "error 404 frame /missing", "document frame /missing"})
        EXPECT_TRUE(browser->Saw(e)) << e;
    // Three frames with an address and the page itself make four; rfind at position 0 tests how
    // the text begins. The redirected frame counts once, under its final address.
    EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const std::string& e) { return e.rfind("document", 0) == 0; }),
              4);
    // The kit's plain control tells its handler about the top document only.
    EXPECT_EQ(handler.documents, std::vector<std::string>{"top " + Url("/framed.html")});
    // The frames' documents are not the page's: its elements are its own.
    EXPECT_EQ(Attr(browser->Element(u"after"), u"id"), "after");

    ASSERT_TRUE(browser->Load("/frameset.html"));
    EXPECT_TRUE(browser->Saw("document frame /inner.html"));
    EXPECT_TRUE(browser->Saw("document frame /inner2.html"));
    EXPECT_EQ(browser->events.back(), "document top /frameset.html");

    // A page without frames completes at once.
    ASSERT_TRUE(browser->Load("/page.html"));
    // Before, navigated and document, with no frame events in between.
    EXPECT_EQ(browser->events.size(), 3u);
}

TEST_F(HeadlessBrowserTest, BadPagesTakeTheNavigateErrorPathAndEndWithADocument) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    // The status is either the server's HTTP status or one of the kit's NAVERR codes, for failures
    // in which no usable page arrived.
    struct Case {
        std::string url;
        int status;
        bool serversPage;  // the server's own error page is shown
    } cases[] = {
        {Url("/missing"), 404, true},
        {Url("/broken"), 500, false},
        {Url("/plain.txt"), kit::NAVERR_DOWNLOAD_FAILURE, false},
        {Url("/empty"), kit::NAVERR_NO_DATA, false},
        {Url("/huge"), kit::NAVERR_DOWNLOAD_FAILURE, false},  // more than a page may be
        {Url("/loop"), kit::NAVERR_REDIRECT_FAILED, false},
        {refused, kit::NAVERR_CANNOT_CONNECT, false},
        {"gopher://127.0.0.1/", kit::NAVERR_INVALID_URL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        handler.errors.clear();
        browser->events.clear();
        browser->Navigate2(c.url);
        // Checks only how the last event begins, since the form of the address differs: cut to a
        // path for the test server, whole for the others.
        ASSERT_TRUE(kit::automation::RunUntil(
            [&] { return !browser->events.empty() && browser->events.back().rfind("document top", 0) == 0; },
            kWaitMs));
        EXPECT_EQ(handler.errors, std::vector<std::string>{c.url + " " + std::to_string(c.status)});
        const auto& ev = browser->events;
        ASSERT_GE(ev.size(), 3u);
        // Counted from the end because the number of "before" events varies, many for /loop and
        // few for the rest. Whatever went wrong, the load closes with error, navigated, document.
        EXPECT_EQ(ev[ev.size() - 3].rfind("error " + std::to_string(c.status) + " top", 0), 0u) << ev[ev.size() - 3];
        EXPECT_EQ(ev[ev.size() - 2].rfind("navigated top", 0), 0u);
        // The address asked for remains the location, even when the page shown in its place did
        // not come from there.
        EXPECT_EQ(browser->GetLocationUrl(), c.url);
        auto all = browser->All();
        ASSERT_TRUE(all);
        if (c.serversPage) {
            EXPECT_EQ(Attr(browser->Element(u"why"), u"id"), "why");
        } else {
            // The page put in place of a failed one has no elements besides these, so nothing of a
            // partly received page is left in the DOM.
            EXPECT_EQ(all->GetLength(), 3);  // html, head, body
        }
    }
    // A redirect loop is cut after the cap, every hop reported.
    const auto hops = std::count(browser->events.begin(), browser->events.end(), "before top /loop");
    EXPECT_EQ(hops, 0);  // the last case was not the loop
    browser->events.clear();
    browser->Navigate2(Url("/loop"));
    ASSERT_TRUE(browser->WaitFor("document top /loop"));
    // The first request is no redirect, so a cap of n allows n + 1 addresses to be reported before
    // the load gives up.
    EXPECT_EQ(std::count(browser->events.begin(), browser->events.end(), "before top /loop"),
              kit::headless::kMaxRedirects + 1);
}

TEST_F(HeadlessBrowserTest, ANewerNavigationSupersedesOneStillLoading) {
    browser->Navigate2(Url("/slow"));
    ASSERT_TRUE(WaitForSlowRequest());
    // Load clears the list, which removes the "before" event of /slow itself; whatever the loop
    // below finds under that address was raised after the newer navigation began.
    ASSERT_TRUE(browser->Load("/page.html"));
    OpenGate();
    kit::automation::RunFor(300);
    for (const std::string& e : browser->events) EXPECT_EQ(e.find("/slow"), std::string::npos) << e;
    EXPECT_EQ(browser->GetLocationUrl(), Url("/page.html"));
    EXPECT_EQ(Attr(browser->Element(u"p"), u"id"), "p");
}

TEST_F(HeadlessBrowserTest, AControlDestroyedWhileItsPageLoadsHearsNothing) {
    // The comma drops the result of Load and keeps the element; if the load failed, the check on
    // the next line catches the null.
    auto element = (browser->Load("/page.html"), browser->Element(u"p"));
    ASSERT_TRUE(element);
    auto window = browser->GetHtmlWindow();
    browser->Navigate2(Url("/slow"));
    ASSERT_TRUE(WaitForSlowRequest());
    // The request is still held at the server here, so its answer can come only after the control
    // is gone.
    browser.reset();
    OpenGate();
    kit::automation::RunFor(300);
    // What the program kept of the page finds nothing any more.
    std::shared_ptr<kit::IHTMLDocument> document;
    // The shared pointers keep these objects alive but not the page behind them: calls fail with a
    // result or an empty value, and the program may still make them.
    EXPECT_NE(window->GetDocument(document), kit::S_OK);
    EXPECT_EQ(element->GetAttribute(u"id").vt, kit::VarType::Empty);
    EXPECT_EQ(element->Click(), kit::E_FAIL);
}

TEST_F(HeadlessBrowserTest, TheDomIsThePagesAndItsElementsDieWithThePage) {
    EXPECT_EQ(browser->GetHtmlWindow(), nullptr);  // nothing loaded yet
    ASSERT_TRUE(browser->Load("/dir/links.html"));
    auto window = browser->GetHtmlWindow();
    ASSERT_TRUE(window);
    std::shared_ptr<kit::IHTMLDocument> document;
    ASSERT_EQ(window->GetDocument(document), kit::S_OK);
    EXPECT_EQ(ToUtf8(document->GetUrl()), Url("/dir/links.html"));
    auto all = document->GetAll();
    ASSERT_TRUE(all);
    // html and body (the page has no head), then the body's elements in
    // document order.
    std::vector<std::string> ids;
    for (long i = 0; i < all->GetLength(); ++i) ids.push_back(Attr(all->Item(kit::Variant::Int(i)), u"id"));
    // Html and body have no id and so give "(none)". No head is made up for a page that was
    // written without one.
    EXPECT_EQ(ids, (std::vector<std::string>{"(none)", "(none)", "rel", "inside", "pop", "script", "jump",
                                             "nothing"}));
    auto link = all->Item(kit::Variant::String(u"rel"));
    // The attribute is given as written in the page, not resolved to a full address, and its name
    // is matched without regard to case.
    EXPECT_EQ(Attr(link, u"href"), "sub/page.html?x=1");
    EXPECT_EQ(Attr(link, u"HREF"), "sub/page.html?x=1");
    // An element's collection holds what lies inside it and not the element itself, so the link
    // yields only its span.
    EXPECT_EQ(link->GetAll()->GetLength(), 1);
    EXPECT_EQ(Attr(link->GetAll()->Item(kit::Variant::Int(0)), u"id"), "inside");

    ASSERT_TRUE(browser->Load("/page.html"));
    // Old elements do not turn into elements of the new page: each call on them fails, reads with
    // an empty value or null and actions with E_FAIL.
    EXPECT_EQ(link->GetAttribute(u"id").vt, kit::VarType::Empty);
    EXPECT_EQ(link->GetAll(), nullptr);
    EXPECT_EQ(link->Click(), kit::E_FAIL);
    EXPECT_EQ(link->PutValue(u"x"), kit::E_FAIL);
    // The window kept from before shows the page now there.
    ASSERT_EQ(window->GetDocument(document), kit::S_OK);
    EXPECT_EQ(ToUtf8(document->GetUrl()), Url("/page.html"));
    // The class attribute is also answered under its DOM property name, className.
    EXPECT_EQ(Attr(document->GetAll()->Item(kit::Variant::String(u"p")), u"className"), "intro");
}

TEST_F(HeadlessBrowserTest, ClickingALinkNavigatesTheBrowser) {
    ASSERT_TRUE(browser->Load("/dir/links.html"));
    // Within the link: the link is followed, relative to the page, with the
    // page as the referrer.
    browser->events.clear();
    // The click lands on the span, which has no address of its own; the link around it is what
    // gets followed.
    EXPECT_EQ(browser->Element(u"inside")->Click(), kit::S_OK);
    ASSERT_TRUE(browser->WaitFor("document top /dir/sub/page.html?x=1"));
    EXPECT_EQ(browser->events.front(), "before top /dir/sub/page.html?x=1");
    // The recorded path comes without the query, while the browser's events keep "?x=1".
    EXPECT_EQ(server.LastRequest().path, "/dir/sub/page.html");
    EXPECT_EQ(server.LastRequest().Header("Referer"), Url("/dir/links.html"));

    // A link to a new window asks the control; script links, jumps within the
    // page and other elements load nothing.
    ASSERT_TRUE(browser->Load("/dir/links.html"));
    browser->events.clear();
    const std::size_t seen = server.RequestCount();
    // Click succeeds on all four, even where nothing follows from it, so the result does not tell
    // whether a navigation started.
    for (const char16_t* id : {u"pop", u"script", u"jump", u"nothing"})
        EXPECT_EQ(browser->Element(id)->Click(), kit::S_OK);
    kit::automation::RunFor(200);
    EXPECT_EQ(browser->events, std::vector<std::string>{"new window /other.html from /dir/links.html"});
    // A new window is only asked for: the control gets the address, and this browser does not
    // fetch it.
    EXPECT_EQ(server.RequestCount(), seen);
}

TEST_F(HeadlessBrowserTest, ASubmitButtonSendsItsFormWithGet) {
    ASSERT_TRUE(browser->Load("/form.html"));
    EXPECT_EQ(browser->Element(u"user")->PutValue(u"x y&z"), kit::S_OK);
    EXPECT_EQ(Attr(browser->Element(u"user"), u"value"), "x y&z");
    // A list is set by an option's value, not its text; left alone it would send its first option.
    EXPECT_EQ(browser->Element(u"s2")->PutValue(u"second"), kit::S_OK);
    EXPECT_EQ(browser->Element(u"t")->PutValue(u"new\ntext"), kit::S_OK);
    EXPECT_EQ(browser->Element(u"c3")->Click(), kit::S_OK);  // ticks it
    EXPECT_EQ(browser->Element(u"f")->PutValue(u"x"), kit::E_FAIL);  // a form has no value
    EXPECT_EQ(browser->Element(u"go")->Click(), kit::S_OK);
    // Fields go in document order, a space as "+", and & = and the line break as %26 %3D %0A. The
    // hidden field's "&amp;=" is decoded to "&=" first and gives %26%3D. Of the submit buttons
    // only the clicked one is added.
    const std::string query =
        "/submit?user=x+y%26z&h=%26%3D&c1=yes&c3=on&r=2&s=Why+not&s2=second&t=new%0Atext&go=Go";
    ASSERT_TRUE(browser->WaitFor("document top " + query)) << ::testing::PrintToString(browser->events);
    EXPECT_EQ(server.LastRequest().method, "GET");
    EXPECT_EQ(server.LastRequest().Header("Referer"), Url("/form.html"));
}

TEST_F(HeadlessBrowserTest, APageInAChineseCodePageIsReadAndSendsItsFormInIt) {
    ASSERT_TRUE(browser->Load("/gbk.html"));
    EXPECT_EQ(Attr(browser->Element(u"w"), u"value"), "汉字");  // texts come out as UTF-8
    // This button has no name, so it adds no field to the query.
    EXPECT_EQ(browser->Element(u"go")->Click(), kit::S_OK);
    // 词 = B4 CA and 汉字 = BA BA D7 D6 in code page 936.
    ASSERT_TRUE(browser->WaitFor("document top /submit?%B4%CA=%BA%BA%D7%D6"))
        << ::testing::PrintToString(browser->events);
}

TEST_F(HeadlessBrowserTest, APostFormSendsItsFieldsAsTheBody) {
    ASSERT_TRUE(browser->Load("/form.html"));
    // Same word as in the GBK test, but this page is UTF-8, so each character becomes three bytes:
    // %E6%B1%89 and %E5%AD%97.
    EXPECT_EQ(browser->Element(u"q")->PutValue(u"汉字 1"), kit::S_OK);
    // A plain button does nothing; a click inside the submit button submits.
    EXPECT_EQ(browser->Element(u"nop")->Click(), kit::S_OK);
    // The span sits inside the submit button, which is therefore the one that submits and adds
    // btn=v to the body.
    EXPECT_EQ(browser->Element(u"inner")->Click(), kit::S_OK);
    ASSERT_TRUE(browser->WaitFor("document top /submit"));
    const RecordedRequest posted = server.LastRequest();
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.body, "q=%E6%B1%89%E5%AD%97+1&btn=v");
    EXPECT_EQ(posted.Header("Content-Type"), "application/x-www-form-urlencoded");
    const auto requests = server.Requests();
    // Exactly one request shows that the click on the plain button sent nothing, which the last
    // request alone could not prove.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const RecordedRequest& r) { return r.path == "/submit"; }),
              1);

    // A post answered by See Other fetches the new address with GET.
    ASSERT_TRUE(browser->Load("/form.html"));
    // A button without a type submits its form; having no name either, it leaves the body at
    // "k=1".
    EXPECT_EQ(browser->Element(u"see")->Click(), kit::S_OK);
    ASSERT_TRUE(browser->WaitFor("document top /submit"));
    EXPECT_TRUE(browser->Saw("before top /post-then-see-other"));
    EXPECT_EQ(server.LastRequest().method, "GET");
    // The last request is the GET that followed the redirect, so the one before it is the post.
    EXPECT_EQ(server.Requests()[server.RequestCount() - 2].body, "k=1");
}

TEST_F(HeadlessBrowserTest, ThePageCallsTheExternalObjectOfferedToItsAddress) {
    EXPECT_EQ(browser->Engine()->PageCallsExternal(u"Report", {}), kit::E_NOTIMPL);  // no page yet
    ASSERT_TRUE(browser->Load("/page.html"));
    EXPECT_EQ(browser->Engine()->PageCallsExternal(u"Report", {}), kit::E_NOTIMPL);  // none offered
    CRecordingExternal external;
    handler.external = &external;
    handler.askedFor.clear();
    // S_FALSE comes from the object's own Invoke, so seeing it here shows that the result travels
    // back to the page unchanged.
    EXPECT_EQ(browser->Engine()->PageCallsExternal(u"Report", {kit::Variant::String(u"登录"), kit::Variant::Int(3)}),
              kit::S_FALSE);
    EXPECT_EQ(handler.askedFor, std::vector<std::string>{Url("/page.html")});
    ASSERT_EQ(external.calls.size(), 1u);
    EXPECT_EQ(external.calls[0].first, 5);
    ASSERT_EQ(external.calls[0].second.size(), 2u);
    EXPECT_EQ(external.calls[0].second[0].bstrVal, u"登录");
    EXPECT_EQ(external.calls[0].second[1].lVal, 3);
    // Differs from Report only in case: the object refuses the name, and the call count below
    // stays at 1.
    EXPECT_EQ(browser->Engine()->PageCallsExternal(u"report", {}), kit::E_NOTIMPL);
    EXPECT_EQ(external.calls.size(), 1u);
}

TEST_F(HeadlessBrowserTest, ThePageAsksTheControlForANewWindow) {
    EXPECT_FALSE(browser->Engine()->PageOpensWindow(Url("/other.html")));  // no page to ask from
    ASSERT_TRUE(browser->Load("/dir/links.html"));
    browser->events.clear();
    // The relative address is resolved against the page before the control hears of it. The event
    // is there as soon as the call returns, so no wait is needed.
    EXPECT_TRUE(browser->Engine()->PageOpensWindow("sub/page.html"));
    EXPECT_EQ(browser->events, std::vector<std::string>{"new window /dir/sub/page.html from /dir/links.html"});
}

// The cookies of a Cookie header or of the store's answer, in name order.
std::vector<std::string> Names(const std::optional<std::string>& text) {
    std::vector<std::string> pairs;
    // No cookies gives an empty list, while an empty text would give one empty entry, so the two
    // stay distinct in a comparison.
    if (!text) return pairs;
    std::size_t start = 0;
    while (start <= text->size()) {
        // Splits at "; ": in "a=1; b=2" the first end is 3, which yields "a=1", and start moves to
        // 5 for "b=2". With no further separator the rest of the text is the last pair.
        const auto end = text->find("; ", start);
        pairs.push_back(text->substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    // Sorting makes the comparisons independent of sending order; where the order matters, the
    // test looks at the raw text instead.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

TEST_F(HeadlessBrowserTest, AllBrowsersKeepTheirCookiesInOneStore) {
    ASSERT_TRUE(browser->Load("/cookies/set"));
    // The longest path first; an expiry in the past ends a cookie. Loopback is
    // a secure place, as for libcurl and desktop browsers, so the Secure one
    // is kept and sent over plain http there.
    const std::string origin = "127.0.0.1:" + std::to_string(server.Port());
    auto deep = kit::GetCookies(Url("/cookies/deep/x"));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->rfind("hb_deep=d1; ", 0), 0u) << *deep;
    EXPECT_EQ(Names(deep), (std::vector<std::string>{"hb_deep=d1", "hb_kept=k1", "hb_secure=x1", "hb_session=s1"}));
    const std::vector<std::string> top = {"hb_kept=k1", "hb_secure=x1", "hb_session=s1"};
    EXPECT_EQ(Names(kit::GetCookies(Url("/"))), top);
    // Same cookies under https: the scheme does not divide the store.
    EXPECT_EQ(Names(kit::GetCookies("https://" + origin + "/")), top);
    // Host-only: another name for the same machine gets none.
    EXPECT_EQ(kit::GetCookies("http://localhost:" + std::to_string(server.Port()) + "/"), std::nullopt);

    // A second browser sends them: what the store reports is what is sent.
    CRecordingBrowser second(server.Url(""));
    ASSERT_TRUE(second.Load("/cookies/echo"));
    // The cookie hb_deep is missing because /cookies/echo does not lie under /cookies/deep.
    EXPECT_EQ(Names(Attr(second.Element(u"c"), u"data-cookie")), top);

    // A page's document.cookie adds to the same store, for the page's folder;
    // the empty text adds nothing.
    std::shared_ptr<kit::IHTMLDocument> document;
    ASSERT_EQ(second.GetHtmlWindow()->GetDocument(document), kit::S_OK);
    EXPECT_EQ(document->PutCookie(u""), kit::S_OK);
    EXPECT_EQ(Names(kit::GetCookies(Url("/cookies/x"))), top);
    // No path is given, so the cookie takes the folder of /cookies/echo, which is /cookies. It
    // therefore comes before those for "/" at /cookies/x and is absent at /x.
    EXPECT_EQ(document->PutCookie(u"hb_page=p1"), kit::S_OK);
    auto inFolder = kit::GetCookies(Url("/cookies/x"));
    ASSERT_TRUE(inFolder);
    EXPECT_EQ(inFolder->rfind("hb_page=p1; ", 0), 0u) << *inFolder;
    EXPECT_EQ(Names(kit::GetCookies(Url("/x"))), top);

    // The end of the session drops the session cookies only.
    kit::EndBrowserSession();
    // Only hb_kept was given a lifetime; hb_page, set by the page without one, ends along with
    // hb_session, hb_deep and hb_secure.
    EXPECT_EQ(kit::GetCookies(Url("/cookies/deep/x")), "hb_kept=k1");
    ASSERT_TRUE(browser->Load("/cookies/echo"));
    EXPECT_EQ(Attr(browser->Element(u"c"), u"data-cookie"), "hb_kept=k1");
    // A page can end a cookie too; none is left for the next test.
    document.reset();
    ASSERT_EQ(browser->GetHtmlWindow()->GetDocument(document), kit::S_OK);
    // The path has to be named: without it the cookie would belong to /cookies, and the stored one
    // for "/" would stay. The store outlives this fixture, so a cookie left here would reach later
    // tests.
    EXPECT_EQ(document->PutCookie(u"hb_kept=; Max-Age=0; path=/"), kit::S_OK);
    EXPECT_EQ(kit::GetCookies(Url("/")), std::nullopt);
}

}  // namespace
}  // namespace ldxtest
