// The WebKit helper processes a program starts, counted among this process's
// children. Run alone in a fresh process (see CMakeLists.txt): the other
// tests' browsers would leave their own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "browser/mywebbrowser.h"
#include "gtk/gtk_support.h"
#include "kit/cookies.h"
#include "kit/gtk/gtk_sandbox.h"
#include "support/http_test_server.h"
#include "text/encoding.h"

namespace ldxtest {
namespace {

std::size_t WebProcesses() { return kit::gtk::HelperProcesses("WebKitWebProcess").size(); }
std::size_t NetworkProcesses() { return kit::gtk::HelperProcesses("WebKitNetworkProcess").size(); }

// The cookies of a "name=value; …" text, in order, whatever order the store gave.
std::set<std::string> CookieSet(const std::optional<std::string>& text) {
    std::set<std::string> found;
    std::istringstream in(text.value_or(""));
    for (std::string one; std::getline(in, one, ';');) found.insert(one.substr(one.find_first_not_of(' ')));
    return found;
}
const std::set<std::string> kBoth{"kept=1", "session_id=abc"};

// A window of nothing but the program's browser, as the hero window is.
const char* const kHeroSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300"><VerticalLayout><WebBrowserEx name="ie" /></VerticalLayout></Window>)";

class CDocumentCount : public kit::CWebBrowserEventHandler {
public:
    void DocumentComplete(const kit::BrowserFrame&, const std::u16string& url) override { last = url; ++count; }
    int count = 0;
    std::u16string last;
};

// As the program starts: a window shown with its browser in a hidden panel,
// and a hidden window with a browser, both on about:blank.
TEST(GtkWebProcesses, NoneUntilAPageIsShownOneContextForAllAndNoneAfterTheEnd) {
    CHttpTestServer server;
    server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>page</body></html>", "text/html");
    });
    ASSERT_TRUE(server.Start());

