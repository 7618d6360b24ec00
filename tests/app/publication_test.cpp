// The publish window's requests when the program ends: a publish or upload
// still on the wire, or one waiting for the shared client, ends with the
// workers instead of holding their join, and shows nothing more.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/mainapp.h"
#include "app/threadpool.h"
#include "net/downloader.h"
#include "publish/publishwnd.h"
#include "kit/system.h"
#include "kit/window.h"
#include "support/hang_guard.h"
#include "support/publication_box.h"
#include "support/http_test_server.h"
#include "support/kit_fixture.h"
#include "ui/places.h"

namespace {

class PublicationEndTest : public ldxtest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        CDownloader::GlobalInit();
        // The marketplace takes the request and keeps quiet until released.
        server.Post("/business/Qorvel", [this](const httplib::Request&, httplib::Response& res) {
            ++arrived;
            std::unique_lock<std::mutex> lock(mutex);
            released.wait_for(lock, std::chrono::seconds(30), [this] { return release; });
            res.set_content("", "text/plain");
        });
        ASSERT_TRUE(server.Start());
        folder = std::filesystem::temp_directory_path() / ("ldx-publication-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        picture = (folder / "a.png").string();
        std::ofstream(picture, std::ios::binary) << "\x89PNG";

        CSettings& settings = app.MutableSettings();
        settings = CSettings::Defaults();
        settings.transportKey = "T7k#pQ2m";
        settings.passwordKey = "P4ssw0rdKey16chr";
        settings.site = server.Url("");
        app.UseClient(std::make_shared<CDownloader>(true));
        app.m_pool = std::make_shared<CThreadPool>(2);
        app.m_pool->SetQueueBound(20);
        app.m_pool->Start();
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
        server.Stop();
        std::filesystem::remove_all(folder);
        KitTest::TearDown();
    }

    CMainApp app;
    ldxtest::CHttpTestServer server;
    std::atomic<int> arrived{0};
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::filesystem::path folder;
    std::string picture;
};

TEST_F(PublicationEndTest, UploadsOnTheWireAndWaitingEndWithTheWorkers) {
    std::atomic<int> results{0};
    std::atomic<bool> anyStored{false};
    // Two uploads: one on the wire, one waiting for the shared client.
    for (int slot : {1, 2})
        app.QueueTask([&, slot] {
            if (app.m_publication.Upload(slot, picture, nullptr).Stored()) anyStored = true;
            ++results;
        });
    while (arrived.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Should the join hang, releasing the server ends the transfer.
    ldxtest::CHangGuard hang([this] {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        released.notify_all();
    });
    app.StopWorkers();
    EXPECT_TRUE(hang.Finish()) << "the upload on the wire held the workers' join";
    EXPECT_EQ(results.load(), 2);
    EXPECT_FALSE(anyStored.load());
    EXPECT_EQ(arrived.load(), 1) << "the waiting upload was sent after the end";
    EXPECT_TRUE(app.m_publication.Pictures().empty());
    Drain();
    EXPECT_TRUE(kit::automation::Boxes().empty());
}

// A box a publication task raised on a worker is open (the role-data guard's
// "请先获取英雄和皮肤信息") when the program ends: by the close button and its
// exit question, by the window's destruction, or by a quit message. Each end
// answers it so that the join returns.
TEST_F(PublicationEndTest, EveryEndAnswersAnOpenPublicationBox) {
    enum class End { CloseButton, Destroyed, QuitMessage };
    kit::automation::Enable(false);  // boxes go the real way: the UI thread shows them
    kit::automation::SetBusyProbe(nullptr);
    for (End end : {End::CloseButton, End::Destroyed, End::QuitMessage}) {
        SCOPED_TRACE(static_cast<int>(end));
        // A program of its own each time: its workers and its client end only once.
        auto ownApp = std::make_unique<CMainApp>();
        CMainApp& app = *ownApp;
        app.MutableSettings() = this->app.Settings();
        app.UseClient(std::make_shared<CDownloader>(true));
        kit::automation::ClearTranscript();
        auto window = std::make_unique<CPublishWnd>(app.m_session, app.m_roleQuery, app.m_publication,
                                                    app.m_navigator, u"publish.xml", u"PublishWnd");
        window->SetAutomationName("w");
        ASSERT_NE(window->Create(nullptr, u"w", kit::WS_VISIBLE, 0), nullptr);
        app.m_navigator.Put(places::kPublish, window.get());
        Drain();
        std::atomic<int> result{-1};
        ldxtest::QueueSubmitWaitingForItsBox(app, result);
        ASSERT_EQ(result.load(), -1) << "the task ended without waiting for its box";
        ASSERT_FALSE(kit::automation::Idle());

        ldxtest::CHangGuard hang([] { kit::DispatchPending(nullptr); });
        std::string why;
        switch (end) {
            case End::CloseButton:  // the exit question gets its first button, Yes
                EXPECT_TRUE(kit::automation::Click("w", "btnClose", &why)) << why;
                break;
            case End::Destroyed: window->DestroyWindow(); break;
            case End::QuitMessage:
                kit::PostQuitMessage(0);
                kit::CPaintManagerUI::MessageLoop();
                app.StopWorkers();
                break;
        }
        EXPECT_TRUE(hang.Finish()) << "the publication box was never answered";
        EXPECT_EQ(result.load(), 0);
        EXPECT_EQ(app.m_pool, nullptr);
        window.reset();
        Drain();
    }
}

}  // namespace
