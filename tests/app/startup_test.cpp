// Start-up against the stand-ins on loopback: the windows it leaves, the
// workers it starts, and the close button's way out with the workers stopped.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/mainapp.h"
#include "app/threadpool.h"
#include "automation/automation.h"
#include "browser/loginwnd.h"
#include "browser/xmlwnd.h"
#include "kit/system.h"
#include "publish/publishwnd.h"
#include "support/app_windows.h"
#include "support/hang_guard.h"
#include "support/kit_fixture.h"
#include "support/standin_process.h"
#include "ui/places.h"

namespace {

class StartupTest : public ldxtest::KitTest {};

TEST_F(StartupTest, ShowsTheLoginWindowAloneAndEndsThroughItsCloseButton) {
    ldxtest::CScopedWorkDir work;
    setenv("LDX_INSTANCE_DIR", work.Path().c_str(), 1);
    ldxtest::CStandinProcess standin;
    std::string why;
    ASSERT_TRUE(standin.Start(work.Path(), {}, &why)) << why;

    CMainApp& app = ldxtest::TestApp();
    ASSERT_TRUE(app.Startup());
    EXPECT_GT(app.m_session.ServerTime(), 1700000000);  // the marketplace's clock
    ASSERT_NE(app.m_pool, nullptr);
    // Each row's window is of its own class, made on screen and at its place;
    // the start-up window is made only when the checks take long.
    CPublishWnd* publish = app.Window<CPublishWnd>(places::kPublish);
    CLoginWnd* login = app.Window<CLoginWnd>(places::kLogin);
    CXmlWnd* hero = app.Window<CXmlWnd>(places::kHero);
    ASSERT_TRUE(publish && login && hero);
    EXPECT_EQ(app.WindowNamed("startup"), nullptr);
    EXPECT_EQ(app.Window<CXmlWnd>(places::kPublish), nullptr);
    EXPECT_NE(app.m_navigator.WindowAt(places::kPublish), nullptr);
    EXPECT_EQ(app.m_navigator.WindowAt(places::kPublish), publish->GetHWND());
    EXPECT_EQ(app.m_navigator.WindowAt(places::kHero), hero->GetHWND());
    EXPECT_EQ(app.m_navigator.WindowAt(places::kLogin), login->GetHWND());
    EXPECT_EQ(app.m_navigator.WindowAt("startup"), nullptr);
    EXPECT_TRUE(login->IsVisible());
    EXPECT_TRUE(login->HasFocus());
    EXPECT_FALSE(publish->IsVisible());
    EXPECT_FALSE(hero->IsVisible());
    EXPECT_TRUE(kit::automation::Boxes().empty());

    // Tasks run on the workers once start-up is done.
    std::atomic<bool> ran{false};
    app.QueueTask([&] { ran = true; });
    ASSERT_TRUE(kit::automation::RunUntil([&] { return ran.load(); }, 5000));

    ASSERT_TRUE(kit::automation::Click("login", "btnClose", &why)) << why;
    EXPECT_FALSE(kit::automation::RunUntil(nullptr, 2000));
    EXPECT_EQ(kit::automation::QuitSeen(), 0);
    app.StopWorkers();
    EXPECT_EQ(app.m_pool, nullptr);
    app.QueueTask([] { FAIL() << "a task after the workers stopped must be dropped"; });
    unsetenv("LDX_INSTANCE_DIR");
    // Leave no window behind for the tests that follow in this process.
    app.EndWindows();
    EXPECT_EQ(app.WindowNamed(places::kLogin), nullptr);
    EXPECT_EQ(app.m_navigator.WindowAt(places::kPublish), nullptr);
}

TEST_F(StartupTest, ItsThreadIsTheUiThreadFromItsFirstStep) {
    // Start-up runs on the UI thread, and its thread must be known as that
    // before the workers exist: the loop comes too late. Here another thread
    // used the kit first, and start-up stops on its own message (no keys).
    ldxtest::CScopedWorkDir work;
    setenv("LDX_INSTANCE_DIR", work.Path().c_str(), 1);
    kit::automation::Enable(false);  // the box goes to the backend, not to automation
    bool started = true;
    ldxtest::CHangGuard hang([] { kit::DispatchPending(nullptr); });
    std::thread ui([&started] { started = ldxtest::TestApp().Startup(); });
    ui.join();
    EXPECT_TRUE(hang.Finish()) << "start-up's message waited for another thread to show it";
    kit::SetUiThread();  // this test's thread again, for the tests that follow
    EXPECT_FALSE(started);
    auto boxes = kit::automation::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("找不到配置文件 ldxconfig.ini", 0), 0u) << boxes[0].text;
    unsetenv("LDX_INSTANCE_DIR");
}

}  // namespace

