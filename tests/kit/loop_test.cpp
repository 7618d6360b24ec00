// The message queue, the loop, windows' message paths and the automation
// answers and transcript.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "kit/json_quote.h"
#include "kit/resource.h"
#include "kit/system.h"
#include "support/hang_guard.h"
#include "support/kit_fixture.h"

using ldxtest::CTextSkinWnd;
using ldxtest::KitTest;

namespace {

// Posts messages and tasks to the UI thread's queue and checks what reaches a window, in which
// order, and what ends the loop. Other tests queue answers for message boxes and file dialogs
// before raising them, then read back the results and the transcript lines. Boxes raised on worker
// threads get particular care, because who may block on whom depends on whether automation is
// enabled and whether the program is ending. The last three tests need no window: JSON quoting,
// the packed skins and the single instance lock.
const char* kSkin = R"(<Window size="400,300"><VerticalLayout><Button name="b"/></VerticalLayout></Window>)";

// Notes the number of each message that arrives and reports it as not handled, so it watches the
// traffic without claiming any of it.
class RecordingWnd : public CTextSkinWnd {
public:
    RecordingWnd() : CTextSkinWnd(kSkin) {}
    kit::LRESULT HandleCustomMessage(kit::UINT msg, kit::WPARAM, kit::LPARAM, bool& handled) override {
        received.push_back(msg);
        handled = false;
        return 0;
    }
    std::vector<kit::UINT> received;
};

class LoopTest : public KitTest {};

TEST_F(LoopTest, MessagesKeepOrderAndALostWindowLosesThem) {
    RecordingWnd a;
    a.Create(nullptr, u"a", 0, 0);
    auto b = std::make_unique<RecordingWnd>();
    b->Create(nullptr, u"b", 0, 0);
    // Copied while the window still exists, since there is no object left to ask after the reset.
    kit::HWND bHandle = b->GetHWND();
    EXPECT_TRUE(kit::PostMessage(a.GetHWND(), 0x1402, 0, 0));
    EXPECT_TRUE(kit::PostMessage(a.GetHWND(), 0x1405, 0, 0));
    b.reset();  // destroyed: its handle is dead from now on
    EXPECT_FALSE(kit::PostMessage(bHandle, 0x1402, 0, 0));
    EXPECT_FALSE(kit::PostMessage(nullptr, 0x1402, 0, 0));
    Drain();
    EXPECT_EQ(a.received, (std::vector<kit::UINT>{0x1402, 0x1405}));
}

// PostQuitMessage only marks the end: 0x1404 is posted after it and still arrives before the loop
// stops with code 7. A WM_QUIT posted to a window keeps its place in the queue instead, so the
// 0x1404 behind it is not delivered by that call.
TEST_F(LoopTest, QuitComesAfterQueuedMessagesButAWindowQuitDoesNot) {
    RecordingWnd a;
    a.Create(nullptr, u"a", 0, 0);
    kit::PostQuitMessage(7);
    kit::PostMessage(a.GetHWND(), 0x1404, 0, 0);
    // Starts at a value that neither quit gives, so the 7 must have been written by the call.
    int code = -1;
    EXPECT_FALSE(kit::DispatchPending(&code));
    EXPECT_EQ(code, 7);
    EXPECT_EQ(a.received, std::vector<kit::UINT>{0x1404});

    a.received.clear();
    kit::PostMessage(a.GetHWND(), kit::WM_QUIT, 0, 0);
    kit::PostMessage(a.GetHWND(), 0x1404, 0, 0);
    EXPECT_FALSE(kit::DispatchPending(&code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(a.received.empty());  // the quit ended the loop before it
    Drain();
}

TEST_F(LoopTest, TasksFromOtherThreadsRunOnTheUiThread) {
    std::thread::id ran;
    // The worker is joined before the loop runs, so its task can only be waiting in the queue;
    // that is why Idle is false at first. A default thread id belongs to no thread and serves as
    // "not run yet".
    std::thread worker([&] { kit::PostToUi([&] { ran = std::this_thread::get_id(); }); });
    worker.join();
    EXPECT_FALSE(kit::automation::Idle());
    ASSERT_TRUE(kit::automation::RunUntil([&] { return ran != std::thread::id(); }, 5000));
    EXPECT_EQ(ran, std::this_thread::get_id());
    EXPECT_TRUE(kit::automation::Idle());
}

TEST_F(LoopTest, EscapeClosesByDefaultAndTheCaptionMaximises) {
    auto wnd = std::make_unique<RecordingWnd>();
    wnd->SetAutomationName("w");
    wnd->Create(nullptr, u"w", kit::WS_VISIBLE, 0);
    std::string why;
    ASSERT_TRUE(kit::automation::CaptionDoubleClick("w", &why));
    EXPECT_TRUE(wnd->IsMaximized());
    ASSERT_TRUE(kit::automation::Key("w", "Escape", &why));
    // Escape does not take the handle away at once; the close finishes when the queue is worked
    // off.
    Drain();
    EXPECT_EQ(wnd->GetHWND(), nullptr);  // the base closes on Escape
    EXPECT_FALSE(kit::automation::Key("w", "F1", &why));
}

TEST_F(LoopTest, BoxesAreAnsweredFromTheQueueAndRecorded) {
    RecordingWnd owner;
    owner.SetAutomationName("owner");
    owner.Create(nullptr, u"o", 0, 0);
    kit::automation::QueueAnswer(kit::IDNO);
    EXPECT_EQ(kit::MessageBox(owner.GetHWND(), u"确认退出程序吗？", u"提示", kit::MB_YESNO), kit::IDNO);
    EXPECT_EQ(kit::MessageBox(nullptr, u"t", u"c", kit::MB_OKCANCEL), kit::IDOK);  // first button
    EXPECT_EQ(kit::MessageBox(nullptr, u"y", u"c", kit::MB_YESNO), kit::IDYES);
    // The answers queued earlier are used up by now. Yes is no button of an OK box, so the box
    // returns OK and the mismatch is kept as an error, which TakeError fetches.
    kit::automation::QueueAnswer(kit::IDYES);
    EXPECT_EQ(kit::MessageBox(nullptr, u"ok only", u"c", kit::MB_OK), kit::IDOK);
    ASSERT_TRUE(kit::automation::TakeError().has_value());  // Yes does not fit an OK box

    auto lines = kit::automation::Transcript();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "{\"event\":\"box\",\"owner\":\"owner\",\"caption\":\"提示\",\"text\":\"确认退出程序吗？\","
              "\"buttons\":\"YesNo\",\"answer\":\"No\"}");
    // Boxes come out oldest first, so this is the one with an owner. Four were raised and one is
    // taken, which leaves three unchecked.
    auto first = kit::automation::TakeUncheckedBox();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->hasOwner);
    EXPECT_FALSE(kit::automation::AllBoxesChecked());
}

TEST_F(LoopTest, AWorkerWaitsForItsBox) {
    kit::automation::QueueAnswer(kit::IDCANCEL);
    int answer = 0;
    std::thread worker([&] { answer = kit::MessageBoxA(nullptr, "\xb2\xe2\xca\xd4", "\xcc\xe1\xca\xbe", kit::MB_OKCANCEL); });
    // The UI thread blocks here without running its queue, so with automation enabled the box must
    // be answered on the worker itself; if it needed the UI thread, this join would not return.
    worker.join();
    EXPECT_EQ(answer, kit::IDCANCEL);
    auto box = kit::automation::TakeUncheckedBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "测试");  // the narrow form is code page 936
    EXPECT_EQ(box->caption, "提示");
    EXPECT_FALSE(box->hasOwner);
}

