// The one shared HTTP client under load from three sides at once: a publish
// and an upload on the pool's workers and a role query on its own thread,
// raced round after round against a server that notes every time two
// requests through the same client are out together. Some rounds run to
// their end; the others end the program in the middle, in each of its ways,
// while requests are on the wire. Run under ThreadSanitizer in CI.
//
// Once the end has begun, no request leaves: the role query and the
// publication end together through the client.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/mainapp.h"
#include "publish/listing_submit.h"
#include "app/threadpool.h"
#include "game/wzry.h"
#include "automation/automation.h"
#include "kit/cookies.h"
#include "kit/system.h"
#include "kit/window.h"
#include "cipher/cipher.h"
#include "net/downloader.h"
#include "support/fault_server.h"
#include "support/hang_guard.h"
#include "support/kit_fixture.h"
#include "ui/places.h"

namespace {

namespace automation = kit::automation;

constexpr const char* kKey = "T7k#pQ2m";
constexpr const char* kMarker = "X-Ldx-Test-Client";

// The peers the three requests meet, answering each as the real ones would.
ldxtest::FaultReply Answer(const ldxtest::FaultRequest& request) {
    ldxtest::FaultReply reply;
    const std::string path = request.Path();
    const auto enciphered = [](const std::string& json) { return EncryptText(json, kKey).value_or(""); };
    if (path == "/business/Qorvel") {
        const std::string action = DecryptText(request.Query(), kKey).value_or("");
        reply.body = action.rfind("UploadGamePic", 0) == 0
                         ? enciphered(R"({"status":"1","content":"http://pictures.example/1.png"})")
                         : enciphered(R"({"status":"1","content":"发布成功"})");
    } else if (path == "/main") {
        reply.body = "try{ callback({credit_value=87&level=30}) }|1360218845 role|";
    } else if (path == "/yxzj/web201605/GetHeroSkin.php") {
        reply.body = R"(var heroSkin={"iRet":0,"data":{"hero_skin_list":{"HeroListStr":["105"],)"
                     R"("HeroListCount":1,"HeroSkinCount":1,"HeroSkinStr":{"105":"011"}},)"
                     R"("idip_info":{"charac_name":"abc","pvplevel":"30","grade_level":"5"}}})";
    } else if (path == "/lendrix/heroskinlist0419.txt") {
        reply.body = R"([{"ename":105,"cname":"廉颇","skin_name":"正义爆轰|地狱岩魂|功夫炙烤"}])";
    } else if (path == "/signed-in") {
        reply.headers.emplace_back("Set-Cookie", "uin=o20230001; Path=/");
        reply.body = "<html><body>signed in</body></html>";
    } else {
        reply.status = 404;
    }
    return reply;
}

// An upload and a publish on the workers, each counted in done when it has
// shown its outcome.
void QueueUploadAndPublish(CMainApp* app, const std::string& picture, std::atomic<int>& done) {
    ListingInfo listing;
    listing.user = "game-account";
    listing.passwd = "secret";
    listing.product = "title";
    app->QueueTask([app, &done, picture] {
        ShowUploadOutcome(app->m_publication.Upload(1, picture, nullptr), app->m_navigator.WindowAt(places::kPublish));
        ++done;
    });
    app->QueueTask([app, &done, listing] {
        ShowSubmitOutcome(app->m_publication.Submit(listing, {}), false, app->m_navigator.WindowAt(places::kPublish));
        ++done;
    });
}

// The ways the program ends with requests out: none (its workers stopped
// after the requests), its workers stopped, its object destroyed, or a quit
// message that ends the loop first.
enum class End { None, StopWorkers, Destroy, Quit };

void EndProgram(std::unique_ptr<CMainApp>& app, End end) {
    switch (end) {
    case End::None:
    case End::StopWorkers:
        app->StopWorkers();
        app.reset();
        break;
    case End::Destroy: app.reset(); break;
    case End::Quit:
        kit::PostQuitMessage(0);
        kit::CPaintManagerUI::MessageLoop();
        app->StopWorkers();
        app.reset();
        break;
    }
}

class SharedClientRaceTest : public ldxtest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        CDownloader::GlobalInit();
        server = std::make_unique<ldxtest::CFaultServer>(&Answer, kKey);
        server->SetMarkerHeader(kMarker);
        server->SetReplyDelayMs(3);  // each request stays out a little: room to overlap
        ASSERT_TRUE(server->Start());
        settings = CSettings::Defaults();
        settings.transportKey = kKey;
        settings.passwordKey = "P4ssw0rdKey16chr";
        for (std::string* base : {&settings.site, &settings.qqLogin, &settings.roleAttr, &settings.heroSkin,
                                  &settings.gameSite, &settings.catalogue})
            *base = server->Base();
        settings.qqCallback = server->Base() + "/zk/ptLoginCallBack.html";
        SignInInBrowser();
    }
    void TearDown() override {
        browser.reset();
        Drain();
        server.reset();
        KitTest::TearDown();
    }

    // The role query reads the browser's cookies for the QQ sign-in page.
    void SignInInBrowser() {
        browser = std::make_unique<ldxtest::CTextSkinWnd>(
            R"(<?xml version="1.0" encoding="utf-8"?><Window size="300,300"><VerticalLayout>)"
            R"(<WebBrowser name="ie" homepage="about:blank" /></VerticalLayout></Window>)");
        browser->SetAutomationName("qq");
        ASSERT_NE(browser->Create(nullptr, u"qq", kit::WS_VISIBLE, 0), nullptr);
        std::string why;
        ASSERT_TRUE(automation::Navigate("qq", "ie", server->Base() + "/signed-in", &why)) << why;
        const std::string address = CWzry::QqSignInAddress(settings.qqLogin, settings.qqCallback);
        ASSERT_TRUE(automation::RunUntil([&address] { return kit::GetCookies(address).has_value(); }, 10000));
    }

