// The scenario language: word splitting, the checks made when a file is read,
// and a run against a window, including what a failed command reports.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "automation/scenario.h"
#include "kit/dom.h"
#include "kit/system.h"
#include "support/kit_fixture.h"
#include "text/encoding.h"

using ldxtest::CTextSkinWnd;
using ldxtest::KitTest;

namespace {

// Runs a script inside the loop against the windows that are there; returns
// the run's exit code and, when asked, what failed.
int RunScript(const std::string& script, std::string* failure) {
    kit::CScenarioRunner runner;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and this function
    // returns an int. A script that does not load is therefore reported with its reason, and the
    // run still goes on to the loop below.
    std::string why;
    EXPECT_TRUE(runner.LoadText(script, &why)) << why;
    runner.Prelude();
    // The loop is handed a plain pointer to the local runner, so the driver is installed just
    // before the loop and taken out again straight after it. Left in place, it would point at a
    // destroyed object once this function returns, and the next test's loop would use it.
    kit::SetLoopDriver(&runner);
    const int code = kit::CPaintManagerUI::MessageLoop();
    kit::SetLoopDriver(nullptr);
    // Finish turns the loop's exit code into the run's. A failed command gives 3 whatever the loop
    // returned, while a program that quit with 4 under a passing script keeps its 4, as the tests
    // below check.
    const int result = runner.Finish(code);
    // Written after a passing run too, so a caller that reuses one string for several runs finds
    // it empty again after a success and never reads the message of an earlier failure.
    if (failure) *failure = runner.Failure();
    return result;
}

// A script that must fail the run (exit code 3) with this one line.
struct FailingScript {
    // The whole script with its newlines, and also the trace text that names the case when a check
    // fails.
    const char* script;
    // Compared in full, including the "scenario:N: " prefix, where N is the line that failed,
    // counted from 1 with blank lines included.
    const char* failure;
};

// N is deduced from the array, so a table can grow without a count to keep in step. The run is
// passed as a function because each fixture has its own Run with its own window and parameters;
// the callers wrap theirs in a lambda.
template <std::size_t N>
void ExpectEachFails(const std::function<int(const std::string&, std::string*)>& run,
                     const FailingScript (&cases)[N]) {
    for (const FailingScript& c : cases) {
        // Without the trace, a failure in the loop would point at the same two lines for every
        // case and leave open which script was meant.
        SCOPED_TRACE(c.script);
        std::string failure;
        EXPECT_EQ(run(c.script, &failure), 3);
        EXPECT_EQ(failure, c.failure);
        // The transcript is shared by the whole process and outlives the runner, so it is emptied
        // here to keep one case's events out of the next.
        kit::automation::ClearTranscript();
    }
}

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
        {R"(type w c "x\n")", {"type", "w", "c", "x\n"}},
        // Escapes stand for themselves only inside quotes.
        {R"(pick C:\dir\n.png)", {"pick", "C:\\dir\\n.png"}},
        {R"(type w c "\r\n\t\\\"")", {"type", "w", "c", "\r\n\t\\\""}},
        {R"(type w c "\u4e2D\u6587 \u0041\u00e9")", {"type", "w", "c", "中文 Aé"}},
        // A character beyond the first plane is written as its surrogate pair.
        {R"(type w c "<\uD83D\uDE00>")", {"type", "w", "c", "<\xF0\x9F\x98\x80>"}},
        {R"(type w c "\u007F\u0800\uFFFF")", {"type", "w", "c", "\x7F\xE0\xA0\x80\xEF\xBF\xBF"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words;
        std::string why;
        // ASSERT stops at the first line that does not split, since comparing its words would only
        // add noise. The reason is printed with the line.
        ASSERT_TRUE(kit::SplitScenarioLine(c.line, words, &why)) << c.line << ": " << why;
        EXPECT_EQ(words, c.words) << c.line;
    }
    std::vector<std::string> words;
    // An open quote is an error, not a word that runs to the end of the line. Passing null for the
    // reason is allowed, so callers that need just the verdict can leave it out.
    EXPECT_FALSE(kit::SplitScenarioLine("type w c \"open", words, nullptr));
    // A closing quote has to end the word. Text glued to it is refused, so "a"b becomes neither
    // one word ab nor two words.
    EXPECT_FALSE(kit::SplitScenarioLine("type w c \"a\"b", words, nullptr));
}

TEST(ScenarioWords, BadEscapesAreParseErrorsWithTheirLine) {
    struct Case {
        // Written into the line as the fourth word of a type command, with its quotes, as it would
        // stand in a file.
        const char* word;
        // The message without its prefix; the loop below puts "scenario:2: " in front.
        const char* error;
    } cases[] = {
        {R"("\x")", "bad escape \\x (\\\" \\\\ \\r \\n \\t \\uXXXX)"},
        {R"("\a")", "bad escape \\a (\\\" \\\\ \\r \\n \\t \\uXXXX)"},
        {R"("\u12")", "\\u takes four hex digits"},
        {R"("\u12G4")", "\\u takes four hex digits"},
        {R"("\u")", "\\u takes four hex digits"},
        {R"("\u0000")", "\\u0000 is not allowed"},
        {R"("\uD83D")", "\\uD83D is a high surrogate without a low one after it"},
        {R"("\uD83Dx")", "\\uD83D is a high surrogate without a low one after it"},
        {R"("\uD83D\u0041")", "\\uD83D is a high surrogate without a low one after it"},
        {R"("\uD83D\uD83D")", "\\uD83D is a high surrogate without a low one after it"},
        {R"("\uDE00")", "\\uDE00 is a low surrogate without a high one"},
        {R"("abc\)", "unterminated quoted word"},
    };
    // The surrogate rows cover a high half followed by the end of the word, by a plain letter, by
    // an escape that is no surrogate and by another high half, then a low half alone. The last row
    // ends in a backslash with nothing after it, which is reported as an unterminated word and not
    // as a bad escape.
    for (const Case& c : cases) {
        kit::CScenarioRunner runner;
        std::string why;
        EXPECT_FALSE(runner.LoadText(std::string("# first\ntype w c ") + c.word + "\n", &why)) << c.word;
        EXPECT_EQ(why, std::string("scenario:2: ") + c.error) << c.word;
    }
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
    // The accepted counterpart: a UTF-8 byte order mark in front of the first command is skipped
    // instead of becoming part of the word "wait". The lines also show a time with a fraction, an
    // exit code followed by a time, and exited without a code.
    kit::CScenarioRunner runner;
    std::string why;
    EXPECT_TRUE(runner.LoadText("\xEF\xBB\xBFwait visible login 2.5\nwait exited 0 3\nexpect exited\n", &why)) << why;
}

