// What the kit reports to whoever watches, in the order the seller meets it,
// and who answers the dialogs: the installed answerer, or else the backend.

#include "kit/observer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kit/backend_select.h"
#include "kit/system.h"
#include "kit/webbrowser.h"
#include "support/kit_fixture.h"
#include "text/encoding.h"

namespace {

using ldxtest::CTextSkinWnd;

// Installs a recording observer and a scripted answerer in the kit, drives windows, dialogs, links
// and navigation, and compares the recorded strings with the exact expected sequence. The kit
// calls the two fakes through the pointers set in SetUp; each call appends one line to seen or
// asked, so a report that is missing, extra or out of order fails a single vector comparison. The
// fixture owns both fakes and TearDown takes them out of the kit before they are destroyed. A null
// window is written as "-".
std::string NameOf(const kit::CWindowWnd* window) { return window ? window->GetAutomationName() : "-"; }

class CFakeObserver : public kit::IKitObserver {
public:
    std::vector<std::string> seen;

    void VisibilityChanged(kit::CWindowWnd* window) override {
        seen.push_back("visibility " + NameOf(window) + (window->IsVisible() ? " shown" : " hidden"));
    }
    void WindowGone(kit::CWindowWnd* window) override { seen.push_back("gone " + NameOf(window)); }
    void Presenting() override { seen.push_back("present"); }
    void BoxShown(kit::CWindowWnd* owner, const std::u16string& caption, const std::u16string& text,
                  kit::UINT, int answer) override {
        seen.push_back("box " + NameOf(owner) + " " + ToUtf8(caption) + "/" + ToUtf8(text) + " " +
                       std::to_string(answer));
    }
    // An empty result means the dialog was cancelled, and answered tells the installed answerer
    // from the backend. Both go into the line, so a test can tell who closed the dialog.
    void FileDialogClosed(kit::CWindowWnd* owner, const std::optional<kit::FilePaths>& result,
                          bool answered) override {
        std::string paths;
        // value_or turns a cancelled dialog into an empty list, so the loop needs no check of its
        // own. The comma goes in only once paths holds something: two files give
        // "/tmp/图.png,/tmp/二.jpg".
        for (const std::u16string& path : result.value_or(kit::FilePaths{}))
            paths += (paths.empty() ? "" : ",") + ToUtf8(path);
        seen.push_back("file-dialog " + NameOf(owner) + " " + (result ? paths : "cancelled") +
                       (answered ? " answered" : " by the backend"));
    }
    void Opened(const std::string& url) override { seen.push_back("open " + url); }
    void Navigated(kit::CWindowWnd* window, const std::string& control, const std::string& url) override {
        seen.push_back("navigate " + NameOf(window) + " " + control + " " + url);
    }
};

class CFakeAnswerer : public kit::IKitAnswerer {
public:
    std::vector<std::string> asked;

    // Gives IDNO whatever buttons the box has, which lets a test offer it to a box without a No
    // button. Only the text is noted, not the caption.
    int AnswerBox(kit::CWindowWnd*, const std::u16string&, const std::u16string& text, kit::UINT) override {
        asked.push_back("box " + ToUtf8(text));
        return kit::IDNO;
    }
    // Two paths are given for every dialog, so the difference between asking for one file and for
    // several must come from the kit.
    std::optional<kit::FilePaths> AnswerFileDialog(kit::CWindowWnd*) override {
        asked.push_back("file-dialog");
        return kit::FilePaths{u"/tmp/图.png", u"/tmp/二.jpg"};
    }
};

class KitReports : public ::testing::Test {
protected:
    // The backend is chosen and this thread marked as the UI thread before the fakes go in, so
    // reports start from a settled kit.
    void SetUp() override {
        kit::SelectBackend("headless");
        kit::SetUiThread();
        kit::SetObserver(&observer);
        kit::SetAnswerer(&answerer);
    }
    // Work still queued is dispatched while the fakes are installed; after that the kit's pointers
    // are cleared, since both objects die with the fixture.
    void TearDown() override {
        kit::DispatchPending(nullptr);
        kit::SetObserver(nullptr);
        kit::SetAnswerer(nullptr);
    }
    // One turn of the loop: it presents what changed and dispatches.
    void Turn() {
        // The condition holds at once, so the loop does not wait for anything.
        kit::RunLoopUntil([] { return true; });
    }