    // A program of its own: settings, the shared client marked as this
    // round's, the role data a publish needs, and the workers.
    std::unique_ptr<CMainApp> MakeApp(int round) {
        auto app = std::make_unique<CMainApp>();
        app->MutableSettings() = settings;
        app->UseClient(std::make_shared<CDownloader>(true));
        app->m_downloader->AddHeader(kMarker, "round-" + std::to_string(round));
        app->m_roleQuery.SetArea({1, 1011});
        app->m_roleQuery.LoadCatalogue("");
        app->m_session.SetUserName("seller01");
        app->m_session.MakeToken();
        app->m_pool = std::make_shared<CThreadPool>(2);
        app->m_pool->SetQueueBound(20);
        app->m_pool->Start();
        return app;
    }

    std::unique_ptr<ldxtest::CFaultServer> server;
    std::unique_ptr<ldxtest::CTextSkinWnd> browser;
    CSettings settings;
};

TEST_F(SharedClientRaceTest, PublishUploadAndRoleQueryNeverOverlapAndEveryEndIsClean) {
    const std::string picture = std::string(LDX_SOURCE_DIR) + "/tests/scenarios/data/pictures/shot1.png";
    constexpr int kRounds = 24;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const End end = static_cast<End>(round % 4);
        std::unique_ptr<CMainApp> app = MakeApp(round);

        // The role data the publish's guard wants, from a first query.
        app->m_roleQuery.Start({});
        ASSERT_TRUE(automation::RunUntil([&app] { return app->m_roleQuery.HasHeroSkins(); }, 10000));
        std::u16string summary;
        app->m_roleQuery.BuildSummary(summary);
        automation::RunFor(100);  // the first query's end reaches the UI thread

        const int before = server->RequestCount();
        std::atomic<int> tasksDone{0};
        CMainApp* raw = app.get();
        QueueUploadAndPublish(raw, picture, tasksDone);
        raw->m_roleQuery.Start({});

        if (end == End::None) {
            // Upload, publish, role attributes and hero skins: four requests.
            EXPECT_TRUE(automation::RunUntil(
                [&] { return tasksDone.load() == 2 && server->RequestCount() - before >= 4; }, 20000));
            automation::RunFor(20);
        } else {
            // Ended once the first of them is on the wire, the others out or waiting.
            automation::RunUntil([&] { return server->RequestCount() > before; }, 10000);
        }

        ldxtest::CHangGuard hang([this] { server->HangUp(); });
        EndProgram(app, end);
        EXPECT_TRUE(hang.Finish()) << "the end of the program waited for a request on the wire";
        Drain();
    }
    EXPECT_EQ(server->Overlaps(), 0);
    for (const std::string& note : server->OverlapNotes()) ADD_FAILURE() << note;
}

// The end starts nothing: with the role query's request held on the wire by
// a peer that keeps quiet, and an upload and a publish waiting for the client
// behind it, the program ends in each of its ways. The role query's request
// is aborted; neither of the others may leave once the end has begun (they
// used to, the moment the role query let go of the client, only to be
// aborted a moment later). Holding the one request on the wire leaves no
// request between taking the client and reaching the server when the count
// is taken, so any request counted afterwards began after the end.
TEST_F(SharedClientRaceTest, NoRequestBeginsOnceTheProgramEnds) {
    const std::string picture = std::string(LDX_SOURCE_DIR) + "/tests/scenarios/data/pictures/shot1.png";
    constexpr int kRounds = 6;
    int begunAfterEnd = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each end but None, in turn.
        const End end = static_cast<End>(1 + round % 3);
        std::unique_ptr<CMainApp> app = MakeApp(round);
        app->m_roleQuery.Start({});
        ASSERT_TRUE(automation::RunUntil([&app] { return app->m_roleQuery.HasHeroSkins(); }, 10000));
        std::u16string summary;
        app->m_roleQuery.BuildSummary(summary);
        automation::RunFor(100);

        server->SetClassifier([](const ldxtest::FaultRequest& request) {
            return ldxtest::FaultChoice{request.Path() == "/main" ? ldxtest::Fault::Silence : ldxtest::Fault::Pass};
        });
        // This round's request held, not an earlier round's.
        const int heldBefore = server->FaultedCount();
        app->m_roleQuery.Start({});
        ASSERT_TRUE(automation::RunUntil([&] { return server->FaultedCount() > heldBefore; }, 10000));
        std::atomic<int> tasksDone{0};
        CMainApp* raw = app.get();
        QueueUploadAndPublish(raw, picture, tasksDone);
        automation::RunFor(50);  // both reach the client and wait for it

        const int atEnd = server->RequestCount();
        ldxtest::CHangGuard hang([this] { server->HangUp(); });
        EndProgram(app, end);
        EXPECT_TRUE(hang.Finish()) << "the end of the program waited for a request on the wire";
        EXPECT_EQ(tasksDone.load(), 2);
        begunAfterEnd += server->RequestCount() - atEnd;
        server->SetClassifier({});
        Drain();
    }
    EXPECT_EQ(begunAfterEnd, 0) << "requests that began after the end, over " << kRounds << " rounds";
    EXPECT_EQ(server->Overlaps(), 0);
}

}  // namespace
