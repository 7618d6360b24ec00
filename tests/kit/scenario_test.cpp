// The scenario language: word splitting, the checks made when a file is read,
// and a run against a window, including what a failed command reports.

#include <gtest/gtest.h>

#include "kit/scenario.h"
#include "kit/system.h"
#include "support/kit_fixture.h"

using ldxtest::CTextSkinWnd;
using ldxtest::KitTest;

namespace {

// Exercises the scenario language from single lines up to whole runs: splitting a line into words,
// the checks made on loading, and scripts driven against a live window. The two fixtures each
// build a window scripts call "w", load the script, install the runner as loop driver, run the
// message loop and let Finish turn the loop's code into the result. That result is 3 when a line
// failed, the program's own exit code when it ended by itself, and 0 when the script ended first.
// Failures are compared by their full message, line number included.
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
    // Refused are a quote never closed and a closing quote with a letter right after it. The null
    // shows that a caller may leave out the reason.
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
    // The script starts with a UTF-8 byte order mark, which must not become part of the word
    // "wait". It also shows that exited takes a code and a time after wait, and neither after
    // expect.
    EXPECT_TRUE(runner.LoadText("\xEF\xBB\xBFwait visible login 2.5\nwait exited 0 3\nexpect exited\n", &why)) << why;
}

class ScenarioRun : public KitTest {
protected:
    // Runs a script inside the loop against a window named "w"; returns the
    // run's exit code.
    int Run(const std::string& script, std::string* failure = nullptr) {
        // maxchar="3" gives the scripts something to see: typing "abcdef" leaves "abc".
        CTextSkinWnd wnd(R"(<Window size="200,100"><VerticalLayout>
            <Edit name="e" maxchar="3"/><Button name="quit"/><Button name="box"/></VerticalLayout></Window>)");
        wnd.SetAutomationName("w");
        // Makes the window behave like a small program: one button ends the loop with code 4, the
        // other opens a Yes/No box while the click is still being handled.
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
        // An ASSERT cannot be used in a function that returns a value, so a script that does not
        // load is reported here and the run goes on.
        EXPECT_TRUE(runner.LoadText(script, &why)) << why;
        runner.Prelude();
        // The driver must be in place before the loop starts, since the script runs from inside
        // it, and is taken out afterwards because the runner is local to this function.
        kit::SetLoopDriver(&runner);
        int code = kit::CPaintManagerUI::MessageLoop();
        kit::SetLoopDriver(nullptr);
        int result = runner.Finish(code);
        // Read after Finish, once the outcome of the run is settled.
        if (failure) *failure = runner.Failure();
        return result;
    }
};

TEST_F(ScenarioRun, AProgramEndingByItselfGivesItsExitCode) {
    // The answer is given before the click because the box opens inside that click. expect-box
    // then marks the box as checked, so expect-no-box passes at the end although one was shown.
    // Button quit posts 4, which both exited lines and the result agree on.
    EXPECT_EQ(Run("type w e abcdef\nexpect text w e abc\nanswer No\nclick w box\nexpect-box 标题 文本\n"
                  "click w quit\nwait exited 4\nexpect exited 4\nexpect-no-box\n"),
              4);
}

TEST_F(ScenarioRun, AScriptEndingFirstEndsTheProgramWithZero) {
    // Nothing here ends the program, so the run stops when the script is through and gives 0.
    EXPECT_EQ(Run("expect visible w\nsleep 20\n"), 0);
}

TEST_F(ScenarioRun, FailuresEndTheRunWithThree) {
    // An answer that does not fit is reported at the line that brings up the box, 2, and not at
    // the answer's own line. Waiting for exit code 5 fails at once with the program's end, as it
    // ended with 4. In the cases where quit was clicked the result is still 3, not 4.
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
        // The transcript outlives a run and this fixture's Run does not clear it, so what one case
        // leaves, such as a box never checked, must not reach the next.
        kit::automation::ClearTranscript();
    }
}

