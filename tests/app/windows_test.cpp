// The program's windows on the headless backend: what each does with the
// seller's keys, clicks and the private messages, and the shutdown paths that
// end the loop.

#include <gtest/gtest.h>

#include "app/mainapp.h"
#include "app/threadpool.h"
#include "browser/mywebbrowser.h"
#include "kit/system.h"
#include "support/app_windows.h"
#include "support/kit_fixture.h"
#include "text/encoding.h"

namespace {

using kit::automation::Boxes;

// The windows here are built around the one application that TestApp() hands out, so a pool or
// settings put on it by a test stay there until something replaces them. The helpers find windows
// by automation name, which Make must have given first.
class WindowsTest : public ldxtest::KitTest {
protected:
    // The name is set before Create because creation already records events under it: the login
    // window's navigation to its blank page appears in the transcript as window "login". The
    // caller owns the window, so it must keep the result for as long as it uses the name. A failed
    // Create is reported, but the window is still returned.
    template <class W>
    std::unique_ptr<W> Make(const char16_t* skin, const char16_t* cls, const char* name) {
        auto w = ldxtest::MakeAppWindow<W>(ldxtest::TestApp(), skin, cls);
        w->SetAutomationName(name);
        EXPECT_NE(w->Create(nullptr, u"t", kit::WS_VISIBLE, 0), nullptr);
        return w;
    }
    // Both names must exist, as the control found is used without a null check.
    std::string Text(const char* window, const char* control) {
        return ToUtf8(kit::automation::FindControl(window, control)->GetText());
    }
    bool Visible(const char* window, const char* control) {
        return kit::automation::FindControl(window, control)->IsVisible();
    }
    // Runs the loop briefly; the quit code when the quit message came.
    std::optional<int> Settle() {
        // RunUntil also returns false when the time runs out, so QuitSeen tells a quit from a
        // timeout. Idle and timed out both give nullopt. A quit with code 0 gives an optional
        // holding 0, which counts as true: EXPECT_FALSE(Settle()) means no quit came, and
        // EXPECT_EQ(Settle(), 0) fails if none did.
        if (kit::automation::RunUntil([] { return kit::automation::Idle(); }, 2000) || !kit::automation::QuitSeen())
            return std::nullopt;
        return kit::automation::QuitSeen();
    }
    std::string why;
};

// Sends the same three inputs to one window of each class, then lets the loop run before checking,
// so that a close or quit posted by a handler would have taken effect by then.
TEST_F(WindowsTest, EveryWindowKeepsEscapeAndTheCaptionToItself) {
    auto login = Make<CLoginWnd>(u"UserLogin.xml", u"XmlWnd", "login");
    auto hero = Make<CXmlWnd>(u"hexmere.xml", u"XmlWnd", "hero");
    auto publish = Make<CPublishWnd>(u"publish.xml", u"PublishWnd", "publish");
    for (const char* name : {"login", "hero", "publish"}) {
        ASSERT_TRUE(kit::automation::Key(name, "Escape", &why));
        ASSERT_TRUE(kit::automation::CaptionDoubleClick(name, &why));
        ASSERT_TRUE(kit::automation::Key(name, "Enter", &why));
    }
    EXPECT_FALSE(Settle());
    for (kit::CWindowWnd* w : std::initializer_list<kit::CWindowWnd*>{login.get(), hero.get(), publish.get()}) {
        EXPECT_NE(w->GetHWND(), nullptr);
        EXPECT_TRUE(w->IsVisible());
        EXPECT_FALSE(w->IsMaximized());
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(WindowsTest, LoginCloseButtonEndsTheLoopAtOnce) {
    auto login = Make<CLoginWnd>(u"UserLogin.xml", u"XmlWnd", "login");
    ASSERT_TRUE(kit::automation::Click("login", "btnClose", &why));
    EXPECT_EQ(Settle(), 0);
    EXPECT_NE(login->GetHWND(), nullptr);  // ended without any window being destroyed
}

// Closes one window of each class, each with running workers of its own, and expects the pool gone
// as soon as Close returns, before the loop runs again.
TEST_F(WindowsTest, DestroyingAWindowStopsTheWorkersAndQuits) {
    struct Case {
        const char16_t* skin;
        const char16_t* cls;
        // Picks the class in the loop below, since Make needs its type at compile time: 0 is
        // CLoginWnd, 1 CXmlWnd, 2 CPublishWnd.
        int kind;
    } cases[] = {{u"UserLogin.xml", u"XmlWnd", 0}, {u"hexmere.xml", u"XmlWnd", 1}, {u"publish.xml", u"PublishWnd", 2}};
    for (const Case& c : cases) {
        // A new pool each round, because the close in the round before has left m_pool null.
        ldxtest::TestApp().m_pool = std::make_shared<CThreadPool>(2);
        ldxtest::TestApp().m_pool->Start();
        // Held through the base class and declared outside the branches, so the object outlives
        // its native window and GetHWND can still be asked after the close.
        std::unique_ptr<kit::CWindowWnd> w;
        if (c.kind == 0) w = Make<CLoginWnd>(c.skin, c.cls, "w");
        if (c.kind == 1) w = Make<CXmlWnd>(c.skin, c.cls, "w");
        if (c.kind == 2) w = Make<CPublishWnd>(c.skin, c.cls, "w");
        ASSERT_TRUE(kit::automation::Close("w", &why));  // the window manager's close
        EXPECT_EQ(w->GetHWND(), nullptr);
        EXPECT_EQ(ldxtest::TestApp().m_pool, nullptr);
        EXPECT_EQ(Settle(), 0);
        ldxtest::TestApp().StopWorkers();  // again, as after the loop: nothing to do
    }
}

TEST_F(WindowsTest, RegisterOpensTheConfiguredPage) {
    auto login = Make<CLoginWnd>(u"UserLogin.xml", u"XmlWnd", "login");
    // Defaults fix the address expected below, whatever settings the shared application held
    // before.
    ldxtest::TestApp().MutableSettings() = CSettings::Defaults();
    ASSERT_TRUE(kit::automation::Click("login", "btn_register", &why));
    auto lines = kit::automation::Transcript();
    // An assertion rather than an expectation, as back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "{\"event\":\"open\",\"url\":\"http://www.lendrix.com/login/register.html\"}");
}

TEST_F(WindowsTest, LoginStartsWithItsQqPanelHiddenAndBlankPage) {
    auto login = Make<CLoginWnd>(u"UserLogin.xml", u"XmlWnd", "login");
    EXPECT_FALSE(Visible("login", "verQQ"));
    EXPECT_FALSE(Visible("login", "qq_login"));
    auto lines = kit::automation::Transcript();
    // Searched for anywhere in the transcript, so other events recorded before or after it do not
    // matter.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "{\"event\":\"navigate\",\"window\":\"login\",\"control\":\"ie\",\"url\":\"about:blank\"}"),
              lines.end());
}

// The sign-in's callback page may load in a frame: the hero window's browser
// tells its handler about every frame's document, the login window's only
// about the top one.
TEST_F(WindowsTest, HeroWindowHearsTheDocumentOfEveryFrame) {
    struct Recorder : kit::CWebBrowserEventHandler {
        void DocumentComplete(const kit::BrowserFrame& frame, const std::u16string& url) override {
            // The prefix keeps the two kinds of frame apart in one list, so a single comparison
            // checks which documents were reported and in what order.
            seen.push_back((frame.topLevel ? "top " : "frame ") + ToUtf8(url));
        }
        std::vector<std::string> seen;
    };
    auto hero = Make<CXmlWnd>(u"hexmere.xml", u"XmlWnd", "hero");
    auto login = Make<CLoginWnd>(u"UserLogin.xml", u"XmlWnd", "login");
    for (const char* window : {"hero", "login"}) {
        SCOPED_TRACE(window);
        // GetInterface takes the class by name, and the cast must match that name.
        auto* browser = static_cast<kit::CWebBrowserUI*>(
            kit::automation::FindControl(window, "ie")->GetInterface("WebBrowser"));
        ASSERT_NE(browser, nullptr);
        Recorder recorder;
        browser->SetWebBrowserEventHandler(&recorder);
        // As the engine reports a page with one iframe.
        browser->OnDocumentComplete(kit::BrowserFrame{false, u"http://127.0.0.1/cb"}, u"http://127.0.0.1/cb");
        // The frame's document comes first and the page's own last, which is the order everyFrame
        // expects.
        browser->OnDocumentComplete(kit::BrowserFrame{true, u"http://127.0.0.1/"}, u"http://127.0.0.1/");
        // The recorder dies at the end of this round while the browser lives on, so the handler
        // must be cleared or the browser would keep a dangling pointer.
        browser->SetWebBrowserEventHandler(nullptr);
        const std::vector<std::string> everyFrame = {"frame http://127.0.0.1/cb", "top http://127.0.0.1/"};
        const std::vector<std::string> topOnly = {"top http://127.0.0.1/"};
        EXPECT_EQ(recorder.seen, std::string(window) == "hero" ? everyFrame : topOnly);
    }
    EXPECT_EQ(hero->Browser(), kit::automation::FindControl("hero", "ie"));
}

TEST_F(WindowsTest, HeroCloseButtonHandsBackToThePublishWindow) {
    auto publish = Make<CPublishWnd>(u"publish.xml", u"PublishWnd", "publish");
    // Make shows the window, so it is hidden here; otherwise the visibility check after the click
    // would pass without any hand-back.
    publish->ShowWindow(false);
    auto hero = Make<CXmlWnd>(u"hexmere.xml", u"XmlWnd", "hero");
    ASSERT_TRUE(kit::automation::Click("hero", "btnClose", &why));
    EXPECT_FALSE(hero->IsVisible());
    EXPECT_TRUE(publish->IsVisible());
    EXPECT_TRUE(publish->HasFocus());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(WindowsTest, PublishCloseAsksFirst) {
    auto publish = Make<CPublishWnd>(u"publish.xml", u"PublishWnd", "publish");
    // The pool shows which answer was acted on: No must leave it in place, Yes must clear it
    // during the click itself.
    ldxtest::TestApp().m_pool = std::make_shared<CThreadPool>(2);
    ldxtest::TestApp().m_pool->Start();
    // Queued before the click, because the click brings up the question and the answer has to be
    // ready by then.
    kit::automation::QueueAnswer(kit::IDNO);
    ASSERT_TRUE(kit::automation::Click("publish", "btnClose", &why));
    EXPECT_FALSE(Settle());
    EXPECT_NE(ldxtest::TestApp().m_pool, nullptr);
    kit::automation::QueueAnswer(kit::IDYES);
    ASSERT_TRUE(kit::automation::Click("publish", "btnClose", &why));
    EXPECT_EQ(ldxtest::TestApp().m_pool, nullptr);
    EXPECT_EQ(Settle(), 0);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.owner, "publish");
        EXPECT_EQ(box.caption, "提示");
        EXPECT_EQ(box.text, "确认退出程序吗？");
        EXPECT_EQ(box.buttons, "YesNo");
    }
}

TEST_F(WindowsTest, PublishStartsInPublishModeWithItsDefaults) {
    auto publish = Make<CPublishWnd>(u"publish.xml", u"PublishWnd", "publish");
    auto* start = kit::automation::FindControl("publish", "comStart");
    auto* end = kit::automation::FindControl("publish", "comEnd");
    ASSERT_EQ(start->GetCount(), 24);
    ASSERT_EQ(end->GetCount(), 24);
    EXPECT_EQ(ToUtf8(start->GetItemAt(23)->GetText()), "23:00");
    // The end list does not finish on its latest hour: its last item is 01:00, while the hour it
    // starts out showing is 24:00.
    EXPECT_EQ(ToUtf8(end->GetItemAt(23)->GetText()), "01:00");
    EXPECT_EQ(Text("publish", "comStart"), "00:00");
    EXPECT_EQ(Text("publish", "comEnd"), "24:00");
    EXPECT_EQ(Text("publish", "comArea"), "请选择大区");
    EXPECT_EQ(Text("publish", "btnPub"), "确认发布");
    EXPECT_EQ(publish->Mode(), 0);
    EXPECT_EQ(publish->SystemType(), 1);
    EXPECT_FALSE(Visible("publish", "horAct"));
}

// Goes to modify mode and back, so the rows hidden by the first switch must return with the
// second.
TEST_F(WindowsTest, ModeSwitchingShowsTheRowsOfTheMode) {
    auto publish = Make<CPublishWnd>(u"publish.xml", u"PublishWnd", "publish");
    // Filled in first so that the empty text expected after the switch proves it was cleared.
    kit::automation::FindControl("publish", "redtHero")->SetText(u"summary");
    ASSERT_TRUE(kit::automation::Click("publish", "optMod", &why));
    EXPECT_EQ(publish->Mode(), 1);
    EXPECT_EQ(Text("publish", "btnPub"), "确认修改");
    EXPECT_EQ(Text("publish", "redtHero"), "");
    EXPECT_TRUE(Visible("publish", "horAct"));
    EXPECT_EQ(Text("publish", "editActID"), "0");
    for (const char* hidden : {"verDetail", "horUser", "horPwd"}) EXPECT_FALSE(Visible("publish", hidden)) << hidden;
    ASSERT_TRUE(kit::automation::Click("publish", "optPub", &why));
    EXPECT_EQ(publish->Mode(), 0);
    EXPECT_EQ(Text("publish", "btnPub"), "确认发布");
    for (const char* shown : {"verDetail", "horUser", "horPwd"}) EXPECT_TRUE(Visible("publish", shown)) << shown;
    EXPECT_FALSE(Visible("publish", "horAct"));
}

TEST_F(WindowsTest, CompensationBoxFollowsChoosingItsSecondItem) {
    auto publish = Make<CPublishWnd>(u"publish.xml", u"PublishWnd", "publish");
    ASSERT_TRUE(kit::automation::Select("publish", "comPay", 0, &why));  // already selected: nothing
    ASSERT_TRUE(kit::automation::Select("publish", "comPay", 1, &why));
    EXPECT_TRUE(Boxes().empty());  // shown after the selection, not inside it
    // Runs the loop so that the box put off by the selection appears before the choice moves back
    // to the first item. That move must add none, which leaves one box in all.
    Settle();
    ASSERT_TRUE(kit::automation::Select("publish", "comPay", 0, &why));
    Settle();
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "选择开启错误赔付，将从您的余额冻结相关费用!");
    EXPECT_EQ(boxes[0].owner, "publish");
}