class ScenarioRun : public KitTest {
protected:
    // Runs a script inside the loop against a window named "w"; returns the
    // run's exit code.
    int Run(const std::string& script, std::string* failure = nullptr) {
        // The edit takes three characters, which lets a script see that typing goes through the
        // control's limit: typing abcdef leaves abc.
        CTextSkinWnd wnd(R"(<Window size="200,100"><VerticalLayout>
            <Edit name="e" maxchar="3"/><Button name="quit"/><Button name="box"/></VerticalLayout></Window>)");
        // The name that scripts use for the window. It is set apart from the title given to
        // Create, though both are "w" here.
        wnd.SetAutomationName("w");
        struct Quitter : kit::INotifyUI {
            void Notify(kit::TNotifyUI& msg) override {
                if (msg.sType != "click") return;
                // 4 differs from the 0 of a script that runs out and the 3 of a failed one, so a
                // test can tell which of the three ended the run.
                if (msg.pSender->GetName() == "quit") kit::PostQuitMessage(4);
                // MessageBox takes the text first and the caption second, while expect-box takes
                // the caption first. The matching line is therefore: expect-box 标题 文本.
                if (msg.pSender->GetName() == "box") kit::MessageBox(nullptr, u"文本", u"标题", kit::MB_YESNO);
            }
        } quitter;
        wnd.Create(nullptr, u"w", kit::WS_VISIBLE, 0);
        wnd.PaintManager().AddNotifier(&quitter);
        return RunScript(script, failure);
    }
};

TEST_F(ScenarioRun, AProgramEndingByItselfGivesItsExitCode) {
    // The answer stands before the click because the box opens while the click is being handled
    // and needs its answer by then. expect-box then checks that box off, so the closing
    // expect-no-box passes. The lines after the quit still run, and the result is the program's
    // own 4.
    EXPECT_EQ(Run("type w e abcdef\nexpect text w e abc\nanswer No\nclick w box\nexpect-box 标题 文本\n"
                  "click w quit\nwait exited 4\nexpect exited 4\nexpect-no-box\n"),
              4);
}

TEST_F(ScenarioRun, AScriptEndingFirstEndsTheProgramWithZero) {
    // Nothing here quits the program, so the run ends when the script runs out, and a pass is
    // reported as 0.
    EXPECT_EQ(Run("expect visible w\nsleep 20\n"), 0);
}

TEST_F(ScenarioRun, FailuresEndTheRunWithThree) {
    const FailingScript cases[] = {
        {"expect hidden w\n", "scenario:1: expected hidden w"},
        {"\nwait hidden w 0.05\n", "scenario:2: timed out waiting for hidden w 0.05"},
        {"click w nothing\n", "scenario:1: window w has no control nothing"},
        {"expect-box a b\n", "scenario:1: expected a box \"a\" / \"b\", but no unchecked box was shown"},
        {"click w box\nexpect-no-box\n", "scenario:2: unexpected box \"标题\" / \"文本\""},
        {"answer OK\nclick w box\n", "scenario:2: answer OK does not fit the box \"文本\" with buttons YesNo"},
        {"click w quit\nwait exited 5\n", "scenario:2: waited for exited 5, but the program has exited"},
        {"click w quit\nsleep 50\nclick w quit\n", "scenario:3: the program has exited (click w quit)"},
    };
    ExpectEachFails([this](const std::string& script, std::string* failure) { return Run(script, failure); },
                    cases);
}

