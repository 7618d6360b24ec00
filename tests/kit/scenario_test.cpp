// The scenario language: word splitting, the checks made when a file is read,
// and a run against a window, including what a failed command reports.

#include <gtest/gtest.h>

#include "kit/scenario.h"
#include "kit/system.h"
#include "support/kit_fixture.h"

using ldxtest::CTextSkinWnd;
using ldxtest::KitTest;

namespace {

TEST(ScenarioWords, SplitsAndUnquotes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"click login btnClose", {"click", "login", "btnClose"}},
        {"  type\tlogin  txt_name   abc ", {"type", "login", "txt_name", "abc"}},
        {"type login txt_name \"两个 词\"", {"type", "login", "txt_name", "两个 词"}},
        {R"(expect-box "say \"hi\"" "a\\b")", {"expect-box", "say \"hi\"", "a\\b"}},
        {R"(type w c "")", {"type", "w", "c", ""}},
        {R"(type w c "x\n")", {"type", "w", "c", "x\\n"}},  // only \" and \\ are escapes
    };
    for (const Case& c : cases) {
        std::vector<std::string> words;
        std::string why;
        ASSERT_TRUE(kit::SplitScenarioLine(c.line, words, &why)) << c.line << ": " << why;
        EXPECT_EQ(words, c.words) << c.line;
    }
    std::vector<std::string> words;
    EXPECT_FALSE(kit::SplitScenarioLine("type w c \"open", words, nullptr));
    EXPECT_FALSE(kit::SplitScenarioLine("type w c \"a\"b", words, nullptr));
}

TEST(ScenarioFile, RejectsMalformedLinesWithTheirNumber) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"# comment\n\nfly login\n", "scenario:3: unknown command fly"},
        {"click login\n", "scenario:1: wrong number of words for click"},
        {"answer Maybe\n", "scenario:1: answer must be OK, Cancel, Yes or No"},
        {"wait shiny login\n", "scenario:1: unknown condition shiny"},
        {"expect text login a\n", "scenario:1: wrong number of words for text"},
        {"\n   # indented comment\nexpect-box onlycaption\n", "scenario:3: wrong number of words for expect-box"},
    };
    for (const Case& c : cases) {
        kit::CScenarioRunner runner;
        std::string why;
        EXPECT_FALSE(runner.LoadText(c.text, &why)) << c.text;
        EXPECT_EQ(why, c.message);
    }
    kit::CScenarioRunner runner;
    std::string why;
    EXPECT_TRUE(runner.LoadText("\xEF\xBB\xBFwait visible login 2.5\nwait exited 0 3\nexpect exited\n", &why)) << why;
}

class ScenarioRun : public KitTest {
protected:
    // Runs a script inside the loop against a window named "w"; returns the
    // run's exit code.
    int Run(const std::string& script, std::string* failure = nullptr) {
        CTextSkinWnd wnd(R"(<Window size="200,100"><VerticalLayout>
            <Edit name="e" maxchar="3"/><Button name="quit"/><Button name="box"/></VerticalLayout></Window>)");
        wnd.SetAutomationName("w");
        struct Quitter : kit::INotifyUI {
            void Notify(kit::TNotifyUI& msg) override {
                if (msg.sType != "click") return;
                if (msg.pSender->GetName() == "quit") kit::PostQuitMessage(4);
                if (msg.pSender->GetName() == "box") kit::MessageBox(nullptr, u"文本", u"标题", kit::MB_YESNO);
            }
        } quitter;
        wnd.Create(nullptr, u"w", kit::WS_VISIBLE, 0);
        wnd.PaintManager().AddNotifier(&quitter);
        kit::CScenarioRunner runner;
        std::string why;
        EXPECT_TRUE(runner.LoadText(script, &why)) << why;
        runner.Prelude();
        kit::SetLoopDriver(&runner);
        int code = kit::CPaintManagerUI::MessageLoop();
        kit::SetLoopDriver(nullptr);
        int result = runner.Finish(code);
        if (failure) *failure = runner.Failure();
        return result;
    }
};

TEST_F(ScenarioRun, AProgramEndingByItselfGivesItsExitCode) {
    EXPECT_EQ(Run("type w e abcdef\nexpect text w e abc\nanswer No\nclick w box\nexpect-box 标题 文本\n"
                  "click w quit\nwait exited 4\nexpect exited 4\nexpect-no-box\n"),
              4);
}

TEST_F(ScenarioRun, AScriptEndingFirstEndsTheProgramWithZero) {
    EXPECT_EQ(Run("expect visible w\nsleep 20\n"), 0);
}

TEST_F(ScenarioRun, FailuresEndTheRunWithThree) {
    struct Case {
        const char* script;
        const char* failure;
    } cases[] = {
        {"expect hidden w\n", "scenario:1: expected hidden w"},
        {"\nwait hidden w 0.05\n", "scenario:2: timed out waiting for hidden w 0.05"},
        {"click w nothing\n", "scenario:1: window w has no control nothing"},
        {"expect-box a b\n", "scenario:1: expected a box \"a\" / \"b\", but no unchecked box was shown"},
        {"click w box\nexpect-no-box\n", "scenario:2: unexpected box \"标题\" / \"文本\""},
        {"answer OK\nclick w box\n", "scenario:2: answer OK does not fit the box \"文本\" with buttons YesNo"},
        {"click w quit\nwait exited 5\n", "scenario:2: waited for exited 5, but the program has exited"},
        {"click w quit\nsleep 50\nclick w quit\n", "scenario:3: the program has exited (click w quit)"},
    };
    for (const Case& c : cases) {
        std::string failure;
        EXPECT_EQ(Run(c.script, &failure), 3) << c.script;
        EXPECT_EQ(failure, c.failure);
        kit::automation::ClearTranscript();
    }
}

}  // namespace
