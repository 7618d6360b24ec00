// The hero-info window and the publish window's hero button, over doubles of
// the services they are given: the sign-in page it opens, the private messages, the hand-over in
// both directions and the area id handed to the role query.

#include <gtest/gtest.h>

#include "browser/mywebbrowser.h"
#include "browser/xmlwnd.h"
#include "config/settings.h"
#include "game/wzry.h"
#include "kit/cookies.h"
#include "kit/system.h"
#include "publish/publishwnd.h"
#include "support/fake_services.h"
#include "support/http_test_server.h"
#include "support/kit_fixture.h"
#include "text/encoding.h"
#include "ui/places.h"

namespace {

using kit::automation::Boxes;

// The hero-info window's hand-over: the role data are ready, at the publish window.
const std::string kHandOver = ldxtest::CFakeNavigator::HandOverStep(places::kPublish, UM_HERO_DATA_READY);

class HeroWindowTest : public ldxtest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        settings.qqLogin = "https://qq.example:8443";
        settings.qqCallback = "https://game.example/zk/ptLoginCallBack.html";
        hero = std::make_unique<CXmlWnd>(settings, roleQuery, navigator, u"hexmere.xml", u"XmlWnd");
        hero->SetAutomationName("hero");
        ASSERT_NE(hero->Create(nullptr, u"英雄信息", kit::WS_VISIBLE, 0), nullptr);
    }
    void TearDown() override {
        hero.reset();
        KitTest::TearDown();
    }
    void Settle() { kit::automation::RunUntil([] { return kit::automation::Idle(); }, 2000); }

    ldxtest::CallLog calls;
    CSettings settings = CSettings::Defaults();
    ldxtest::CFakeSession session{calls};
    ldxtest::CFakeRoleQuery roleQuery{calls};
    ldxtest::CFakePublication publication{calls};
    ldxtest::CFakeNavigator navigator{calls};
    std::unique_ptr<CXmlWnd> hero;
    std::string why;
};

// The page is the one whose cookies the role query reads: it composes it.
TEST_F(HeroWindowTest, StartSignInOpensTheRoleQuerysSignInPage) {
    roleQuery.signInAddress = "https://qq.example:8443/cgi-bin/xlogin?s_url=https://game.example/cb&target=sel";
    hero->StartSignIn();
    EXPECT_EQ(hero->Browser()->GetLocationUrl(), roleQuery.signInAddress);
}

TEST_F(HeroWindowTest, TheWindowWiresItsBrowserForEveryFrameAndTheCallback) {
    CMyWebBrowserUI* browser = hero->Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->GetAllFrames(), 1);
    ASSERT_NE(browser->GetWebBrowserEventHandler(), nullptr);
    // The callback page, reached in an inner frame, starts the role query:
    // the window gave its browser's handler its own handle.
    const std::u16string callback = u"https://game.example/zk/ptLoginCallBack.html";
    browser->OnDocumentComplete(kit::BrowserFrame{false, callback}, callback);
    Settle();
    EXPECT_EQ(calls, std::vector<std::string>{"StartRoleQuery"});

    // The query's end comes back to this window, which hands over.
    roleQuery.heroSkins = true;
    ASSERT_TRUE(kit::automation::RunUntil([&] { return browser->GetHtmlWindow() != nullptr; }, 5000));
    ASSERT_TRUE(roleQuery.finished);
    roleQuery.finished();
    Settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"StartRoleQuery", kHandOver}));
    EXPECT_FALSE(hero->IsVisible());
}