// Every command's and condition's word counts, as the README gives them; names
// are matched exactly.
TEST(ScenarioFile, EveryCommandAndConditionTakesItsWords) {
    // These lines are loaded and not run, so window w need not exist. The numeric rows sit at the
    // edges: 0x3FF and 1023 are one below the lowest message, 0x0400 or 1024, and 0x10000 is one
    // above 0xFFFF. 2147483647 is the largest 32-bit integer, and 2147483648 is refused. "wait
    // attr w c n v 3 4" has seven words after wait and is blamed on wait itself, whereas six, as
    // in "wait text w c t 3 4", are blamed on the condition.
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
        {"pick a b", ""},             {"drop w c a", ""},    {"drop w c a b", ""},
        {"drop w c", "wrong number of words for drop"},
        {"drop w c/ a", "bad control name c/"},
        {"paste-image w a", ""},      {"paste-image w", "wrong number of words for paste-image"},
        {"paste-image w a b", "wrong number of words for paste-image"},
        {"paste-text w c t", ""},     {"paste-text w c", "wrong number of words for paste-text"},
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
        {"wait text w c t 3", ""},    {"wait text w c t 3 4", "wrong number of words for text"},
        {"wait attr w c n v 3 4", "wrong number of words for wait"},
        {"expect selected w c 1", ""}, {"expect selected w c", "wrong number of words for selected"},
        {"expect enabled w", "wrong number of words for enabled"},
        {"expect disabled w c x", "wrong number of words for disabled"},
        {"expect hidden", "wrong number of words for hidden"},
        {"wait visible w 1 2", "wrong number of words for visible"},
        {"expect focused w", ""},     {"expect centred w x", "wrong number of words for centred"},
        {"expect exited", ""},        {"expect exited 1 2", "wrong number of words for exited"},
        {"wait exited 1 2", ""},
        // Controls may be named through an ancestor where a name repeats.
        {"click w pic2/close", ""},   {"expect enabled w a/b/c", ""},
        {"click w pic2/", "bad control name pic2/"},
        {"type w /close t", "bad control name /close"},
        {"expect text w a//b t", "bad control name a//b"},
        {"dump w", ""},               {"dump", "wrong number of words for dump"},
        {"dump w x", "wrong number of words for dump"},
        {"post w 0x1402", ""},        {"post w 1024", ""},   {"post w 0XFFFF", ""},
        {"post w", "wrong number of words for post"},
        {"post w 1 2", "wrong number of words for post"},
        {"post w 0x3FF", "post takes a private message number (0x0400 to 0xFFFF)"},
        {"post w 1023", "post takes a private message number (0x0400 to 0xFFFF)"},
        {"post w 0x10000", "post takes a private message number (0x0400 to 0xFFFF)"},
        {"post w 0x", "post takes a private message number (0x0400 to 0xFFFF)"},
        {"post w 12ab", "post takes a private message number (0x0400 to 0xFFFF)"},
        {"post w -1025", "post takes a private message number (0x0400 to 0xFFFF)"},
        {"external w c f", ""},       {"external w c f str: num:-2147483648 num:2147483647 \"str:a b\"", ""},
        {"external w c", "wrong number of words for external"},
        {"external w c f 1", "external takes arguments str:TEXT or num:N (a 32-bit integer), not 1"},
        {"external w c f num:", "external takes arguments str:TEXT or num:N (a 32-bit integer), not num:"},
        {"external w c f num:1.5", "external takes arguments str:TEXT or num:N (a 32-bit integer), not num:1.5"},
        {"external w c f num:2147483648",
         "external takes arguments str:TEXT or num:N (a 32-bit integer), not num:2147483648"},
        {"navigate-new w c u", ""},   {"navigate-new w c", "wrong number of words for navigate-new"},
        {"navigate-new w c u x", "wrong number of words for navigate-new"},
        {"reveal w pic2/close", ""},  {"reveal w", "wrong number of words for reveal"},
        {"page-type w c id t", ""},   {"page-type w c id", "wrong number of words for page-type"},
        {"page-type w c id t x", "wrong number of words for page-type"},
        {"page-click w c id", ""},    {"page-click w c", "wrong number of words for page-click"},
        {"page-click w c id x", "wrong number of words for page-click"},
        {"screenshot w login-2_a.b", ""},
        {"screenshot w", "wrong number of words for screenshot"},
        {"screenshot w a b", "wrong number of words for screenshot"},
        {"screenshot w ../x", "screenshot takes a plain file name ([A-Za-z0-9._-], no leading dot)"},
        {"screenshot w a/b", "screenshot takes a plain file name ([A-Za-z0-9._-], no leading dot)"},
        {"screenshot w .hidden", "screenshot takes a plain file name ([A-Za-z0-9._-], no leading dot)"},
        {"screenshot w \"\"", "screenshot takes a plain file name ([A-Za-z0-9._-], no leading dot)"},
        {"screenshot w \"a b\"", "screenshot takes a plain file name ([A-Za-z0-9._-], no leading dot)"},
        {"expect attr w c tipcolor #FF000000", ""}, {"wait attr w c items \"a|b\" 3", ""},
        {"expect attr w c text", "wrong number of words for attr"},
        {"expect attr w c colour red", "unknown attribute colour"},
        {"attr w c text t", ""},      {"attr w c text", "wrong number of words for attr"},
        {"attr w c text t 5", "wrong number of words for attr"},
        {"attr w c colour red", "unknown attribute colour"},
        {"attr w /c text t", "bad control name /c"},
        {"expect page w c id", ""},   {"wait page w c id 5", ""},
        {"expect page w c", "wrong number of words for page"},
        {"Click w c", "unknown command Click"},
        {"expect Visible w", "unknown condition Visible"},
    };
    for (const Case& c : cases) {
        kit::CScenarioRunner runner;
        std::string why;
        const bool loaded = runner.LoadText(std::string(c.line) + "\n", &why);
        // Loading must succeed exactly when the expected error is empty; a row that is wrongly
        // accepted fails here just as one wrongly refused does.
        EXPECT_EQ(loaded, *c.error == '\0') << c.line;
        // On an accepted line the reason must stay empty, so this also catches a loader that
        // returns true and still writes a message.
        EXPECT_EQ(why, *c.error ? std::string("scenario:1: ") + c.error : "") << c.line;
    }
}