    CSkinWnd login(u"skin.xml", WriteSkin("procs-login", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300"><VerticalLayout>
  <Label name="other" text="x" height="20" />
  <VerticalLayout name="panel" visible="false"><WebBrowser name="ie" /></VerticalLayout>
</VerticalLayout></Window>)"));
    CSkinWnd hero(u"skin.xml", WriteSkin("procs-hero", kHeroSkin));
    ASSERT_TRUE(login.Create(nullptr, u"登录", 0, 0));
    ASSERT_TRUE(hero.Create(nullptr, u"英雄", 0, 0));
    auto* loginBrowser = static_cast<kit::CWebBrowserUI*>(login.Find("ie")->GetInterface("WebBrowser"));
    auto* heroBrowser = static_cast<CMyWebBrowserUI*>(hero.Find("ie")->GetInterface("WebBrowserEx"));
    CDocumentCount loginDocs, heroDocs;
    loginBrowser->SetWebBrowserEventHandler(&loginDocs);
    heroBrowser->SetWebBrowserEventHandler(&heroDocs);
    loginBrowser->Navigate2(std::string("about:blank"));
    heroBrowser->Navigate2(std::string("about:blank"));
    login.ShowWindow(true);
    ASSERT_TRUE(RunLoopUntil([&] { return loginDocs.count == 1 && heroDocs.count == 1; }, 5000));
    RunLoopFor(500);
    EXPECT_EQ(kit::gtk::BrowserView(loginBrowser), nullptr);
    EXPECT_EQ(kit::gtk::BrowserView(heroBrowser), nullptr);
    EXPECT_EQ(WebProcesses(), 0u);

    // Shown, still on about:blank: a view, but no page for a web process.
    login.Find("panel")->SetVisible(true);
    ASSERT_TRUE(RunLoopUntil([&] { return kit::gtk::BrowserView(loginBrowser) != nullptr; }, 5000));
    RunLoopFor(500);
    EXPECT_EQ(WebProcesses(), 0u);

    // A page: one web process, one network process.
    const std::string page = server.Url("/page.html");
    loginBrowser->Navigate2(page);
    ASSERT_TRUE(RunLoopUntil([&] { return loginDocs.last == Utf8ToWideString(page); }, 10000));
    EXPECT_EQ(WebProcesses(), 1u);
    EXPECT_EQ(NetworkProcesses(), 1u);

    // The second browser shares the context and the first one's web process.
    hero.ShowWindow(true);
    heroBrowser->Navigate2(page);
    ASSERT_TRUE(RunLoopUntil([&] { return heroDocs.last == Utf8ToWideString(page); }, 10000));
    EXPECT_EQ(WebProcesses(), 1u);
    EXPECT_EQ(NetworkProcesses(), 1u);

    // The end: no helper is left running.
    login.DestroyWindow();
    hero.DestroyWindow();
    kit::gtk::EndBrowserEngine(5000);
    EXPECT_TRUE(kit::gtk::HelperProcesses("").empty());
    server.Stop();
}

// The hero window as the program uses it: the sign-in page loaded, then the
// window shown; hidden once the cookies were read. Its helpers end soon after
// it is hidden and come anew with the next sign-in, and the cookies live on
// with the program meanwhile (the session ones until the session ends).
TEST(GtkWebProcesses, HelpersLiveOnlyWhileTheHeroWindowShowsItsPage) {
    CHttpTestServer server;
    std::mutex lock;
    std::vector<std::string> cookiesSent;
    server.Get("/signin.html", [&](const httplib::Request& req, httplib::Response& res) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            cookiesSent.push_back(req.get_header_value("Cookie"));
        }
        res.set_header("Set-Cookie", "session_id=abc");
        res.set_content("<html><body><input id='u'></body></html>", "text/html");
    });
    server.Get("/kept.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "kept=1; Max-Age=3600");
        res.set_content("<html><body>kept</body></html>", "text/html");
    });
    ASSERT_TRUE(server.Start());
    const std::string page = server.Url("/signin.html");
    const auto allGone = [] { return kit::gtk::HelperProcesses("").empty(); };

    CSkinWnd hero(u"skin.xml", WriteSkin("procs-hero-cycle", kHeroSkin));
    ASSERT_TRUE(hero.Create(nullptr, u"英雄", 0, 0));
    auto* browser = static_cast<CMyWebBrowserUI*>(hero.Find("ie")->GetInterface("WebBrowserEx"));
    CDocumentCount docs;
    browser->SetWebBrowserEventHandler(&docs);
    browser->Navigate2(std::string("about:blank"));
    ASSERT_TRUE(RunLoopUntil([&] { return docs.count == 1; }, 5000));
    RunLoopFor(500);
    EXPECT_EQ(WebProcesses(), 0u) << "before the window was shown";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        docs.last.clear();
        browser->Navigate2(round == 0 ? server.Url("/kept.html") : page);
        hero.ShowWindow(true);
        if (round == 0) {
            ASSERT_TRUE(RunLoopUntil([&] { return docs.last == Utf8ToWideString(server.Url("/kept.html")); }, 10000));
            browser->Navigate2(page);
        }
        ASSERT_TRUE(RunLoopUntil([&] { return docs.last == Utf8ToWideString(page); }, 10000));
        EXPECT_EQ(WebProcesses(), 1u) << "while it is shown";
        EXPECT_EQ(NetworkProcesses(), 1u);
        EXPECT_EQ(CookieSet(kit::GetCookies(page)), kBoth);

        hero.ShowWindow(false);
        EXPECT_TRUE(RunLoopUntil(allGone, 30000)) << "after it was hidden";
        // For the program the browser still holds the page it showed.
        EXPECT_EQ(browser->GetLocationUrl(), page);
        std::shared_ptr<kit::IHTMLDocument> document;
        const std::shared_ptr<kit::IHTMLWindow> window = browser->GetHtmlWindow();
        ASSERT_TRUE(window);
        ASSERT_EQ(window->GetDocument(document), kit::S_OK);
        EXPECT_EQ(document->GetUrl(), Utf8ToWideString(page));
        // The cookies are the program's meanwhile; reading them starts nothing.
        EXPECT_EQ(CookieSet(kit::GetCookies(page)), kBoth);
        EXPECT_EQ(document->PutCookie(u""), kit::S_OK);
        kit::EndBrowserSession();
        EXPECT_EQ(kit::GetCookies(page).value_or(""), "kept=1");
        RunLoopFor(300);
        EXPECT_TRUE(allGone());
    }
    // The next context got the persistent cookie and not the dropped one.
    {
        const std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(cookiesSent.size(), 2u);
        EXPECT_EQ(cookiesSent[1], "kept=1");
    }

    hero.DestroyWindow();
    kit::gtk::EndBrowserEngine(5000);
    EXPECT_TRUE(allGone());
    server.Stop();
}