TEST_F(HeroWindowTest, PrivateMessagesReachTheirReceivers) {
    // The empty page the window opens at its start is a page, as in every
    // browser: the data hand over from it; signing out finds no link there.
    roleQuery.heroSkins = true;
    ASSERT_TRUE(kit::automation::RunUntil([&] { return hero->Browser()->GetHtmlWindow() != nullptr; }, 5000));
    kit::PostMessage(hero->GetHWND(), UM_GAME_SIGN_OUT, 0, 0);
    kit::PostMessage(hero->GetHWND(), UM_QQ_CALLBACK, 0, 0);
    kit::PostMessage(hero->GetHWND(), UM_HERO_DATA_READY, 0, 0);
    Settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"StartRoleQuery", kHandOver}));
    EXPECT_FALSE(hero->IsVisible());
    EXPECT_TRUE(Boxes().empty());
}

// Each private message is acted on and left unhandled with the result 0; the
// kit's default handling that then follows adds nothing (the action runs once).
TEST_F(HeroWindowTest, PrivateMessagesAreActedOnOnceAndLeftUnhandled) {
    roleQuery.heroSkins = true;
    ASSERT_TRUE(kit::automation::RunUntil([&] { return hero->Browser()->GetHtmlWindow() != nullptr; }, 5000));
    const struct {
        kit::UINT message;
        std::vector<std::string> calls;
        bool visible;
    } cases[] = {
        {UM_GAME_SIGN_OUT, {}, true},
        {UM_QQ_CALLBACK, {"StartRoleQuery"}, true},
        {UM_HERO_DATA_READY, {kHandOver}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        hero->ShowWindow(true);
        calls.clear();
        bool handled = false;
        EXPECT_EQ(hero->HandleCustomMessage(c.message, 0, 0, handled), 0);
        EXPECT_FALSE(handled);
        EXPECT_EQ(calls, c.calls);

        // The window's whole message path, the kit's part included.
        hero->ShowWindow(true);
        calls.clear();
        EXPECT_EQ(hero->SendMessage(c.message), 0);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(hero->IsVisible(), c.visible);
        EXPECT_NE(hero->GetHWND(), nullptr);
    }
    EXPECT_TRUE(Boxes().empty());
}

// Until its first document has arrived (the blank page comes with the loop)
// the browser has no document window: the query's end changes nothing,
// whatever it found.
TEST_F(HeroWindowTest, HeroDataReadyWithoutADocumentDoesNothing) {
    ASSERT_EQ(hero->Browser()->GetHtmlWindow(), nullptr);
    for (bool found : {true, false}) {
        roleQuery.heroSkins = found;
        hero->SendMessage(UM_HERO_DATA_READY);
        EXPECT_TRUE(hero->IsVisible());
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(HeroWindowTest, CloseButtonCancelsTheQueryAndHandsBack) {
    ASSERT_TRUE(kit::automation::Click("hero", "btnClose", &why)) << why;
    EXPECT_FALSE(hero->IsVisible());
    EXPECT_EQ(calls, (std::vector<std::string>{"CancelRoleQuery", "Show publish"}));
    EXPECT_TRUE(Boxes().empty());
}

// From the callback until the query ends the window says that it reads, over
// its page and with the busy pointer; each way the read can end takes that
// away: the hand-over, an end that finds nothing, a silent failure, a close.
TEST_F(HeroWindowTest, TheWindowSaysItReadsTheRoleUntilTheQueryEnds) {
    ASSERT_TRUE(kit::automation::RunUntil([&] { return hero->Browser()->GetHtmlWindow() != nullptr; }, 5000));
    kit::CControlUI* label = kit::automation::FindControl("hero", "lbl_busy");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ToUtf8(label->GetText()), "正在读取角色和英雄信息…");
    auto reading = [&] { return label->IsVisible() && hero->HasBusyPointer(); };
    auto atRest = [&] { return !label->IsVisible() && !hero->HasBusyPointer(); };
    EXPECT_TRUE(atRest());

    enum class End { HandOver, NothingFound, SilentFailure, Closed };
    for (End end : {End::HandOver, End::NothingFound, End::SilentFailure, End::Closed}) {
        SCOPED_TRACE(static_cast<int>(end));
        hero->ShowWindow(true);
        hero->SendMessage(UM_QQ_CALLBACK);
        ASSERT_TRUE(roleQuery.ended);
        EXPECT_TRUE(reading());
        switch (end) {
        case End::HandOver:
        case End::NothingFound:
            roleQuery.heroSkins = end == End::HandOver;
            // A finished query keeps the text until its end message is handled.
            roleQuery.ended(true);
            EXPECT_TRUE(reading());
            roleQuery.finished();
            Settle();
            break;
        case End::SilentFailure:
            roleQuery.ended(false);
            EXPECT_TRUE(hero->IsVisible());
            break;
        case End::Closed:
            ASSERT_TRUE(kit::automation::Click("hero", "btnClose", &why)) << why;
            break;
        }
        EXPECT_TRUE(atRest());
    }
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "获取英雄皮肤数据失败");
}

TEST_F(HeroWindowTest, EscapeAndTheCaptionDoNothing) {
    ASSERT_TRUE(kit::automation::Key("hero", "Escape", &why)) << why;
    ASSERT_TRUE(kit::automation::CaptionDoubleClick("hero", &why)) << why;
    EXPECT_TRUE(hero->IsVisible());
    EXPECT_TRUE(calls.empty());
}

class PublishHeroButtonTest : public HeroWindowTest {
protected:
    void SetUp() override {
        HeroWindowTest::SetUp();
        publish = std::make_unique<CPublishWnd>(session, roleQuery, publication, navigator, u"publish.xml",
                                                u"PublishWnd");
        publish->SetAutomationName("publish");
        ASSERT_NE(publish->Create(nullptr, u"发布", kit::WS_VISIBLE, 0), nullptr);
        session.areaItems = {"一区", "二区", "三区", "四区"};
        publish->FillAreaCombo(1);
        calls.clear();
    }
    void TearDown() override {
        publish.reset();
        HeroWindowTest::TearDown();
    }
    std::unique_ptr<CPublishWnd> publish;
};

TEST_F(PublishHeroButtonTest, NoAreaChosenAsksForOne) {
    ASSERT_TRUE(kit::automation::Click("publish", "btnHero", &why)) << why;
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "提示");
    EXPECT_EQ(Boxes()[0].text, "请选择大区");
    EXPECT_TRUE(publish->IsVisible());
    EXPECT_TRUE(calls.empty());
}