// Failures found only while running, and what a command does once the program
// has ended.
class ScenarioChecks : public KitTest {
protected:
    int Run(const std::string& script, std::string* failure) {
        CTextSkinWnd wnd(R"(<Window size="200,100"><VerticalLayout><Edit name="e"/>
            <Combo name="combo"><ListLabelElement text="a"/></Combo>
            <Button name="later"/><Button name="beside"/><Button name="quit"/></VerticalLayout></Window>)");
        wnd.SetAutomationName("w");
        struct Handler : kit::INotifyUI {
            // Borrowed from Run, where the window is a local that outlives the loop. It has to be
            // set before a click can arrive, since two of the branches below go through it.
            CTextSkinWnd* wnd = nullptr;
            void Notify(kit::TNotifyUI& msg) override {
                if (msg.sType != "click") return;
                // The effect comes later, from the queue, as a posted message's would.
                if (msg.pSender->GetName() == "later")
                    kit::PostToUi([w = wnd] { w->PaintManager().FindControl("e")->SetText(u"later"); });
                if (msg.pSender->GetName() == "quit") kit::PostQuitMessage(4);
                // Work beside the loop, as a sign-in's request: "out" until it is done.
                if (msg.pSender->GetName() == "beside") {
                    // While the handler waits, the edit's text is the marker that scripts watch:
                    // "out" means that the click is still being handled, "back" that it has
                    // finished.
                    kit::CControlUI* e = this->wnd->PaintManager().FindControl("e");
                    e->SetText(u"out");
                    // 400 ms is long enough for a script to time out inside it, as the 0.1 second
                    // wait below does, and well short of the 2 seconds that other waits allow.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
                    // Runs a nested loop inside the click handler until the time is up. It returns
                    // empty when the condition ended it, and the exit code when a quit did.
                    const std::optional<int> quit =
                        kit::RunLoopUntil([until] { return std::chrono::steady_clock::now() >= until; });
                    if (quit) {
                        // The nested loop has taken the quit, so it is posted again for the outer
                        // loop, which would otherwise keep running. The return then leaves the
                        // text at "out", because the work was cut short.
                        kit::PostQuitMessage(*quit);
                        return;
                    }
                    e->SetText(u"back");
                }
            }
        } handler;
        // Set before the handler is registered, so no click can find the pointer null.
        handler.wnd = &wnd;
        wnd.Create(nullptr, u"w", kit::WS_VISIBLE, 0);
        wnd.PaintManager().AddNotifier(&handler);
        const int result = RunScript(script, failure);
        // RunScript has already copied the failure text, so clearing the transcript here loses
        // nothing that the caller needs and lets a test call Run several times.
        kit::automation::ClearTranscript();
        return result;
    }
};

TEST_F(ScenarioChecks, WordsThatDoNotFitFailTheRun) {
    const FailingScript cases[] = {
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
    ExpectEachFails([this](const std::string& script, std::string* failure) { return Run(script, failure); },
                    cases);
}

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

// While an action waits beside the loop, the waits after it watch the window;
// any other line waits for the action; a wait that fails meanwhile ends the
// run, and the action with it.
TEST_F(ScenarioChecks, WaitsAfterAnActionWatchWhileItWaitsBesideTheLoop) {
    std::string failure;
    // The first wait sees "out" while the handler is still inside its nested loop. The sleep is
    // not a wait, so it is held until the action is over, and the second wait then finds "back".
    // Both waits allow 2 seconds against the action's 400 ms.
    EXPECT_EQ(Run("click w beside\nwait text w e out 2\nsleep 10\nwait text w e back 2\n", &failure), 0) << failure;
    // With no wait in between, the expect is held until the handler returns, so it sees "back" and
    // not "out".
    EXPECT_EQ(Run("click w beside\nexpect text w e back\n", &failure), 0) << failure;
    EXPECT_EQ(Run("click w beside\nwait text w e never 0.1\nexpect text w e back\n", &failure), 3);
    EXPECT_EQ(failure, "scenario:2: timed out waiting for text w e never 0.1");
}

// ------------------------------------------------ the model, messages, pages

// A page held in memory: its elements in document order, what was clicked and
// typed, and what the page was made to do.
struct FakePage : kit::IDomPrimitives {
    bool HasDocument() override { return loaded; }
    std::string DocumentUrl() override { return url; }
    bool PutCookie(const std::string&) override { return true; }
    // A node is simply an index into elements. The page is flat: the document lists all its
    // elements in order, and an element has no descendants.
    std::optional<std::vector<Node>> Descendants(Node node) override {
        if (node != kDocument) return std::vector<Node>{};
        std::vector<Node> all;
        for (std::size_t i = 0; i < elements.size(); ++i) all.push_back(static_cast<Node>(i));
        return all;
    }
    // The answer has one entry for each node asked about, in the same order, so the caller can
    // match them by position. A missing attribute is an empty optional, which differs from an
    // attribute that holds an empty string.
    std::vector<std::optional<std::string>> Attributes(const std::vector<Node>& nodes,
                                                       const std::string& name) override {
        std::vector<std::optional<std::string>> values;
        for (Node n : nodes) {
            std::optional<std::string> value;
            // The sign is tested before the cast, because a negative node would turn into a huge
            // index. Nodes outside the list get an empty value and not an exception.
            if (n >= 0 && static_cast<std::size_t>(n) < elements.size()) {
                const auto& attrs = elements[static_cast<std::size_t>(n)];
                if (auto it = attrs.find(name); it != attrs.end()) value = it->second;
            }
            values.push_back(value);
        }
        return values;
    }
    bool Click(Node node) override {
        // Records the element's id, so a clicked element must have one: at() throws for an element
        // that has just a name, such as the third one in the model window's page. The node has to
        // be one that Descendants gave out.
        clicks.push_back(elements[static_cast<std::size_t>(node)].at("id"));
        return true;
    }
    bool PutValue(Node node, const std::string& value) override {
        // Adds the value attribute if the element has none yet, so typing an empty text still
        // leaves a trace that a test can look up.
        elements[static_cast<std::size_t>(node)]["value"] = value;
        return true;
    }

    // False stands for a browser without a document. The engine below checks it before it hands
    // out a window, takes an external call or opens a new window.
    bool loaded = true;
    std::string url = "http://127.0.0.1/login.html";
    // One map of attribute names to values for each element; the position in the vector is the
    // element's node.
    std::vector<std::map<std::string, std::string>> elements;
    std::vector<std::string> clicks;
    // What the page was made to do: external calls ("name(arg,...)") and windows asked for.
    std::vector<std::string> calls;
    // What the page's external call reports back. The call is recorded whatever this holds, so a
    // test can see that a refused call was still made.
    kit::HRESULT externalResult = kit::S_OK;
};

class CFakeEngine : public kit::IBrowserEngine {
public:
    explicit CFakeEngine(std::shared_ptr<FakePage> page) : m_page(std::move(page)) {}
    void Navigate(const std::string& url) override { m_page->url = url; }
    void SetSilent(bool) override {}
    // No window without a document, which is how code that works on the page learns that there is
    // nothing to work on.
    std::shared_ptr<kit::IHTMLWindow> GetHtmlWindow() override {
        return m_page->loaded ? kit::CreateHtmlWindow(m_page) : nullptr;
    }
    std::string GetLocationUrl() override { return m_page->url; }
    // Writes the call down with the type of each argument, so a number passed as text would show.
    // Arguments abc and -7 to SetToken become "SetToken(BStr abc,I4 -7)". Without a page nothing
    // is recorded and the result is E_NOTIMPL, the same code that a test sets for a page that
    // finds no external.
    kit::HRESULT PageCallsExternal(const std::u16string& name, const std::vector<kit::Variant>& args) override {
        if (!m_page->loaded) return kit::E_NOTIMPL;
        std::string call = ToUtf8(name) + "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            call += i ? "," : "";
            call += args[i].vt == kit::VarType::I4     ? "I4 " + std::to_string(args[i].lVal)
                    : args[i].vt == kit::VarType::BStr ? "BStr " + ToUtf8(args[i].bstrVal)
                                                       : std::string("other");
        }
        m_page->calls.push_back(call + ")");
        return m_page->externalResult;
    }
    bool PageOpensWindow(const std::string& url) override {
        if (!m_page->loaded) return false;
        m_page->calls.push_back("open " + url);
        return true;
    }

private:
    // Shared with the window that made the control, so a test can change the page and read what
    // was done to it without going through the engine.
    std::shared_ptr<FakePage> m_page;
};

