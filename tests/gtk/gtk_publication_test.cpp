// The publish window's boxes on the desktop when the program ends. A
// publication task on a worker has raised a box (the role-data guard's
// "请先获取英雄和皮肤信息") that still waits for the UI thread when the program
// ends: by the close button and its exit question (a real dialog, answered
// here as a seller would), by the window's destruction, or by a quit message.
// Every end lets the worker's wait return; a box the seller would never see
// after the end is not put on screen.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/mainapp.h"
#include "app/threadpool.h"
#include "automation/automation.h"
#include "game/wzry.h"
#include "gtk_support.h"
#include "kit/system.h"
#include "net/downloader.h"
#include "publish/listing_submit.h"
#include "publish/publishwnd.h"
#include "support/hang_guard.h"
#include "support/publication_box.h"
#include "ui/places.h"

namespace {

// Answers the message dialogs that come on screen, from the GLib loop (which
// runs inside a dialog's own loop too): the exit question with Yes, any
// other box with its default button, as a seller would. Keeps their texts in
// the order they came.
class CDialogAnswerer {
public:
    CDialogAnswerer() { m_timer = g_timeout_add(20, &CDialogAnswerer::Look, this); }
    ~CDialogAnswerer() { g_source_remove(m_timer); }
    CDialogAnswerer(const CDialogAnswerer&) = delete;
    CDialogAnswerer& operator=(const CDialogAnswerer&) = delete;

    std::vector<std::string> seen;

private:
    static gboolean Look(gpointer data) {
        auto* self = static_cast<CDialogAnswerer*>(data);
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            GtkWidget* widget = GTK_WIDGET(item->data);
            if (!GTK_IS_MESSAGE_DIALOG(widget) || !gtk_widget_get_visible(widget)) continue;
            if (g_object_get_data(G_OBJECT(widget), "answered")) continue;
            g_object_set_data(G_OBJECT(widget), "answered", widget);
            gchar* text = nullptr;
            g_object_get(widget, "text", &text, nullptr);
            const std::string shown = text ? text : "";
            g_free(text);
            self->seen.push_back(shown);
            gtk_dialog_response(GTK_DIALOG(widget),
                                shown == "确认退出程序吗？" ? kit::IDYES : kit::IDOK);
        }
        g_list_free(toplevels);
        return G_SOURCE_CONTINUE;
    }

    guint m_timer = 0;
};

TEST(GtkPublicationEnd, EveryEndLetsAWaitingPublicationBoxGo) {
    enum class End { CloseButton, Destroyed, QuitMessage };
    kit::automation::Enable(false);  // boxes go the real way, onto the screen
    CDownloader::GlobalInit();
    for (End end : {End::CloseButton, End::Destroyed, End::QuitMessage}) {
        SCOPED_TRACE(static_cast<int>(end));
        CMainApp app;
        app.MutableSettings() = CSettings::Defaults();
        app.UseClient(std::make_shared<CDownloader>(true));
        auto window = std::make_unique<CPublishWnd>(app.m_session, app.m_roleQuery, app.m_publication,
                                                    app.m_navigator, u"publish.xml", u"PublishWnd");
        window->SetAutomationName("w");
        ASSERT_NE(window->Create(nullptr, u"w", kit::WS_VISIBLE, 0), nullptr);
        app.m_navigator.Put(places::kPublish, window.get());
        window->ShowWindow(true);
        ldxtest::RunLoopFor(100);
        std::atomic<int> result{-1};
        ldxtest::QueueSubmitWaitingForItsBox(app, result);
        ASSERT_EQ(result.load(), -1) << "the task ended without waiting for its box";
        ASSERT_FALSE(kit::automation::Idle());

        CDialogAnswerer answerer;
        // Should the worker hang, answering every open worker box lets it go.
        ldxtest::CHangGuard hang([] { kit::CWorkerBoxDismissal dismissal; });
        bool quitSeen = false;
        std::string why;
        switch (end) {
            case End::CloseButton:
                // The exit question is a real dialog; Yes ends the workers,
                // then the quit message follows.
                EXPECT_TRUE(kit::automation::Click("w", "btnClose", &why)) << why;
                quitSeen = !kit::DispatchPending(nullptr);
                break;
            case End::Destroyed:
                window->DestroyWindow();
                break;
            case End::QuitMessage:
                // The box was queued first: it comes on screen, the seller
                // answers it, and then the loop ends.
                kit::PostQuitMessage(0);
                kit::CPaintManagerUI::MessageLoop();
                app.StopWorkers();
                quitSeen = true;
                break;
        }
        EXPECT_TRUE(hang.Finish()) << "the publication box held the worker";
        EXPECT_EQ(result.load(), 0);
        EXPECT_EQ(app.m_pool, nullptr);
        if (end == End::CloseButton) {
            EXPECT_TRUE(quitSeen) << "Yes to the exit question did not quit";
        }

        // What came on screen, now that the queue has run out too.
        ldxtest::RunLoopFor(200);
        const std::vector<std::string> expected =
            end == End::CloseButton   ? std::vector<std::string>{"确认退出程序吗？"}
            : end == End::QuitMessage ? std::vector<std::string>{kNoRoleDataText}
                                      : std::vector<std::string>{};
        EXPECT_EQ(answerer.seen, expected);
        if (window->GetHWND()) window->DestroyWindow();
        window.reset();
        ldxtest::RunLoopFor(50);
    }
}

}  // namespace