TEST_F(PublishHeroButtonTest, TheAreaIdFollowsTheListOrderAndTheSystem) {
    struct Case {
        const char* system;
        int index;
        const char* areaId;
        const char* systemType;
    } cases[] = {{"Android", 3, "SetAreaId:1013", "SetSystemType:1"}, {"Ios", 1, "SetAreaId:2011", "SetSystemType:2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        publish->ShowWindow(true);
        ASSERT_TRUE(kit::automation::Click("publish", c.system, &why)) << why;
        // The session double lists the same areas for both systems.
        ASSERT_TRUE(kit::automation::Select("publish", "comArea", c.index, &why)) << why;
        kit::automation::FindControl("publish", "redtHero")->SetText(u"old summary");
        calls.clear();
        ASSERT_TRUE(kit::automation::Click("publish", "btnHero", &why)) << why;
        EXPECT_EQ(calls, (std::vector<std::string>{"ResetRoleData", c.areaId, c.systemType, "Show hero"}));
        EXPECT_FALSE(publish->IsVisible());
        EXPECT_EQ(kit::automation::FindControl("publish", "redtHero")->GetText(), u"");
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PublishHeroButtonTest, HeroDataReadyShowsTheSummary) {
    roleQuery.summary = u"角色名：甲\r\n";
    kit::PostMessage(publish->GetHWND(), UM_HERO_DATA_READY, 0, 0);
    Settle();
    EXPECT_EQ(calls, std::vector<std::string>{"BuildRoleSummary"});
    EXPECT_EQ(kit::automation::FindControl("publish", "redtHero")->GetText(), u"角色名：甲\r\n");
}

// No area chosen yet: the summary stays empty and the seller is told.
TEST_F(PublishHeroButtonTest, ASummaryWithoutAnAreaIsToldAndLeavesTheTextEmpty) {
    kit::automation::FindControl("publish", "redtHero")->SetText(u"old summary");
    roleQuery.summaryResult = RoleSummaryResult::NoArea;
    kit::PostMessage(publish->GetHWND(), UM_HERO_DATA_READY, 0, 0);
    Settle();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].owner, "publish");
    EXPECT_EQ(Boxes()[0].caption, "提示");
    EXPECT_EQ(Boxes()[0].text, "未获取到英雄信息");
    EXPECT_EQ(kit::automation::FindControl("publish", "redtHero")->GetText(), u"");
}