// A browser control whose engine is the fake above.
class CFakeBrowserUI : public kit::CWebBrowserUI {
public:
    // Puts the fake in the base class's engine slot at construction, so the control's own code
    // runs unchanged on top of it.
    explicit CFakeBrowserUI(std::shared_ptr<FakePage> page) { m_engine = std::make_unique<CFakeEngine>(page); }
};

class CModelWnd : public CTextSkinWnd {
public:
    using CTextSkinWnd::CTextSkinWnd;
    // Answers for the one tag that the skin below adds and returns null for other class names; the
    // remaining controls of that skin are ordinary kit ones.
    kit::CControlUI* CreateControl(const std::string& className) override {
        return className == "FakeBrowser" ? new CFakeBrowserUI(page) : nullptr;
    }
    // Made together with the window and handed to the browser control as shared ownership, so
    // Run's setup and the checks after a run see the very page that the control uses.
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();

    // Keeps one line per drop, the control's name and then the paths: two files dropped on close
    // give "close: /a.png /b c.jpg". A drop with several files is thus one entry and not several.
    void OnFilesDropped(kit::CControlUI* control, const std::vector<std::u16string>& paths) override {
        std::string line = control->GetName() + ":";
        for (const std::u16string& path : paths) line += " " + ToUtf8(path);
        drops.push_back(line);
    }
    void OnImagePasted(const std::string& png) override { pastes.push_back(png); }
    std::vector<std::string> drops;
    std::vector<std::string> pastes;
};

// One control of every kind; two buttons share the name "close".
constexpr const char* kModelSkin = R"(<Window size="300,200"><VerticalLayout name="root">
    <Edit name="e" text="ab" tipvalue="提示" tipvaluecolor="#ffcdcdcd" maxchar="8"/>
    <Edit name="pw" password="true" text="秘密&#x1F600;x"/>
    <RichEdit name="r" readonly="true" maxchar="5" text="a&quot;\b"/>
    <Button name="b" text="Go" enabled="false"/>
    <Option name="o" group="g" selected="true" text="O"/>
    <Combo name="c"><ListLabelElement text="一"/><ListLabelElement text="a|b" selected="true"/></Combo>
    <Label name="l" text="tab&#9;end"/>
    <Control name="p" bkimage="pic.png" tag="3" visible="false"/>
    <HorizontalLayout name="pic1"><Button name="close" text="1"/></HorizontalLayout>
    <HorizontalLayout name="pic2"><VerticalLayout><Button name="close" text="2"/></VerticalLayout></HorizontalLayout>
    <FakeBrowser name="ie"/>
    <Label text="unnamed"/>
</VerticalLayout></Window>)";

class ScenarioModel : public KitTest {
protected:
    void TearDown() override {
        // The window goes first, while the kit that the base fixture takes down is still up. Left
        // to the fixture's destructor, it would be destroyed after the base TearDown.
        wnd.reset();
        KitTest::TearDown();
    }
    // Runs the script against the window above, named "w"; the run's exit code.
    // setup may change the fake page before the run.
    int Run(const std::string& script, std::string* failure = nullptr,
            const std::function<void(FakePage&)>& setup = nullptr) {
        // Each run gets a fresh window and page, so text typed, clicks and calls do not leak from
        // one run to the next. The window is a member, not a local, so a test can look at it after
        // the run; the next Run replaces it.
        wnd = std::make_unique<CModelWnd>(kModelSkin);
        // Nodes 0, 1 and 2. The third has a name and no id, so finding p proves that elements are
        // looked up by name as well.
        wnd->page->elements = {{{"id", "u"}}, {{"id", "login_button"}}, {{"name", "p"}}};
        // Runs before the window is created and before the loop starts, so the script meets the
        // page already changed.
        if (setup) setup(*wnd->page);
        wnd->SetAutomationName("w");
        wnd->Create(nullptr, u"w", kit::WS_VISIBLE, 0);
        return RunScript(script, failure);
    }
    // Picks the dump events out of the transcript by the start of their line. Run does not clear
    // the transcript in this fixture, so a test that runs several scripts gets the dumps of them
    // all unless it clears in between.
    std::vector<std::string> Dumps() {
        std::vector<std::string> dumps;
        for (const std::string& line : kit::automation::Transcript())
            if (line.rfind("{\"event\":\"dump\"", 0) == 0) dumps.push_back(line);
        return dumps;
    }
    std::unique_ptr<CModelWnd> wnd;
};

