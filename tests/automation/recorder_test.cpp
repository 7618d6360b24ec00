// The recorder keeps what the seller saw only once a script or a transcript
// asked for it. Each test runs in a process of its own (gtest_discover_tests),
// so nothing enabled the recorder before it.

#include "automation/recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kit/observer.h"
#include "kit/system.h"
#include "kit/webbrowser.h"
#include "support/kit_fixture.h"

namespace {

using ldxtest::CTextSkinWnd;

// Stands for whoever else watches the kit: it must go on hearing everything.
class CCountingObserver : public kit::IKitObserver {
public:
    int heard = 0;
    void VisibilityChanged(kit::CWindowWnd*) override { ++heard; }
    void WindowGone(kit::CWindowWnd*) override { ++heard; }
    void Presenting() override {}
    void BoxShown(kit::CWindowWnd*, const std::u16string&, const std::u16string&, kit::UINT, int) override {
        ++heard;
    }
    void FileDialogClosed(kit::CWindowWnd*, const std::optional<kit::FilePaths>&, bool) override { ++heard; }
    void Opened(const std::string&) override { ++heard; }
    void Navigated(kit::CWindowWnd*, const std::string&, const std::string&) override { ++heard; }
};

const char* const kSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200"><VerticalLayout><WebBrowser name="ie" /></VerticalLayout></Window>)";

// What the program does in a run without --script or --transcript, the calls it
// makes to automation at its end included.
void ActAsTheProgramDoes(CTextSkinWnd& window) {
    window.ShowWindow(true);
    kit::automation::FlushVisibility();
    kit::MessageBox(window.GetHWND(), u"确认退出程序吗？", u"提示", kit::MB_OK);
    window.Get<kit::CWebBrowserUI>("ie", "WebBrowser")->Navigate2(std::string("about:blank"));
    window.ShowWindow(false);
    kit::automation::FlushVisibility();
    kit::automation::RecordExit(0);
}

TEST(Recorder, KeepsNothingUntilAScriptOrATranscriptIsAskedFor) {
    CCountingObserver other;
    kit::SetObserver(&other);
    CTextSkinWnd window(kSkin);
    ASSERT_TRUE(window.Create(nullptr, u"窗口", 0, 0));
    ActAsTheProgramDoes(window);
    EXPECT_TRUE(kit::automation::Transcript().empty());
    EXPECT_TRUE(kit::automation::Boxes().empty());
    EXPECT_FALSE(kit::automation::Enabled());
    // The recorder never took the other observer's place.
    const int heard = other.heard;
    EXPECT_GE(heard, 4);

    // Asking for it starts the recording at once.
    kit::automation::Enable(true);
    ActAsTheProgramDoes(window);
    EXPECT_FALSE(kit::automation::Transcript().empty());
    EXPECT_EQ(kit::automation::Boxes().size(), 1u);
    EXPECT_EQ(other.heard, heard);
    kit::automation::Enable(false);
    kit::SetObserver(nullptr);
}

TEST(Recorder, ATranscriptFileAloneStartsTheRecording) {
    CTextSkinWnd window(kSkin);
    ASSERT_TRUE(window.Create(nullptr, u"窗口", 0, 0));
    ActAsTheProgramDoes(window);
    EXPECT_TRUE(kit::automation::Transcript().empty());
    const std::string path = testing::TempDir() + "recorder-transcript.jsonl";
    kit::automation::SetTranscriptFile(path);
    ActAsTheProgramDoes(window);
    const std::vector<std::string> lines = kit::automation::Transcript();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("\"exit\""), std::string::npos) << lines.back();
    kit::automation::SetTranscriptFile("");
}

TEST(Recorder, AProgramRunKeepsOnlyTheBoxesNotYetChecked) {
    CTextSkinWnd window(kSkin);
    ASSERT_TRUE(window.Create(nullptr, u"窗口", 0, 0));
    const std::string path = testing::TempDir() + "recorder-program-run.jsonl";
    kit::automation::Enable(true);
    kit::automation::SetTranscriptFile(path);
    ActAsTheProgramDoes(window);  // a box left unchecked from before
    kit::automation::KeepOnlyUnchecked();
    EXPECT_TRUE(kit::automation::Transcript().empty());
    ASSERT_EQ(kit::automation::Boxes().size(), 1u);

    // Round after round of a long run: what was checked is gone, what was
    // not is still there to check, and the file has every line.
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        ActAsTheProgramDoes(window);
        ASSERT_EQ(kit::automation::Boxes().size(), 2u) << round;
        EXPECT_FALSE(kit::automation::AllBoxesChecked());
        const auto box = kit::automation::TakeUncheckedBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, "确认退出程序吗？");
        EXPECT_TRUE(box->checked);
        EXPECT_EQ(kit::automation::Boxes().size(), 1u) << round;
    }
    ASSERT_TRUE(kit::automation::TakeUncheckedBox());
    EXPECT_TRUE(kit::automation::Boxes().empty());
    EXPECT_TRUE(kit::automation::AllBoxesChecked());
    EXPECT_FALSE(kit::automation::TakeUncheckedBox());
    EXPECT_TRUE(kit::automation::Transcript().empty());
    kit::automation::SetTranscriptFile("");

    std::ifstream file(path);
    int boxLines = 0, exitLines = 0;
    for (std::string line; std::getline(file, line);) {
        boxLines += line.find("\"event\":\"box\"") != std::string::npos;
        exitLines += line.find("\"event\":\"exit\"") != std::string::npos;
    }
    EXPECT_EQ(boxLines, kRounds + 1);
    EXPECT_EQ(exitLines, kRounds + 1);
    kit::automation::Enable(false);
}

TEST(Recorder, EndLeavesTheKitToItsBackendAndALaterUseRecordsAfresh) {
    CTextSkinWnd window(kSkin);
    ASSERT_TRUE(window.Create(nullptr, u"窗口", 0, 0));
    kit::automation::Enable(true);
    ActAsTheProgramDoes(window);
    ASSERT_FALSE(kit::automation::Transcript().empty());

    kit::automation::End();
    EXPECT_FALSE(kit::automation::Enabled());
    EXPECT_TRUE(kit::automation::Transcript().empty());
    // Nobody answers for the seller any more: the backend does, and nothing
    // is recorded.
    EXPECT_EQ(kit::MessageBox(window.GetHWND(), u"继续吗？", u"提示", kit::MB_YESNO), kit::IDYES);
    ActAsTheProgramDoes(window);
    EXPECT_TRUE(kit::automation::Transcript().empty());
    EXPECT_TRUE(kit::automation::Boxes().empty());

    kit::automation::Enable(true);
    ActAsTheProgramDoes(window);
    EXPECT_FALSE(kit::automation::Transcript().empty());
    EXPECT_EQ(kit::automation::Boxes().size(), 1u);
    kit::automation::Enable(false);
}

}  // namespace