TEST_F(WindowsTest, NoticesArriveAsPrivateMessagesFromAnywhere) {
    auto publish = Make<CPublishWnd>(u"publish.xml", u"PublishWnd", "publish");
    kit::PostMessage(publish->GetHWND(), UM_GUARANTEE_NOTICE, 0, 0);
    kit::PostMessage(publish->GetHWND(), UM_PAY_NOTICE, 0, 0);
    // PostMessage just queues the notices; the loop run here turns them into boxes, in the order
    // they were posted.
    Settle();
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "选择开启保障，将从您的余额直接扣除保障费用!");
    EXPECT_EQ(boxes[1].text, "选择开启错误赔付，将从您的余额冻结相关费用!");
}

TEST_F(WindowsTest, AreaComboResetsAndTakesItems) {
    auto publish = Make<CPublishWnd>(u"publish.xml", u"PublishWnd", "publish");
    auto* area = static_cast<kit::CComboUI*>(kit::automation::FindControl("publish", "comArea")->GetInterface("Combo"));
    // Removes the prompt the combo starts with, so the area added next is at index 0 and its
    // selection can be checked.
    area->RemoveAll();
    publish->AddAreaItem("微信1区");  // the only item: selected
    EXPECT_EQ(area->GetCurSel(), 0);
    publish->ResetAreaCombo();
    publish->AddAreaItem(nullptr);
    publish->AddAreaItem("手Q2区");
    ASSERT_EQ(area->GetCount(), 2);
    // Adding the area at index 1 must not move the selection away from the item before it.
    EXPECT_EQ(area->GetCurSel(), 0);
    EXPECT_EQ(ToUtf8(area->GetItemAt(1)->GetText()), "手Q2区");
}

// Every slot's close button has the same name; each must hide its own slot.
TEST_F(WindowsTest, PictureCloseButtonHidesItsOwnSlot) {
    auto publish = Make<CPublishWnd>(u"publish.xml", u"PublishWnd", "publish");
    kit::CControlUI* first = kit::automation::FindControl("publish", "pic1");
    kit::CControlUI* second = kit::automation::FindControl("publish", "pic2");
    // Shown as a picked screenshot shows them.
    first->SetVisible(true);
    second->SetVisible(true);
    // Reached as the first child of the second slot, because a search by the shared name could not
    // say which slot's button it found.
    auto* close = static_cast<kit::CButtonUI*>(second->GetItemAt(0)->GetInterface("Button"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->Activate());
    EXPECT_FALSE(second->IsVisible());
    EXPECT_TRUE(first->IsVisible());
    // Slots count from 0 here: pic1 at index 0 is still showing a picture, so the slot just
    // hidden, pic2 at index 1, is the first free one.
    EXPECT_EQ(publish->FirstFreeSlot(), 1);
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