TEST_F(ScenarioModel, DumpWritesEveryNamedControlInTreeOrderAsOneEvent) {
    std::string failure;
    ASSERT_EQ(Run("dump w\n", &failure), 0) << failure;
    const std::vector<std::string> dumps = Dumps();
    // ASSERT, because the next check reads the first entry and must not do so on an empty list.
    ASSERT_EQ(dumps.size(), 1u);
    // The password 秘密😀x shows as four stars: it has four characters, though the third takes two
    // UTF-16 units, so characters are counted and not units. The hidden control p is listed with
    // visible false, the label without a name is left out, and both close buttons appear under the
    // same name. Colours come out as upper-case #AARRGGBB even where the skin has lower case.
    EXPECT_EQ(dumps[0],
              R"({"event":"dump","window":"w","visible":true,"controls":[)"
              R"({"name":"root","kind":"layout","text":"","visible":true,"enabled":true},)"
              R"({"name":"e","kind":"edit","text":"ab","visible":true,"enabled":true,"tiptext":"提示",)"
              R"("tipcolor":"#FFCDCDCD","maxchar":8,"readonly":false},)"
              R"({"name":"pw","kind":"edit","text":"****","visible":true,"enabled":true,"tiptext":"",)"
              R"("tipcolor":"#FFBAC0C5","maxchar":255,"readonly":false},)"
              R"({"name":"r","kind":"richedit","text":"a\"\\b","visible":true,"enabled":true,"tiptext":"",)"
              R"("tipcolor":"#FFBAC0C5","maxchar":5,"readonly":true},)"
              R"({"name":"b","kind":"button","text":"Go","visible":true,"enabled":false},)"
              R"({"name":"o","kind":"option","text":"O","visible":true,"enabled":true,"selected":true,"group":"g"},)"
              R"({"name":"c","kind":"combo","text":"a|b","visible":true,"enabled":true,"items":["一","a|b"],"index":1},)"
              R"({"name":"l","kind":"label","text":"tab\tend","visible":true,"enabled":true},)"
              R"({"name":"p","kind":"control","text":"","visible":false,"enabled":true,"bkimage":"pic.png","tag":3},)"
              R"({"name":"pic1","kind":"layout","text":"","visible":true,"enabled":true},)"
              R"({"name":"close","kind":"button","text":"1","visible":true,"enabled":true},)"
              R"({"name":"pic2","kind":"layout","text":"","visible":true,"enabled":true},)"
              R"({"name":"close","kind":"button","text":"2","visible":true,"enabled":true},)"
              R"({"name":"ie","kind":"browser","text":"","visible":true,"enabled":true,)"
              R"("url":"http://127.0.0.1/login.html"}]})");
}

TEST_F(ScenarioModel, DumpFollowsTheModelAndAWindowThatIsNotThereFails) {
    std::string failure;
    // The script's quoted word x\ty becomes a real tab in the edit, and the dump writes it as \t
    // again, so the text goes through both directions of escaping.
    ASSERT_EQ(Run("type w e \"x\\ty\"\nclick w pic2/close\ndump w\n", &failure), 0) << failure;
    ASSERT_EQ(Dumps().size(), 1u);
    EXPECT_NE(Dumps()[0].find(R"({"name":"e","kind":"edit","text":"x\ty",)"), std::string::npos) << Dumps()[0];
    // The click is recorded under the control's own name, without the path that was used to find
    // it. The window is the one from the run above, as the next Run replaces it.
    EXPECT_EQ(wnd->clicks, std::vector<std::string>{"close"});
    EXPECT_EQ(Run("dump nowhere\n", &failure), 3);
    EXPECT_EQ(failure, "scenario:1: no window nowhere");
}

// attr compares the text form of what dump writes.
TEST_F(ScenarioModel, AttrComparesWhatDumpWrites) {
    // The comparison is by text and not by value: 8 does not match 08, true does not match 1, and
    // a colour in lower case does not match. Items are joined with a bar, so the two items 一 and
    // a|b read 一|a|b. A bare close takes the first one in the tree, the button in pic1, and a path
    // may skip levels, as pic2/close skips the layout between them.
    struct Case {
        const char* condition;
        bool holds;
    } cases[] = {
        {"attr w e text ab", true},           {"attr w e text abc", false},
        {"attr w e kind edit", true},         {"attr w e maxchar 8", true},
        {"attr w e maxchar 08", false},       {"attr w e readonly false", true},
        {"attr w e tipcolor #FFCDCDCD", true}, {"attr w e tipcolor #ffcdcdcd", false},
        {"attr w e tiptext 提示", true},      {"attr w pw text ****", true},
        {"attr w r readonly true", true},     {"attr w r readonly 1", false},
        {"attr w b enabled false", true},     {"attr w o selected true", true},
        {"attr w o group g", true},           {"attr w c items 一|a|b", true},
        {"attr w c index 1", true},           {"attr w c text a|b", true},
        {"attr w p visible false", true},     {"attr w p tag 3", true},
        {"attr w p bkimage pic.png", true},   {"attr w pic1/close text 1", true},
        {"attr w pic2/close text 2", true},   {"attr w root/pic2/close text 2", true},
        {"attr w close text 1", true},        {"attr w ie url http://127.0.0.1/login.html", true},
        {"attr w ie name ie", true},          {"attr w l text \"tab\\tend\"", true},
    };
    for (const Case& c : cases) {
        std::string failure;
        // The condition is put behind expect and must hold or fail the run. On failure the message
        // repeats the condition as the script gave it.
        EXPECT_EQ(Run(std::string("expect ") + c.condition + "\n", &failure), c.holds ? 0 : 3) << c.condition;
        EXPECT_EQ(failure, c.holds ? std::string() : std::string("scenario:1: expected ") + c.condition);
        kit::automation::ClearTranscript();
        // A bare attr line checks the same.
        EXPECT_EQ(Run(std::string(c.condition) + "\n", &failure), c.holds ? 0 : 3) << c.condition;
        EXPECT_EQ(failure, c.holds ? std::string() : std::string("scenario:1: expected ") + c.condition);
        kit::automation::ClearTranscript();
    }
}

