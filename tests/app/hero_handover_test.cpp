// The role query between the hero-info window and the publish window, as the
// application wires it: the QQ sign-in's callback message starts the query
// on the game site's local double, its end comes back to the hero-info window
// and is handed over to the publish window, which shows the summary or says
// why there is none.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "app/mainapp.h"
#include "game/wzry.h"
#include "kit/cookies.h"
#include "kit/system.h"
#include "net/downloader.h"
#include "support/app_windows.h"
#include "support/http_test_server.h"
#include "support/kit_fixture.h"
#include "text/encoding.h"

namespace {

using kit::automation::Boxes;

class HeroHandOverTest : public ldxtest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        CDownloader::GlobalInit();
        // The QQ sign-in leaves a cookie for the sign-in page's host.
        site.Get("/signed-in", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "uin=o20230001; Path=/");
            res.set_content("<html><body>ok</body></html>", "text/html; charset=utf-8");
        });
        // The role-attribute service keeps its answer back while held.
        site.Get(CWzry::kRoleAttrPath, [this](const httplib::Request&, httplib::Response& res) {
            ++roleRequests;
            std::unique_lock<std::mutex> lock(mutex);
            released.wait_for(lock, std::chrono::seconds(30), [this] { return !hold; });
            res.set_content(
                "x = {\"data\":\"_webplat_msg=1|1360218845 %E5%B0%8F%E6%98%8E|30&credit_value=90&\"};",
                "text/plain");
        });
        site.Get(CWzry::kHeroSkinPath, [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "var r = {\"iRet\":0,\"data\":{\"hero_skin_list\":{\"HeroListStr\":[\"105\"],"
                "\"HeroSkinStr\":{\"105\":\"11\"}},\"idip_info\":{\"charac_name\":\"%E5%B0%8F%E6%98%8E\","
                "\"pvplevel\":\"30\",\"grade_level\":\"16\"}}};",
                "text/plain");
        });
        ASSERT_TRUE(site.Start());

        CSettings& settings = app.MutableSettings();
        settings = CSettings::Defaults();
        settings.qqLogin = site.Url("");
        settings.roleAttr = site.Url("");
        settings.heroSkin = site.Url("");
        app.UseClient(std::make_shared<CDownloader>(true));
        ASSERT_TRUE(app.m_roleQuery.Game().TakeSkinCatalogue(
            "[{\"ename\":105,\"cname\":\"廉颇\",\"skin_name\":\"正义爆轰|地狱岩魂\"}]"));

        publish = ldxtest::MakeAppWindow<CPublishWnd>(app, u"publish.xml", u"PublishWnd");
        publish->SetAutomationName("publish");
        ASSERT_NE(publish->Create(nullptr, u"发布", 0, 0), nullptr);
        hero = ldxtest::MakeAppWindow<CXmlWnd>(app, u"hexmere.xml", u"XmlWnd");
        hero->SetAutomationName("hero");
        ASSERT_NE(hero->Create(nullptr, u"英雄信息", kit::WS_VISIBLE, 0), nullptr);

        // Signed in with QQ in the hero-info window's page.
        std::string why;
        ASSERT_TRUE(kit::automation::Navigate("hero", "ie", site.Url("/signed-in"), &why)) << why;
        const std::string signIn = CWzry::QqSignInAddress(settings.qqLogin, settings.qqCallback);
        ASSERT_TRUE(kit::automation::RunUntil([&] { return kit::GetCookies(signIn).has_value(); }, 10000));
        ASSERT_TRUE(kit::automation::RunUntil([] { return kit::automation::Idle(); }, 5000));
    }
    void TearDown() override {
        Hold(false);
        app.m_roleQuery.StopAll();
        site.Stop();
        kit::EndBrowserSession();  // the sign-in's cookie is no other test's
        KitTest::TearDown();
    }
    void Hold(bool on) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            hold = on;
        }
        released.notify_all();
    }
    // The QQ sign-in has reached its callback page.
    void Callback() { kit::PostMessage(hero->GetHWND(), UM_QQ_CALLBACK, 0, 0); }
    bool PublishShown() {
        return kit::automation::RunUntil([this] { return publish->IsVisible(); }, 10000);
    }
    std::string Summary() { return ToUtf8(kit::automation::FindControl("publish", "redtHero")->GetText()); }

    CMainApp app;
    // Ended before the application whose services and navigator they were given.
    std::unique_ptr<CPublishWnd> publish;
    std::unique_ptr<CXmlWnd> hero;
    ldxtest::CHttpTestServer site;
    std::atomic<int> roleRequests{0};
    std::mutex mutex;
    std::condition_variable released;
    bool hold = false;
};

// A callback message that comes again while the query still waits for the
// game site starts no second query; once it has ended, the next one does.
TEST_F(HeroHandOverTest, ACallbackWhileTheQueryRunsIsIgnored) {
    app.m_roleQuery.SetArea({1, 1011});
    Hold(true);
    Callback();
    ASSERT_TRUE(kit::automation::RunUntil([this] { return roleRequests.load() == 1; }, 10000));
    Callback();
    Callback();
    kit::automation::RunFor(200);
    Hold(false);
    ASSERT_TRUE(PublishShown());
    EXPECT_FALSE(hero->IsVisible());
    EXPECT_NE(Summary().find("英雄数量：1\r\n廉颇 \r\n"), std::string::npos) << Summary();
    kit::automation::RunFor(200);
    EXPECT_EQ(roleRequests.load(), 1);
    EXPECT_EQ(site.RequestCount(), 3u);  // the page, the role attributes, the hero skins
    EXPECT_TRUE(Boxes().empty());

    hero->ShowWindow(true);
    Callback();
    ASSERT_TRUE(kit::automation::RunUntil([this] { return !hero->IsVisible(); }, 10000));
    EXPECT_EQ(roleRequests.load(), 2);
}

// Heroes found for a role whose area was never chosen: the hero-info window
// hands over, and the publish window tells the seller instead of a summary.
TEST_F(HeroHandOverTest, HeroesWithoutAnAreaAreToldByThePublishWindow) {
    app.m_roleQuery.SetArea({1, 0});
    Callback();
    ASSERT_TRUE(PublishShown());
    ASSERT_TRUE(kit::automation::RunUntil([] { return !Boxes().empty(); }, 5000));
    EXPECT_TRUE(app.m_roleQuery.HasHeroSkins());
    EXPECT_FALSE(hero->IsVisible());
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, "publish");
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(boxes[0].text, "未获取到英雄信息");
    EXPECT_EQ(boxes[0].buttons, "OK");
    EXPECT_EQ(Summary(), "");
}

}  // namespace