// The window fills its own combo from the session: a list that arrived with
// a sign-in starts it over with Android's areas when the seller arrives, once;
// coming back from the hero-info window keeps the seller's choice.
TEST_F(PublishHeroButtonTest, AnAreaListThatArrivedFillsTheComboOnceWhenTheSellerArrives) {
    auto* area = static_cast<kit::CComboUI*>(kit::automation::FindControl("publish", "comArea")->GetInterface("Combo"));
    ASSERT_TRUE(kit::automation::Click("publish", "Ios", &why)) << why;
    ASSERT_TRUE(kit::automation::Select("publish", "comArea", 2, &why)) << why;
    session.userName = "seller01";
    publish->SellerArrived();
    EXPECT_EQ(area->GetCurSel(), 2) << "no new list: the choice stays";

    session.areaItems = {"安卓1区", "安卓2区"};
    ASSERT_TRUE(session.LoadServerAreas(nullptr));
    publish->SellerArrived();
    ASSERT_EQ(area->GetCount(), 3);
    EXPECT_EQ(ToUtf8(area->GetItemAt(0)->GetText()), "请选择大区");
    EXPECT_EQ(ToUtf8(area->GetItemAt(2)->GetText()), "安卓2区");
    EXPECT_EQ(area->GetCurSel(), 0);

    ASSERT_TRUE(kit::automation::Select("publish", "comArea", 1, &why)) << why;
    publish->SellerArrived();
    EXPECT_EQ(area->GetCurSel(), 1);
}

}  // namespace

namespace {

// The hero-info window on a real page of a local site: the hand-over check
// and the game site's sign-out links.
class HeroWindowPageTest : public HeroWindowTest {
protected:
    void SetUp() override {
        HeroWindowTest::SetUp();
        const auto page = [](const char* body) {
            return [body](const httplib::Request&, httplib::Response& res) {
                res.set_content(std::string("<html><body>") + body + "</body></html>", "text/html; charset=utf-8");
            };
        };
        site.Get("/side", page("<div id=\"JS_sideLogin\"><a class=\"side-user-name\" href=\"/wrong\">x</a>"
                               "<a class=\"btn side-user-loginout\" href=\"/out-side\">退出</a></div>"
                               "<div id=\"jUserLoginedDiv\"><a class=\"login-out lnk-normal\" href=\"/wrong\">退出</a></div>"));
        site.Get("/logined", page("<div id=\"jUserLoginedDiv\"><a class=\"login-out lnk-normal\" href=\"/out-div\">退出</a></div>"));
        site.Get("/plain", page("<p class=\"side-user-loginout login-out lnk-normal\">nothing to click</p>"));
        site.Get("/session", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "ldx_session_probe=1; Path=/");
            res.set_content("<html><body>signed in</body></html>", "text/html; charset=utf-8");
        });
        for (const char* path : {"/out-side", "/out-div", "/wrong"}) site.Get(path, page("signed out"));
        ASSERT_TRUE(site.Start());
    }
    void Open(const std::string& path) {
        hero->Browser()->Navigate2(site.Url(path));
        ASSERT_TRUE(kit::automation::RunUntil([&] { return DocumentUrl() == site.Url(path); }, 5000));
        Settle();
    }
    std::string Location() { return hero->Browser()->GetLocationUrl(); }
    // The address of the document the browser shows (not of one still loading).
    std::string DocumentUrl() {
        std::shared_ptr<kit::IHTMLWindow> window = hero->Browser()->GetHtmlWindow();
        std::shared_ptr<kit::IHTMLDocument> document;
        if (!window || window->GetDocument(document) != kit::S_OK || !document) return "";
        return ToUtf8(document->GetUrl());
    }

    ldxtest::CHttpTestServer site;
};