TEST_F(ScenarioModel, NamesAndAttributesThatDoNotFitFailTheRun) {
    // A path names ancestors from the outside in. close/pic1 has them the wrong way round, and
    // pic1/pic2/close fails because the two layouts stand side by side and neither holds the
    // other.
    const FailingScript cases[] = {
        {"expect attr w b maxchar 1\n", "scenario:1: b is a button and has no attribute maxchar"},
        {"expect attr w e items x\n", "scenario:1: e is a edit and has no attribute items"},
        {"click w pic3/close\n", "scenario:1: window w has no control pic3/close"},
        {"click w close/pic1\n", "scenario:1: window w has no control close/pic1"},
        {"click w pic1/pic2/close\n", "scenario:1: window w has no control pic1/pic2/close"},
        {"expect page w e login_button\n", "scenario:1: e is not a web browser"},
        {"post nowhere 0x400\n", "scenario:1: no window nowhere"},
        {"screenshot nowhere x\n", "scenario:1: no window nowhere"},
    };
    ExpectEachFails([this](const std::string& script, std::string* failure) { return Run(script, failure); },
                    cases);
}

TEST_F(ScenarioModel, PostedMessagesReachTheWindowsHandlerWithZeroParameters) {
    std::string failure;
    // One number is hexadecimal and one decimal; 1030 is 0x406, just inside the private range. The
    // wait for idle gives the posted messages time to be handled before the script ends.
    ASSERT_EQ(Run("post w 0x1404\npost w 1030\nwait idle\n", &failure), 0) << failure;
    std::vector<kit::UINT> mine;
    // The window also records the ordinary messages it receives while it is shown. Keeping those
    // from WM_USER, 0x0400, upwards leaves what the script posted, in the order of posting.
    for (kit::UINT m : wnd->messages)
        if (m >= kit::WM_USER) mine.push_back(m);
    EXPECT_EQ(mine, (std::vector<kit::UINT>{0x1404, 1030}));
}

TEST_F(ScenarioModel, ThePageCallsExternalAndOpensWindows) {
    std::string failure;
    ASSERT_EQ(Run("external w ie SetToken str:abc \"str:两 个\" num:-7 str:\nexternal w ie Close\n"
                  "navigate-new w ie http://127.0.0.1/new.html\n",
                  &failure),
              0)
        << failure;
    // "str:" with nothing after it must arrive as an empty string argument and not be dropped,
    // hence the closing "BStr )". The call without arguments is recorded as Close(), and the new
    // window's address stands in the same list, which proves the order of the three.
    EXPECT_EQ(wnd->page->calls, (std::vector<std::string>{"SetToken(BStr abc,BStr 两 个,I4 -7,BStr )", "Close()",
                                                          "open http://127.0.0.1/new.html"}));

    const FailingScript cases[] = {
        {"external w e f\n", "scenario:1: e is not a web browser"},
        {"navigate-new w b http://x/\n", "scenario:1: b is not a web browser"},
    };
    ExpectEachFails([this](const std::string& script, std::string* failure) { return Run(script, failure); },
                    cases);
}

// The page's own call may fail (its handler refuses): the run goes on. Only a
// browser without a page to act from fails it.
TEST_F(ScenarioModel, OnlyAMissingPageFailsExternalAndNavigateNew) {
    std::string failure;
    // E_FAIL is what the page gets back from its own call. The call did take place and is in the
    // list, so the command counts as done.
    EXPECT_EQ(Run("external w ie f num:1\n", &failure, [](FakePage& p) { p.externalResult = kit::E_FAIL; }), 0)
        << failure;
    EXPECT_EQ(wnd->page->calls, std::vector<std::string>{"f(I4 1)"});
    // Takes the document away before the run, so the fake engine refuses both commands.
    const auto unloaded = [](FakePage& p) { p.loaded = false; };
    EXPECT_EQ(Run("external w ie f\n", &failure, unloaded), 3);
    EXPECT_EQ(failure, "scenario:1: the page in ie cannot call window.external.f");
    EXPECT_EQ(Run("navigate-new w ie http://x/\n", &failure, unloaded), 3);
    EXPECT_EQ(failure, "scenario:1: the page in ie could not ask for a new window");
    // Looks at the page of the last run, which was made new for it; the earlier call f(I4 1)
    // belonged to another page and cannot show up here.
    EXPECT_TRUE(wnd->page->calls.empty());
}

// A page the program does not trust finds no window.external: the refusal is
// what the command expects, and a call that gets through fails it.
TEST_F(ScenarioModel, ExternalRefusedExpectsThePageToFindNoExternal) {
    std::string failure;
    // E_NOTIMPL is the one result that the command accepts as a refusal.
    const auto noExternal = [](FakePage& p) { p.externalResult = kit::E_NOTIMPL; };
    EXPECT_EQ(Run("external-refused w ie f str:x\n", &failure, noExternal), 0) << failure;
    // Without a setup the fake answers S_OK, so the call gets through, which is the failure that
    // this command exists to report.
    EXPECT_EQ(Run("external-refused w ie f\n", &failure), 3);
    EXPECT_EQ(failure, "scenario:1: the page in ie reached window.external.f");
    // The fake answers E_NOTIMPL here as well, because nothing is loaded. The command must not
    // take that for a refusal, so a missing document fails it with its own message.
    EXPECT_EQ(Run("external-refused w ie f\n", &failure, [](FakePage& p) { p.loaded = false; }), 3);
    EXPECT_EQ(failure, "scenario:1: ie shows no document");
}