// Every command's and condition's word counts, as the README gives them; names
// are matched exactly.
TEST(ScenarioFile, EveryCommandAndConditionTakesItsWords) {
    // The message names the word whose count is wrong: "wait idle 5 6" blames idle, but "wait text
    // w c t 3 4" blames wait. The same words can pass for one command and fail for the other:
    // "wait exited 1 2" is a code and a time, while expect has no use for the 2.
    struct Case {
        const char* line;
        const char* error;  // "" when the line is accepted
    } cases[] = {
        {"type w c t", ""},           {"type w c", "wrong number of words for type"},
        {"type w c t x", "wrong number of words for type"},
        {"click w c", ""},            {"click w c x", "wrong number of words for click"},
        {"select w c 1", ""},         {"select w c", "wrong number of words for select"},
        {"select w c 1 2", "wrong number of words for select"},
        {"key w Enter", ""},          {"key w", "wrong number of words for key"},
        {"key w Enter x", "wrong number of words for key"},
        {"caption-dblclick w", ""},   {"caption-dblclick", "wrong number of words for caption-dblclick"},
        {"caption-dblclick w x", "wrong number of words for caption-dblclick"},
        {"close w", ""},              {"close", "wrong number of words for close"},
        {"close w x", "wrong number of words for close"},
        {"answer Cancel", ""},        {"answer", "wrong number of words for answer"},
        {"answer OK Yes", "wrong number of words for answer"},
        {"answer ok", "answer must be OK, Cancel, Yes or No"},
        {"pick /tmp/a.png", ""},      {"pick", "wrong number of words for pick"},
        {"pick a b", "wrong number of words for pick"},
        {"pick-cancel", ""},          {"pick-cancel x", "wrong number of words for pick-cancel"},
        {"navigate w c u", ""},       {"navigate w c", "wrong number of words for navigate"},
        {"navigate w c u x", "wrong number of words for navigate"},
        {"expect-box a b", ""},       {"expect-box a b c", "wrong number of words for expect-box"},
        {"expect-no-box", ""},        {"expect-no-box x", "wrong number of words for expect-no-box"},
        {"sleep 5", ""},              {"sleep", "wrong number of words for sleep"},
        {"sleep 5 6", "wrong number of words for sleep"},
        {"wait", "wrong number of words for wait"},
        {"expect", "wrong number of words for expect"},
        // A wait may add its time after the condition; an expect may not.
        {"wait idle 5", ""},          {"expect idle 5", "wrong number of words for idle"},
        {"wait idle 5 6", "wrong number of words for idle"},
        {"wait text w c t 3", ""},    {"wait text w c t 3 4", "wrong number of words for wait"},
        {"expect selected w c 1", ""}, {"expect selected w c", "wrong number of words for selected"},
        {"expect enabled w", "wrong number of words for enabled"},
        {"expect disabled w c x", "wrong number of words for disabled"},
        {"expect hidden", "wrong number of words for hidden"},
        {"wait visible w 1 2", "wrong number of words for visible"},
        {"expect focused w", ""},     {"expect centred w x", "wrong number of words for centred"},
        {"expect exited", ""},        {"expect exited 1 2", "wrong number of words for exited"},
        {"wait exited 1 2", ""},
        {"Click w c", "unknown command Click"},
        {"expect Visible w", "unknown condition Visible"},
    };
    for (const Case& c : cases) {
        kit::CScenarioRunner runner;
        std::string why;
        // Each script is a single line, so the number in every message is 1.
        const bool loaded = runner.LoadText(std::string(c.line) + "\n", &why);
        EXPECT_EQ(loaded, *c.error == '\0') << c.line;
        // A line that is accepted must leave the reason empty.
        EXPECT_EQ(why, *c.error ? std::string("scenario:1: ") + c.error : "") << c.line;
    }
}