TEST_F(HeroWindowPageTest, SignOutClicksTheSideLinkFirstThenTheLoggedInOne) {
    struct Case {
        const char* page;
        const char* reached;  // "" when nothing is clicked
    } cases[] = {{"/side", "/out-side"}, {"/logined", "/out-div"}, {"/plain", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Open(c.page);
        kit::PostMessage(hero->GetHWND(), UM_GAME_SIGN_OUT, 0, 0);
        const std::string expected = site.Url(*c.reached ? c.reached : c.page);
        Settle();
        // A click that starts a navigation shows in the location at once.
        if (!*c.reached) {
            EXPECT_EQ(Location(), expected);
        }
        kit::automation::RunUntil([&] { return DocumentUrl() == expected; }, 3000);
        EXPECT_EQ(DocumentUrl(), expected);
    }
}

// StartSignIn ends the browsing session (the session cookies of an earlier
// sign-in go) only from a document; a browser without one still opens the
// sign-in page and the cookies stay.
TEST_F(HeroWindowPageTest, StartSignInEndsTheSessionOnlyWhenThereIsADocument) {
    Open("/session");
    auto sessionCookie = [&] {
        return kit::GetCookies(site.Url("/")).value_or("").find("ldx_session_probe=1") != std::string::npos;
    };
    ASSERT_TRUE(sessionCookie());

    // A second window, as made: its browser shows no document before the loop runs.
    CXmlWnd fresh(settings, roleQuery, navigator, u"hexmere.xml", u"XmlWnd");
    ASSERT_NE(fresh.Create(nullptr, u"英雄信息", 0, 0), nullptr);
    ASSERT_EQ(fresh.Browser()->GetHtmlWindow(), nullptr);
    fresh.StartSignIn();
    EXPECT_EQ(fresh.Browser()->GetLocationUrl(), roleQuery.SignInAddress());
    EXPECT_TRUE(sessionCookie());

    hero->StartSignIn();
    EXPECT_FALSE(sessionCookie());
    EXPECT_EQ(hero->Browser()->GetLocationUrl(), roleQuery.SignInAddress());
    EXPECT_TRUE(calls.empty());
    fresh.DestroyWindow();
}

TEST_F(HeroWindowPageTest, HeroDataReadyHandsOverOrSaysNoHeroWasFound) {
    Open("/plain");
    roleQuery.heroSkins = true;
    kit::PostMessage(hero->GetHWND(), UM_HERO_DATA_READY, 0, 0);
    Settle();
    EXPECT_FALSE(hero->IsVisible());
    EXPECT_EQ(calls, std::vector<std::string>{kHandOver});
    EXPECT_TRUE(Boxes().empty());

    hero->ShowWindow(true);
    calls.clear();
    roleQuery.heroSkins = false;
    kit::PostMessage(hero->GetHWND(), UM_HERO_DATA_READY, 0, 0);
    Settle();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "提示");
    EXPECT_EQ(Boxes()[0].text, "获取英雄皮肤数据失败");
    EXPECT_EQ(Boxes()[0].owner, "hero");
    EXPECT_FALSE(hero->IsVisible());
    EXPECT_EQ(calls, std::vector<std::string>{"Show publish"});
}

}  // namespace
