// The WebKit helper processes a program starts, counted among this process's
// children. Run alone in a fresh process (see CMakeLists.txt): the other
// tests' browsers would leave their own.

#include <gtest/gtest.h>

#include "browser/mywebbrowser.h"
#include "gtk/gtk_support.h"
#include "support/http_test_server.h"
#include "text/encoding.h"

namespace ldxtest {
namespace {

std::size_t WebProcesses() { return kit::gtk::HelperProcesses("WebKitWebProcess").size(); }
std::size_t NetworkProcesses() { return kit::gtk::HelperProcesses("WebKitNetworkProcess").size(); }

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
    CSkinWnd hero(u"skin.xml", WriteSkin("procs-hero", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300"><VerticalLayout><WebBrowserEx name="ie" /></VerticalLayout></Window>)"));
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

}  // namespace
}  // namespace ldxtest