// The hero window's page runs in WebKit's sandbox: its web process sits
// below bubblewrap, in a mount namespace of its own, and the file system it
// sees holds neither the settings file, the drafts folder nor the home folder.
TEST(GtkWebProcesses, ThePageRunsInTheSandboxOutOfSightOfTheSellersFiles) {
    if (const std::optional<std::u16string> why = kit::gtk::SandboxProblem())
        GTEST_SKIP() << "WebKit's sandbox cannot start here (no user namespaces?): " << ToUtf8(*why);
    ASSERT_FALSE(kit::gtk::SandboxSwitchedOff()) << "run without WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
    namespace fs = std::filesystem;
    // Where the program keeps them (the test's XDG folders; see xdg_env.cpp).
    const fs::path settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "lendrix" / "ldxconfig.ini";
    const fs::path drafts = fs::path(std::getenv("XDG_STATE_HOME")) / "lendrix";
    fs::create_directories(settings.parent_path());
    fs::create_directories(drafts);
    std::ofstream(settings) << "[keys]\ntransport=12345678\n";
    std::ofstream(drafts / "seller01.draft") << "draft";
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home && fs::is_directory(home));

    CHttpTestServer server;
    server.Get("/signin.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><input id='u'></body></html>", "text/html");
    });
    ASSERT_TRUE(server.Start());
    CSkinWnd hero(u"skin.xml", WriteSkin("procs-hero-sandbox", kHeroSkin));
    ASSERT_TRUE(hero.Create(nullptr, u"英雄", 0, 0));
    auto* browser = static_cast<CMyWebBrowserUI*>(hero.Find("ie")->GetInterface("WebBrowserEx"));
    CDocumentCount docs;
    browser->SetWebBrowserEventHandler(&docs);
    const std::string page = server.Url("/signin.html");
    browser->Navigate2(page);
    hero.ShowWindow(true);
    ASSERT_TRUE(RunLoopUntil([&] { return docs.last == Utf8ToWideString(page); }, 10000));

    const std::vector<int> pages = kit::gtk::HelperProcesses("WebKitWebProcess");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(kit::gtk::InOwnMountNamespace(pages[0]), true);
    EXPECT_FALSE(kit::gtk::HelperProcesses("bwrap").empty()) << "the web process is started by bubblewrap";
    EXPECT_EQ(kit::gtk::SandboxEscaped(), std::nullopt);
    const fs::path root = "/proc/" + std::to_string(pages[0]) + "/root";
    ASSERT_TRUE(fs::exists(root / "usr")) << "the web process's view is readable";
    for (const fs::path& kept : {settings, drafts, fs::path(home)}) {
        SCOPED_TRACE(kept.string());
        EXPECT_TRUE(fs::exists(kept));
        EXPECT_FALSE(fs::exists(root / kept.relative_path()));
    }

    hero.DestroyWindow();
    kit::gtk::EndBrowserEngine(5000);
    EXPECT_TRUE(kit::gtk::HelperProcesses("").empty()) << "bubblewrap and what runs below it end too";
    server.Stop();
}

}  // namespace
}  // namespace ldxtest
