#include "browser/customwebeventhandler.h"

#include <gtest/gtest.h>

#include "browser/mywebbrowser.h"
#include "config/settings.h"
#include "support/fake_services.h"
#include "support/http_test_server.h"
#include "text/encoding.h"
#include "support/kit_fixture.h"
#include "ui/skinned_wnd.h"

namespace {

const char* const kCallback = "https://ssl.ptlogin2.example.com/zk/ptLoginCallBack.html";

class EventHandlerTest : public ldxtest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        settings.qqCallback = kCallback;
        settings.site = "http://market.example:8080";
        settings.siteSecure = "https://market.example";
        hero.SetAutomationName("hero");
        ASSERT_NE(hero.Create(nullptr, u"hero", kit::WS_VISIBLE, 0), nullptr);
    }
    // The private messages that reached the hero window once the queue ran dry.
    std::vector<kit::UINT> Delivered() {
        Drain();
        return hero.messages;
    }

    CSettings settings = CSettings::Defaults();
    ldxtest::CTextSkinWnd hero{R"(<Window size="100,100"><VerticalLayout/></Window>)"};
};

TEST_F(EventHandlerTest, OnlyTheWholeCallbackAddressEndsTheSignIn) {
    struct Case {
        std::u16string url;
        bool posts;
    } cases[] = {
        {Utf8ToWideString(kCallback), true},
        {Utf8ToWideString(std::string(kCallback) + "?x=1"), false},
        {Utf8ToWideString(std::string(kCallback) + "#top"), false},
        {u"https://ssl.ptlogin2.example.com/zk/ptlogincallback.html", false},
        {u"https://ssl.ptlogin2.example.com/zk/", false},
        {u"", false},
    };
    CCustomWebEventHandler handler(settings);
    handler.SetOwner(hero.GetHWND());
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.url));
        hero.messages.clear();
        handler.DocumentComplete(kit::BrowserFrame{true, c.url}, c.url);
        const auto delivered = Delivered();
        EXPECT_EQ(delivered.size(), c.posts ? 1u : 0u);
        if (c.posts && !delivered.empty()) {
            EXPECT_EQ(delivered[0], UM_QQ_CALLBACK);
        }
    }
}

// The end of the sign-in goes to the window whose handle the handler was
// given, and to no other: none before one is given, the new one after it
// changes, none once that window has gone.
TEST_F(EventHandlerTest, TheEndOfTheSignInGoesToTheHandleItWasGiven) {
    ldxtest::CTextSkinWnd other{R"(<Window size="100,100"><VerticalLayout/></Window>)"};
    ASSERT_NE(other.Create(nullptr, u"other", kit::WS_VISIBLE, 0), nullptr);
    CCustomWebEventHandler handler(settings);
    const std::u16string callback = Utf8ToWideString(kCallback);
    auto complete = [&] {
        hero.messages.clear();
        other.messages.clear();
        handler.DocumentComplete(kit::BrowserFrame{true, callback}, callback);
        Drain();
    };
    complete();
    EXPECT_TRUE(hero.messages.empty());
    EXPECT_TRUE(other.messages.empty());

    handler.SetOwner(other.GetHWND());
    complete();
    EXPECT_TRUE(hero.messages.empty());
    EXPECT_EQ(other.messages, std::vector<kit::UINT>{UM_QQ_CALLBACK});

    handler.SetOwner(hero.GetHWND());
    complete();
    EXPECT_EQ(hero.messages, std::vector<kit::UINT>{UM_QQ_CALLBACK});
    EXPECT_TRUE(other.messages.empty());

    handler.SetOwner(other.GetHWND());
    other.Close(0);
    Drain();
    complete();  // a handle whose window has gone takes nothing
    EXPECT_TRUE(hero.messages.empty());
    EXPECT_TRUE(other.messages.empty());
}

// A browser that says when its top document has completed.
template <class Browser>
class CWatched : public Browser {
public:
    void OnDocumentComplete(const kit::BrowserFrame& frame, const std::u16string& url) override {
        Browser::OnDocumentComplete(frame, url);
        if (frame.topLevel) done = true;
    }
    bool done = false;
};