TEST_F(LoopTest, WhileTheProgramEndsWorkerBoxesAreAnsweredAsDismissed) {
    kit::automation::Enable(false);  // the real way: the UI thread's queue, then the backend
    // Dismissed is the answer while the program ends, shown the one when the box really comes up.
    // They differ for OKCANCEL and YESNO; for the OK box only the list of boxes can tell the two
    // apart.
    struct Case {
        kit::UINT type;
        int dismissed, shown;
    } cases[] = {
        {kit::MB_OK, kit::IDOK, kit::IDOK},
        {kit::MB_OKCANCEL, kit::IDCANCEL, kit::IDOK},
        {kit::MB_YESNO, kit::IDNO, kit::IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Each round ends with one recorded box, which would otherwise break the next round's
        // check that none was shown.
        kit::automation::ClearTranscript();
        int queued = 0, raisedWhileEnding = 0;
        std::thread waiting([&] { queued = kit::MessageBox(nullptr, u"排队", u"c", c.type); });
        while (kit::automation::Idle()) std::this_thread::yield();  // the box is in the UI thread's queue
        {
            // Dispatching the queue is what would answer a stuck box, so a worker that waits
            // wrongly can be let go and reported below instead of hanging the test.
            ldxtest::CHangGuard hang([] { kit::DispatchPending(nullptr); });
            // The dismissal lasts as long as this object. It has to release the box already queued
            // as well as refuse the one raised next, since neither join runs the queue.
            kit::CWorkerBoxDismissal ending;
            waiting.join();
            std::thread([&] { raisedWhileEnding = kit::MessageBox(nullptr, u"结束时", u"c", c.type); }).join();
            EXPECT_TRUE(hang.Finish()) << "a worker waited for its box while the program ended";
        }
        EXPECT_EQ(queued, c.dismissed);
        EXPECT_EQ(raisedWhileEnding, c.dismissed);
        // The queue still holds an entry for the box whose worker has already gone on; running it
        // must not bring the box up.
        Drain();  // the dismissed box's turn in the queue
        EXPECT_TRUE(kit::automation::Boxes().empty());

        // Once the end is over, a worker's box waits for the UI thread again.
        std::atomic<int> later{0};
        // Atomic because the UI thread polls it while the worker writes; the earlier results are
        // read only after a join. Zero means no answer yet.
        std::thread worker([&] { later = kit::MessageBox(nullptr, u"之后", u"c", c.type); });
        // The queue has to run before the join here, because the worker goes on only after the UI
        // thread has answered its box.
        EXPECT_TRUE(kit::automation::RunUntil([&] { return later != 0; }, 10000));
        worker.join();
        EXPECT_EQ(later, c.shown);
        auto boxes = kit::automation::Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "之后");
    }
}