// The program's own start: the checks beside the loop. Each test makes an
// application of its own, as the program does, and ends it.
class StartBesideLoopTest : public ldxtest::KitTest {
protected:
    void SetUp() override {
        ldxtest::KitTest::SetUp();
        setenv("LDX_INSTANCE_DIR", m_work.Path().c_str(), 1);
    }
    void TearDown() override {
        if (m_app) {
            m_app->EndStartupChecks();
            m_app->StopWorkers();
            m_app.reset();
        }
        kit::automation::ForgetQuit();
        unsetenv("LDX_INSTANCE_DIR");
        ldxtest::KitTest::TearDown();
    }
    void StartStandin(const std::vector<std::string>& args) {
        std::string why;
        ASSERT_TRUE(m_standin.Start(m_work.Path(), args, &why)) << why;
    }
    static bool StartupWindowShown() {
        kit::CWindowWnd* window = kit::automation::FindWindow("startup");
        return window && window->IsVisible();
    }

    ldxtest::CScopedWorkDir m_work;
    ldxtest::CStandinProcess m_standin;
    std::unique_ptr<CMainApp> m_app = std::make_unique<CMainApp>();
};

TEST_F(StartBesideLoopTest, ChecksThatPassLeaveTheLoginWindow) {
    StartStandin({});
    ASSERT_TRUE(m_app->BeginStartup());
    EXPECT_TRUE(kit::automation::Starting());
    ASSERT_TRUE(kit::automation::RunUntil([&] { return !m_app->Starting(); }, 20000));
    EXPECT_FALSE(kit::automation::Starting());
    EXPECT_GT(m_app->m_session.ServerTime(), 1700000000);
    EXPECT_TRUE(m_app->WindowNamed(places::kLogin)->IsVisible());
    EXPECT_NE(m_app->m_pool, nullptr);
    EXPECT_FALSE(StartupWindowShown());
    EXPECT_TRUE(kit::automation::Boxes().empty());
}

TEST_F(StartBesideLoopTest, ChecksThatRefuseShowTheirBoxAndEndTheLoopWithZero) {
    StartStandin({"--accepted-versions", "1.0.0.7,1.0.0.9"});
    ASSERT_TRUE(m_app->BeginStartup());
    EXPECT_FALSE(kit::automation::RunUntil(nullptr, 20000));
    EXPECT_EQ(kit::automation::QuitSeen(), 0);
    // The start ended for good: a script's lines wait no more for it.
    EXPECT_TRUE(m_app->Starting());
    EXPECT_EQ(m_app->WindowNamed(places::kLogin)->GetHWND(), nullptr);
    auto boxes = kit::automation::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "当前版本不可用，请到官网下载最新版本！");
}

TEST_F(StartBesideLoopTest, SlowChecksShowTheStartupWindowAndItsQuitCancelsThem) {
    // Longer than the guard below waits: only the cancel ends the request in time.
    StartStandin({"--slow-settings", "8000"});
    ASSERT_TRUE(m_app->BeginStartup());
    ASSERT_TRUE(kit::automation::RunUntil(StartupWindowShown, 20000));
    EXPECT_TRUE(m_app->Starting());
    std::string why;
    ASSERT_TRUE(kit::automation::Click("startup", "btn_quit", &why)) << why;
    EXPECT_FALSE(kit::automation::RunUntil(nullptr, 20000));
    EXPECT_EQ(kit::automation::QuitSeen(), 0);
    ldxtest::CHangGuard hang([] {}, std::chrono::seconds(3));
    m_app->EndStartupChecks();
    EXPECT_TRUE(hang.Finish()) << "the checks' request held the program's end";
    EXPECT_EQ(m_app->WindowNamed(places::kLogin)->GetHWND(), nullptr);
    EXPECT_TRUE(kit::automation::Boxes().empty());
}