TEST_F(ScenarioModel, PageElementsAreTypedIntoClickedAndWaitedFor) {
    std::string failure;
    // The first element is found by its id and the third, p, by its name. Typing an empty word is
    // a valid command and sets the value to empty.
    ASSERT_EQ(Run("expect page w ie login_button\nexpect page w ie p\npage-type w ie u \"seller 一\"\n"
                  "page-click w ie login_button\npage-type w ie p \"\"\n",
                  &failure),
              0)
        << failure;
    EXPECT_EQ(wnd->page->elements[0].at("value"), "seller 一");
    // at() throws if the attribute was never set, so this tells an empty text that was typed from
    // a command that did nothing.
    EXPECT_EQ(wnd->page->elements[2].at("value"), "");
    // One entry, so typing into an element does not count as clicking it.
    EXPECT_EQ(wnd->page->clicks, std::vector<std::string>{"login_button"});

    const FailingScript cases[] = {
        {"expect page w ie missing\n", "scenario:1: expected page w ie missing"},
        {"wait page w ie missing 0.05\n", "scenario:1: timed out waiting for page w ie missing 0.05"},
        {"page-click w ie missing\n", "scenario:1: the page in ie has no element missing"},
        {"page-type w ie missing x\n", "scenario:1: the page in ie has no element missing"},
        {"page-type w e u x\n", "scenario:1: e is not a web browser"},
    };
    ExpectEachFails([this](const std::string& script, std::string* failure) { return Run(script, failure); },
                    cases);
    // A browser without a document: the condition does not hold, actions fail.
    const auto unloaded = [](FakePage& p) { p.loaded = false; };
    // The condition fails with the ordinary "expected" message, as a page may still be on its way,
    // while the two actions name the missing document.
    const FailingScript unloadedCases[] = {
        {"expect page w ie u\n", "scenario:1: expected page w ie u"},
        {"page-click w ie u\n", "scenario:1: ie shows no document"},
        {"page-type w ie u x\n", "scenario:1: ie shows no document"},
    };
    ExpectEachFails([&](const std::string& script, std::string* failure) { return Run(script, failure, unloaded); },
                    unloadedCases);
}

// A page that has not loaded yet is waited for.
TEST_F(ScenarioModel, WaitingForAPageElementSeesThePageArrive) {
    std::string failure;
    ASSERT_EQ(Run("wait page w ie login_button 5\nexpect attr w ie url http://127.0.0.1/later.html\n", &failure,
                  [](FakePage& p) {
                      p.loaded = false;
                      // Posted before the loop starts and run from its queue, so the script's
                      // first look finds no page and the wait has to look again. The reference
                      // stays good because the page belongs to the window, which is kept until the
                      // next Run or TearDown.
                      kit::PostToUi([&p] {
                          p.url = "http://127.0.0.1/later.html";
                          p.loaded = true;
                      });
                  }),
              0)
        << failure;
}

// Headless draws nothing: a picture asked for is no error and leaves no file.
TEST_F(ScenarioModel, ScreenshotsOnTheHeadlessBackendDoNothing) {
    // The process id in the name keeps test processes that run side by side out of each other's
    // directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ldx-shots-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, so a stale first.png cannot
    // fail the check at the end.
    std::filesystem::remove_all(dir);
    ::setenv("LDX_SCREENSHOT_DIR", dir.c_str(), 1);
    std::string failure;
    // The first run has the directory variable set and the second has not. Both must pass, so the
    // command succeeds on this backend with or without a place to write to.
    EXPECT_EQ(Run("screenshot w first\n", &failure), 0) << failure;
    ::unsetenv("LDX_SCREENSHOT_DIR");
    EXPECT_EQ(Run("screenshot w second\n", &failure), 0) << failure;
    EXPECT_FALSE(std::filesystem::exists(dir / "first.png"));
    std::filesystem::remove_all(dir);
}

}  // namespace

// What a file manager drops and what the clipboard pastes reach the window's
// handlers; text pastes into the edit after what it holds and reaches no handler.
TEST_F(ScenarioModel, DropsAndPastesReachTheWindow) {
    // Real files from the source tree: paste-image reads its picture from disk, so a made-up path
    // would not do here as it does for the drops.
    const std::string png = std::string(LDX_SOURCE_DIR) + "/tests/scenarios/data/pictures/shot1.png";
    const std::string jpeg = std::string(LDX_SOURCE_DIR) + "/tests/scenarios/data/pictures/shot2.jpg";
    std::string failure;
    // The second drop goes to the hidden p. The line passes, yet the window hears nothing of it,
    // which is why one drop is expected below and not two.
    ASSERT_EQ(Run("drop w pic2/close /a.png \"/b c.jpg\"\npaste-text w e 粘贴\npaste-image w " + png + "\n" +
                      "drop w p /hidden.png\n",
                  &failure),
              0)
        << failure;
    EXPECT_EQ(wnd->drops, std::vector<std::string>{"close: /a.png /b c.jpg"});  // p is hidden: nothing dropped on it
    // The edit started with ab and may hold eight characters, so the two pasted ones fit and land
    // at the end.
    EXPECT_EQ(wnd->PaintManager().FindControl("e")->GetText(), u"ab粘贴");
    ASSERT_EQ(wnd->pastes.size(), 1u);
    // The first four bytes of the PNG signature, 0x89 and then PNG. The hex escape ends before the
    // P, since P is no hex digit.
    EXPECT_EQ(wnd->pastes[0].compare(0, 4, "\x89PNG"), 0);
    // The length must match the file byte for byte, so the handler gets the encoded picture itself
    // and not a decoded or rewritten one.
    EXPECT_EQ(wnd->pastes[0].size(), std::filesystem::file_size(png));

    EXPECT_EQ(Run("paste-text w l x\n", &failure), 3);
    EXPECT_EQ(failure, "scenario:1: l is not an edit");
    EXPECT_EQ(Run("paste-image w " + jpeg + "\n", &failure), 3);
    // Matches just the reason within the message, so the test does not depend on how the rest is
    // worded.
    EXPECT_NE(failure.find("is not a PNG picture"), std::string::npos) << failure;
    EXPECT_EQ(Run("drop w nothing /a.png\n", &failure), 3);
    EXPECT_EQ(failure, "scenario:1: window w has no control nothing");
}