// Visibility is written down when it is presented, not when it is set. Window a is shown and
// hidden before RunFor, so only b's show is recorded; the flush then adds b's hide and a's show.
// Destroying b adds no line, as it is already hidden.
TEST_F(LoopTest, ShownThenHiddenBeforePresentingLeavesNoTrace) {
    RecordingWnd a, b;
    a.SetAutomationName("a");
    b.SetAutomationName("b");
    a.Create(nullptr, u"a", kit::WS_VISIBLE, 0);
    b.Create(nullptr, u"b", kit::WS_VISIBLE, 0);
    a.ShowWindow(false);
    kit::automation::RunFor(1);
    b.ShowWindow(false);
    a.ShowWindow(true);
    kit::automation::FlushVisibility();
    b.DestroyWindow();
    EXPECT_EQ(kit::automation::Transcript(),
              (std::vector<std::string>{"{\"event\":\"show\",\"window\":\"b\"}",
                                        "{\"event\":\"hide\",\"window\":\"b\"}",
                                        "{\"event\":\"show\",\"window\":\"a\"}"}));
}

TEST_F(LoopTest, FileDialogsAndShellOpensAreAnsweredAndRecorded) {
    kit::automation::QueuePick(std::string("/tmp/图片 1.png"));
    // An empty pick is a cancelled dialog. It gives the same result as having nothing queued, and
    // both are recorded, which makes three dialog lines before the open.
    kit::automation::QueuePick(std::nullopt);
    EXPECT_EQ(kit::GetOpenFileName(nullptr, u"", {}), std::optional<std::u16string>(u"/tmp/图片 1.png"));
    EXPECT_EQ(kit::GetOpenFileName(nullptr, u"", {}), std::nullopt);
    EXPECT_EQ(kit::GetOpenFileName(nullptr, u"", {}), std::nullopt);  // nothing queued: cancelled
    EXPECT_TRUE(kit::OpenWithShell(u"http://127.0.0.1/a b"));
    auto lines = kit::automation::Transcript();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "{\"event\":\"file-dialog\",\"owner\":null,\"result\":\"/tmp/图片 1.png\"}");
    EXPECT_EQ(lines[1], "{\"event\":\"file-dialog\",\"owner\":null,\"result\":null}");
    EXPECT_EQ(lines[3], "{\"event\":\"open\",\"url\":\"http://127.0.0.1/a b\"}");
}

TEST(JsonQuote, EscapesOnlyWhatJsonMust) {
    // Newline has a short escape in JSON; the byte 0x01 has none and takes the four digit form.
    EXPECT_EQ(kit::JsonQuote("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
}

TEST(SkinPackage, HoldsTheThreeSkinsDeflatedAtItsRoot) {
    auto blob = kit::FindResource("ZIPRES", 131);
    ASSERT_TRUE(blob);
    const kit::CZipPackage* package = kit::SkinPackage(131);
    ASSERT_NE(package, nullptr);
    for (const char* skin : {"UserLogin.xml", "hexmere.xml", "publish.xml", "login_close.png"})
        EXPECT_TRUE(package->Read(skin)) << skin;
    // Names are matched from the package root, so the same skin under a folder prefix is not
    // found.
    EXPECT_FALSE(package->Read("skin/UserLogin.xml"));
    // Local file headers: method 8 (deflate) for the first entry.
    ASSERT_GT(blob->size(), 30u);
    EXPECT_EQ(blob->substr(0, 4), std::string_view("PK\x03\x04", 4));
    EXPECT_EQ(static_cast<unsigned char>((*blob)[8]), 8);
    EXPECT_FALSE(kit::CZipPackage().Open("not a zip"));
}

TEST(SingleInstance, ASecondHolderIsRefusedUntilTheFirstEnds) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/ldx-lock-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Set before the first lock is taken, so the test uses a fresh folder and does not meet a lock
    // held elsewhere.
    setenv("LDX_INSTANCE_DIR", dir, 1);
    EXPECT_EQ(kit::AcquireSingleInstance("LdxMutex170408"), kit::InstanceLock::Acquired);
    // Another process asks while this one holds the lock.
    pid_t child = fork();
    // The child reports through its exit code, and _exit keeps it from running the test program's
    // exit handlers or flushing output buffers copied from the parent.
    if (child == 0) _exit(kit::AcquireSingleInstance("LdxMutex170408") == kit::InstanceLock::AlreadyExists ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    unsetenv("LDX_INSTANCE_DIR");
}

}  // namespace
