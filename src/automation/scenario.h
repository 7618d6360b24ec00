#pragma once
// Scenario files: one command a line, run inside the UI loop against the
// program as a seller would act. See the README for the language; its words
// are read by automation/scenario_lexer.h, its commands and conditions are the
// tables of scenario_language.cpp.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "automation/scenario_lexer.h"
#include "kit/window.h"

namespace kit {

struct ScenarioCommand {
    int line = 0;
    std::vector<std::string> words;
};

class CScenarioRunner : public ILoopDriver {
public:
    // Reads and checks the whole file; false with "scenario:LINE: ..." when it
    // cannot be used.
    bool Load(const std::string& path, std::string* why);
    bool LoadText(const std::string& text, std::string* why);

    // Runs the commands that need no program (queued answers and picks) before
    // the program starts, so boxes raised during start-up can be answered.
    void Prelude();
    // Called by the loop: runs commands until one must wait.
    int Step() override;
    // Called by a nested loop while an action of the script waits beside it
    // (a sign-in's request is out): runs the waits and sleeps that follow the
    // action, so they see the window meanwhile; anything else waits for the
    // action to return.
    int StepBeside() override;
    // The program has ended with this exit code: checks what is left of the
    // script and returns the run's exit code (3 when a command failed).
    int Finish(int programExitCode);

    bool Failed() const { return m_failed; }
    const std::string& Failure() const { return m_failure; }

private:
    using Words = std::vector<std::string>;
    enum class Outcome { Done, Wait, Failed };
    // The language as two tables (scenario_language.cpp): every command and every
    // condition with its name, the words it takes and what it does. Reading,
    // checking and running a file all go by them.
    struct Command;
    struct Condition;
    static const Command* FindCommand(const std::string& name);
    static const Condition* FindCondition(const std::string& name);
    static std::string CheckCondition(const Words& words, bool timed);

    Outcome Execute(const ScenarioCommand& command, bool programEnded);
    // A line while the program runs; a watching line (wait, sleep) marks itself.
    Outcome ExecuteLine(const ScenarioCommand& command, bool watches);
    // expect (waitForIt false) and wait.
    Outcome Check(const Words& words, bool waitForIt, bool programEnded, std::string& why);
    Outcome Sleep(const Words& words, bool programEnded, std::string& why);
    std::optional<bool> Evaluate(const Words& words, std::size_t first, bool programEnded, std::string* why);
    void Fail(const ScenarioCommand& command, const std::string& why);

    std::vector<ScenarioCommand> m_commands;
    std::size_t m_next = 0;
    bool m_failed = false;
    bool m_scriptEnded = false;
    std::string m_failure;
    std::optional<int> m_exitCode;
    // The wait or sleep in progress.
    bool m_waiting = false;
    // A wait or sleep is being run (StepBeside does not run it again inside).
    bool m_looking = false;
    std::chrono::steady_clock::time_point m_deadline;
};

}  // namespace kit