// Failures found only while running, and what a command does once the program
// has ended.
class ScenarioChecks : public KitTest {
protected:
    // Works like the run above with three differences: failure must not be null, the transcript is
    // cleared here and not by the caller, and the window has a combo with one item and a button
    // whose effect is delayed.
    int Run(const std::string& script, std::string* failure) {
        CTextSkinWnd wnd(R"(<Window size="200,100"><VerticalLayout><Edit name="e"/>
            <Combo name="combo"><ListLabelElement text="a"/></Combo>
            <Button name="later"/><Button name="quit"/></VerticalLayout></Window>)");
        wnd.SetAutomationName("w");
        struct Handler : kit::INotifyUI {
            // Filled in below before the loop starts, so no click can find it null.
            CTextSkinWnd* wnd = nullptr;
            void Notify(kit::TNotifyUI& msg) override {
                if (msg.sType != "click") return;
                // The effect comes later, from the queue, as a posted message's would.
                if (msg.pSender->GetName() == "later")
                    kit::PostToUi([w = wnd] { w->PaintManager().FindControl("e")->SetText(u"later"); });
                if (msg.pSender->GetName() == "quit") kit::PostQuitMessage(4);
            }
        } handler;
        handler.wnd = &wnd;
        wnd.Create(nullptr, u"w", kit::WS_VISIBLE, 0);
        wnd.PaintManager().AddNotifier(&handler);
        kit::CScenarioRunner runner;
        std::string why;
        EXPECT_TRUE(runner.LoadText(script, &why)) << why;
        runner.Prelude();
        kit::SetLoopDriver(&runner);
        const int code = kit::CPaintManagerUI::MessageLoop();
        kit::SetLoopDriver(nullptr);
        const int result = runner.Finish(code);
        *failure = runner.Failure();
        // Cleared at the end of every run, so the cases of a table do not see each other's boxes.
        kit::automation::ClearTranscript();
        return result;
    }
};

TEST_F(ScenarioChecks, WordsThatDoNotFitFailTheRun) {
    // Loading counts words but does not look at numbers, so "sleep soon" loads and fails only when
    // its line is run. A missing window makes "expect enabled elsewhere e" merely untrue, while
    // asking for text in one after the program's end is an error of its own. Navigating, like
    // clicking, needs a running program.
    struct Case {
        const char* script;
        const char* failure;
    } cases[] = {
        {"select w combo first\n", "scenario:1: select takes an item number"},
        {"sleep soon\n", "scenario:1: sleep takes milliseconds"},
        {"sleep -5\n", "scenario:1: sleep takes milliseconds"},
        {"wait hidden w soon\n", "scenario:1: wait time must be seconds"},
        {"expect selected w combo first\n", "scenario:1: selected takes an item number"},
        {"expect selected w e 0\n", "scenario:1: e is neither a combo nor an option"},
        {"expect text w nothing x\n", "scenario:1: window w has no control nothing"},
        // A window that is not there (yet) is a condition that does not hold.
        {"expect enabled elsewhere e\n", "scenario:1: expected enabled elsewhere e"},
        {"click w quit\nexpect exited four\n", "scenario:2: exit code must be a number"},
        {"click w quit\nexpect text elsewhere e x\n", "scenario:2: no window elsewhere"},
        {"click w quit\nnavigate w e http://127.0.0.1/\n",
         "scenario:2: the program has exited (navigate w e http://127.0.0.1/)"},
    };
    for (const Case& c : cases) {
        std::string failure;
        // Result 3 holds also where the script clicked quit first: a failed line outweighs the
        // program's own code 4.
        EXPECT_EQ(Run(c.script, &failure), 3) << c.script;
        EXPECT_EQ(failure, c.failure);
    }
}

// An expect looks once and does not wait, so the first script passes only if the loop gets to run
// the queued SetText between the two lines. In the second the window object lives until Run
// returns, which is why "w" can still be found visible after the loop was told to quit. As no line
// fails, the program's code 4 is kept as the result.
TEST_F(ScenarioChecks, TheProgramReactsBetweenActionsAndLooksNeedNoProgram) {
    std::string failure;
    // The click's posted effect is there for the next line.
    EXPECT_EQ(Run("click w later\nexpect text w e later\n", &failure), 0) << failure;
    // After the program's end, looks, answers and sleeps still run and pass.
    EXPECT_EQ(Run("click w quit\nsleep 60000\nanswer OK\npick-cancel\nexpect-no-box\nexpect visible w\n"
                  "wait idle\nexpect exited 4\n",
                  &failure),
              4)
        << failure;
}

}  // namespace