// The hero-info window's control tells the handler about inner frames; the
// kit's plain control (the login window's) only about the top document. Each
// case is told of the callback page twice: once by hand as an inner frame and
// then as the top document, and once in a frame of a page really loaded.
TEST_F(EventHandlerTest, ACallbackPageInAnInnerFrameEndsTheSignInOnlyWithTheAllFramesFlag) {
    ldxtest::CHttpTestServer server;
    server.Get("/zk/ptLoginCallBack.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>signed in</body></html>", "text/html");
    });
    server.Get("/outer.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><iframe src=\"/zk/ptLoginCallBack.html\"></iframe></body></html>", "text/html");
    });
    ASSERT_TRUE(server.Start());
    settings.qqCallback = server.Url("/zk/ptLoginCallBack.html");
    CCustomWebEventHandler handler(settings);
    handler.SetOwner(hero.GetHWND());
    const std::u16string callback = Utf8ToWideString(settings.qqCallback);
    struct Case {
        const char* what;
        bool heroControl;
        int allFrames;
        bool posts;
    } cases[] = {
        {"plain control", false, 0, false},
        {"hero control without the flag", true, 0, false},
        {"hero control with the flag", true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("told by hand");
            hero.messages.clear();
            CMyWebBrowserUI mine;
            kit::CWebBrowserUI plain;
            kit::CWebBrowserUI& control = c.heroControl ? static_cast<kit::CWebBrowserUI&>(mine) : plain;
            mine.SetAllFrames(c.allFrames);
            control.SetWebBrowserEventHandler(&handler);
            control.OnDocumentComplete(kit::BrowserFrame{false, callback}, callback);
            EXPECT_EQ(Delivered().size(), c.posts ? 1u : 0u);
            control.OnDocumentComplete(kit::BrowserFrame{true, callback}, callback);
            EXPECT_EQ(Delivered().size(), c.posts ? 2u : 1u);  // the top document always does
        }
        {
            SCOPED_TRACE("loaded");
            hero.messages.clear();
            CWatched<CMyWebBrowserUI> mine;
            CWatched<kit::CWebBrowserUI> plain;
            mine.SetAllFrames(c.allFrames);
            kit::CWebBrowserUI& control = c.heroControl ? static_cast<kit::CWebBrowserUI&>(mine) : plain;
            control.SetWebBrowserEventHandler(&handler);
            control.Navigate2(server.Url("/outer.html"));
            ASSERT_TRUE(kit::automation::RunUntil([&] { return mine.done || plain.done; }, 10000));
            EXPECT_EQ(Delivered().size(), c.posts ? 1u : 0u);
        }
    }
}

TEST_F(EventHandlerTest, NewWindowsOpenInPlaceOrNotAtAll) {
    CCustomWebEventHandler handler(settings);
    bool cancel = false;
    handler.NewWindow3(cancel, 0, u"http://market.example/", u"http://market.example/popup.html");
    EXPECT_TRUE(cancel);  // the login window's handler: no browser, so nothing opens
    EXPECT_TRUE(kit::automation::Transcript().empty());

    CMyWebBrowserUI browser;
    handler.SetBrowser(&browser);
    cancel = false;
    handler.NewWindow3(cancel, 0, u"http://market.example/", u"http://market.example/popup.html");
    EXPECT_TRUE(cancel);
    EXPECT_EQ(browser.GetLocationUrl(), "http://market.example/popup.html");
}

TEST_F(EventHandlerTest, PagesKeepTheirContextMenuAndLoseTheSunkenBorders) {
    CCustomWebEventHandler handler(settings);
    EXPECT_EQ(handler.ShowContextMenu(), kit::E_NOTIMPL);
    kit::DocHostUiInfo info;
    info.dwFlags = 0x10;
    info.dwDoubleClick = 3;
    EXPECT_EQ(handler.GetHostInfo(&info), kit::S_OK);
    // The handler also writes the structure's size, a field of the original
    // control's interface that no backend reads: nothing to check there.
    EXPECT_EQ(info.dwFlags, 0x10u | kit::DOCHOSTUIFLAG_NO3DBORDER | kit::DOCHOSTUIFLAG_NO3DOUTERBORDER);
    EXPECT_EQ(info.dwDoubleClick, 0u);
    EXPECT_EQ(handler.GetHostInfo(nullptr), kit::S_OK);
}

class NullDispatch : public kit::IDispatch {
public:
    kit::HRESULT GetIDsOfNames(const std::vector<std::u16string>&, std::vector<kit::DISPID>&) override {
        return kit::E_NOTIMPL;
    }
    kit::HRESULT Invoke(kit::DISPID, const std::vector<kit::Variant>&, kit::Variant*) override {
        return kit::E_NOTIMPL;
    }
};

TEST_F(EventHandlerTest, OnlyTheMarketplacesPagesReachTheExternalObject) {
    CCustomWebEventHandler handler(settings);
    kit::IDispatch* external = reinterpret_cast<kit::IDispatch*>(1);
    EXPECT_EQ(handler.GetExternalFor(u"http://market.example:8080/Login/qqlogin/type/2/", &external),
              kit::E_NOTIMPL);  // none set: the hero-info window's handler
    EXPECT_EQ(external, nullptr);

    NullDispatch object;
    handler.SetExternal(&object);
    struct Case {
        const char16_t* page;
        bool reaches;
    } cases[] = {
        {u"http://market.example:8080/Login/qqlogin/type/2/", true},
        {u"HTTP://Market.Example:8080/x", true},
        {u"https://market.example/member/", true},
        {u"https://market.example:443/", true},
        {u"http://market.example/", false},         // another port
        {u"http://market.example:8081/", false},
        {u"https://market.example:8080/", false},   // another scheme
        {u"http://market.example.evil:8080/", false},
        {u"http://market.example:8080@evil.example/", false},
        {u"http://evil.example/?http://market.example:8080/", false},
        {u"about:blank", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.page));
        external = nullptr;
        EXPECT_EQ(handler.GetExternalFor(c.page, &external) == kit::S_OK, c.reaches);
        EXPECT_EQ(external, c.reaches ? &object : nullptr);
    }
}

}  // namespace