    CFakeObserver observer;
    CFakeAnswerer answerer;
};

TEST_F(KitReports, WhatTheSellerMeetsIsReportedInOrder) {
    CTextSkinWnd wnd(
        R"(<Window size="200,100"><VerticalLayout><WebBrowser name="ie"/></VerticalLayout></Window>)");
    // Set before Create, so that the very first visibility report already carries "w".
    wnd.SetAutomationName("w");
    wnd.Create(nullptr, u"w", kit::WS_VISIBLE, 0);
    Turn();
    EXPECT_EQ(kit::MessageBox(wnd.GetHWND(), u"文本", u"标题", kit::MB_YESNO), kit::IDNO);
    // A dialog of one file takes the first of what is picked; one of several takes all.
    EXPECT_EQ(kit::GetOpenFileName(wnd.GetHWND(), u"", {}), std::optional<std::u16string>(u"/tmp/图.png"));
    EXPECT_EQ(kit::GetOpenFileNames(wnd.GetHWND(), u"", {}), (kit::FilePaths{u"/tmp/图.png", u"/tmp/二.jpg"}));
    EXPECT_TRUE(kit::OpenWithShell(u"http://127.0.0.1/a"));  // the desktop is kept out of it
    wnd.Get<kit::CWebBrowserUI>("ie", "WebBrowser")->Navigate2("about:blank");
    wnd.ShowWindow(false);
    wnd.ShowWindow(true);
    wnd.DestroyWindow();
    // The box, both file dialogs and the opening each come right after a present, while the
    // navigation does not. Destroying a visible window reports it hidden first and gone last.
    EXPECT_EQ(observer.seen, (std::vector<std::string>{
                                 "visibility w shown",
                                 "present",
                                 "present",
                                 "box w 标题/文本 7",
                                 "present",
                                 "file-dialog w /tmp/图.png answered",
                                 "present",
                                 "file-dialog w /tmp/图.png,/tmp/二.jpg answered",
                                 "present",
                                 "open http://127.0.0.1/a",
                                 "navigate w ie about:blank",
                                 "visibility w hidden",
                                 "visibility w shown",
                                 "present",
                                 "visibility w hidden",
                                 "present",
                                 "gone w",
                             }));
    // Opening the link leaves no entry here: the answerer is asked about boxes and file dialogs
    // alone.
    EXPECT_EQ(answerer.asked, (std::vector<std::string>{"box 文本", "file-dialog", "file-dialog"}));
}

TEST_F(KitReports, WithoutAnAnswererTheBackendAnswersAndIsStillReported) {
    kit::SetAnswerer(nullptr);
    // The headless backend's answers: the first button, a cancelled dialog,
    // no desktop to open with.
    EXPECT_EQ(kit::MessageBox(nullptr, u"t", u"c", kit::MB_YESNO), kit::IDYES);
    EXPECT_EQ(kit::GetOpenFileName(nullptr, u"", {}), std::nullopt);
    EXPECT_FALSE(kit::OpenWithShell(u"http://127.0.0.1/b"));
    // MessageBox takes the text before the caption but the report puts the caption first, hence
    // "c/t"; 6 is IDYES. The link is reported even though opening it returned false.
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"present", "box - c/t 6", "present",
                                                       "file-dialog - cancelled by the backend", "present",
                                                       "open http://127.0.0.1/b"}));
    EXPECT_TRUE(answerer.asked.empty());
}

TEST_F(KitReports, AWorkersBoxIsAnsweredOnTheWorkerWithoutTheLoop) {
    int answer = 0;
    // The join comes before the checks, so answer and the vectors the worker wrote are read
    // without a lock. Unlike a box on the UI thread, this one has no present before it.
    std::thread([&] { answer = kit::MessageBox(nullptr, u"w", u"c", kit::MB_OKCANCEL); }).join();
    EXPECT_EQ(answer, kit::IDNO);  // what the answerer gives, fitting or not, is the kit's answer
    EXPECT_EQ(observer.seen, std::vector<std::string>{"box - c/w 7"});
}

TEST_F(KitReports, NothingIsReportedToAnObserverRemoved) {
    kit::SetObserver(nullptr);
    kit::SetAnswerer(nullptr);
    CTextSkinWnd wnd(R"(<Window size="200,100"><VerticalLayout/></Window>)");
    wnd.Create(nullptr, u"w", kit::WS_VISIBLE, 0);
    EXPECT_EQ(kit::MessageBox(nullptr, u"t", u"c", kit::MB_OK), kit::IDOK);
    wnd.DestroyWindow();
    // Gives anything still queued after the window's end a chance to run, so a late report would
    // show up in the check below.
    Turn();
    EXPECT_TRUE(observer.seen.empty());
}

}  // namespace
