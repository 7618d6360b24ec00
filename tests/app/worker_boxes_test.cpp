// Message boxes raised on the pool's workers. While the loop runs the UI thread
// shows them; every way of ending the program answers the ones still open, and
// those raised while the workers are being joined, so that the joins return.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/mainapp.h"
#include "app/threadpool.h"
#include "kit/system.h"
#include "support/app_windows.h"
#include "support/hang_guard.h"
#include "support/kit_fixture.h"

namespace {

using kit::automation::Boxes;

class WorkerBoxesTest : public ldxtest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The real way: the worker posts its box to the UI thread and waits,
        // and the headless backend answers it with its first button.
        kit::automation::Enable(false);
        kit::automation::SetBusyProbe(nullptr);
    }

    static void StartWorkers(CMainApp& app) {
        app.m_pool = std::make_shared<CThreadPool>(2);
        app.m_pool->SetQueueBound(20);
        app.m_pool->Start();
    }

    // Until a worker's box waits in the UI thread's queue.
    static void WaitForPostedBox() {
        while (kit::automation::Idle()) std::this_thread::yield();
    }

    // Should the workers hang, the guard shows their boxes from its own thread.
    static ldxtest::CHangGuard RescueByShowingBoxes() {
        return ldxtest::CHangGuard([] { kit::DispatchPending(nullptr); });
    }

    static bool WasShown(const std::string& text) {
        for (const kit::automation::BoxRecord& box : Boxes())
            if (box.text == text) return true;
        return false;
    }
};

TEST_F(WorkerBoxesTest, TheLoopShowsAWorkerBoxAndStopWorkersAfterItAnswersTheNext) {
    CMainApp& app = ldxtest::TestApp();
    StartWorkers(app);
    std::promise<void> loopEnded;
    std::shared_future<void> ended = loopEnded.get_future().share();
    std::vector<int> answers;  // read after the workers are joined
    // Queued before the loop starts, as a task can be once start-up has
    // started the workers: the worker asks which thread is the UI thread while
    // the loop is starting.
    app.QueueTask([&answers, ended] {
        answers.push_back(kit::MessageBox(nullptr, u"第一个", u"提示", kit::MB_OKCANCEL));
        kit::PostQuitMessage(0);
        ended.wait();
        answers.push_back(kit::MessageBox(nullptr, u"第二个", u"提示", kit::MB_YESNO));
    });
    EXPECT_EQ(kit::CPaintManagerUI::MessageLoop(), 0);
    loopEnded.set_value();
    WaitForPostedBox();

    // What the entry point does after the loop.
    auto hang = RescueByShowingBoxes();
    app.StopWorkers();
    EXPECT_TRUE(hang.Finish()) << "the worker's second box was never answered";
    EXPECT_EQ(answers, (std::vector<int>{kit::IDOK, kit::IDNO}));
    Drain();  // the answered box, still queued, is not shown now either
    EXPECT_TRUE(WasShown("第一个"));
    EXPECT_FALSE(WasShown("第二个"));
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(WorkerBoxesTest, EveryEndAnswersTheOpenBoxAndThoseRaisedWhileJoining) {
    enum class End { HeroDestroyed, PublishClosed, AppDestroyed };
    struct Case {
        End end;
        const char* name;
        kit::UINT first, second;
        int firstAnswer, secondAnswer;
    } cases[] = {
        {End::HeroDestroyed, "the hero window destroyed", kit::MB_OKCANCEL, kit::MB_YESNO, kit::IDCANCEL, kit::IDNO},
        {End::PublishClosed, "the publish window closed", kit::MB_YESNO, kit::MB_OK, kit::IDNO, kit::IDOK},
        {End::AppDestroyed, "the application object destroyed", kit::MB_OK, kit::MB_OKCANCEL, kit::IDOK,
         kit::IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::automation::ClearTranscript();
        std::unique_ptr<kit::CWindowWnd> window;
        if (c.end == End::HeroDestroyed) window = ldxtest::MakeAppWindow<CXmlWnd>(ldxtest::TestApp(), u"hexmere.xml", u"XmlWnd");
        if (c.end == End::PublishClosed) window = ldxtest::MakeAppWindow<CPublishWnd>(ldxtest::TestApp(), u"publish.xml", u"PublishWnd");
        if (window) {
            window->SetAutomationName("w");
            ASSERT_NE(window->Create(nullptr, u"w", kit::WS_VISIBLE, 0), nullptr);
            Drain();  // what creating it queued, so that only the box is left
        }
        auto ownApp = std::make_unique<CMainApp>();
        CMainApp& app = window ? ldxtest::TestApp() : *ownApp;
        StartWorkers(app);

        // The second box comes once the first is answered: while the workers
        // are being joined.
        std::vector<int> answers;
        app.QueueTask([&answers, &c] {
            answers.push_back(kit::MessageBox(nullptr, u"第一个", u"提示", c.first));
            answers.push_back(kit::MessageBox(nullptr, u"第二个", u"提示", c.second));
        });
        WaitForPostedBox();

        auto hang = RescueByShowingBoxes();
        std::string why;
        switch (c.end) {
            case End::HeroDestroyed: window->DestroyWindow(); break;
            case End::PublishClosed: EXPECT_TRUE(kit::automation::Click("w", "btnClose", &why)) << why; break;
            case End::AppDestroyed: ownApp.reset(); break;
        }
        EXPECT_TRUE(hang.Finish()) << "a worker's box was never answered";

        EXPECT_EQ(answers, (std::vector<int>{c.firstAnswer, c.secondAnswer}));
        EXPECT_EQ(ldxtest::TestApp().m_pool, nullptr);
        Drain();
        EXPECT_FALSE(WasShown("第一个"));
        EXPECT_FALSE(WasShown("第二个"));
        window.reset();
        Drain();
    }
}

}  // namespace
