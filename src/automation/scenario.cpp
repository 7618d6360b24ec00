#include "automation/scenario.h"

#include <algorithm>
#include <cstdio>

#include "automation/recorder.h"
#include "automation/run_loop.h"
#include "automation/scenario_language.h"
#include "automation/scenario_lexer.h"
#include "automation/seller.h"
#include "kit/system.h"
#include "text/whole_file.h"

namespace kit {

using scenario::Join;
using scenario::ParseInt;
using scenario::ParseSeconds;

bool CScenarioRunner::Load(const std::string& path, std::string* why) {
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        if (why) *why = "scenario: cannot read " + path;
        return false;
    }
    return LoadText(*text, why);
}

bool CScenarioRunner::LoadText(const std::string& text, std::string* why) {
    m_commands.clear();
    std::string line;
    int number = 0;
    // Lines end at "\n"; a last line without one counts, an empty end does not.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        line.assign(text, at, end - at);
        at = end + 1;
        ++number;
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        ScenarioCommand command;
        command.line = number;
        std::string reason;
        if (!SplitScenarioLine(line, command.words, &reason)) {
            if (why) *why = "scenario:" + std::to_string(number) + ": " + reason;
            return false;
        }
        const std::string& name = command.words[0];
        const Command* kind = FindCommand(name);
        const std::size_t args = command.words.size() - 1;
        if (!kind)
            reason = "unknown command " + name;
        else if (args < kind->minWords || args > kind->maxWords)
            reason = "wrong number of words for " + name;
        else if (kind->check)
            reason = kind->check(command.words);
        if (!reason.empty()) {
            if (why) *why = "scenario:" + std::to_string(number) + ": " + reason;
            return false;
        }
        m_commands.push_back(std::move(command));
    }
    m_next = 0;
    return true;
}

void CScenarioRunner::Prelude() {
    while (m_next < m_commands.size() && FindCommand(m_commands[m_next].words[0])->when == Command::When::Prelude) {
        Execute(m_commands[m_next], false);
        ++m_next;
    }
}

void CScenarioRunner::Fail(const ScenarioCommand& command, const std::string& why) {
    if (m_failed) return;
    m_failed = true;
    m_failure = "scenario:" + std::to_string(command.line) + ": " + why;
    std::fprintf(stderr, "%s\n", m_failure.c_str());
}

std::optional<bool> CScenarioRunner::Evaluate(const Words& w, std::size_t i, bool ended, std::string* why) {
    const Condition* condition = FindCondition(w[i]);
    if (!condition) {
        *why = "unknown condition " + w[i];
        return std::nullopt;
    }
    CControlUI* control = nullptr;
    if (condition->onControl) {
        if (!automation::FindWindow(w[i + 1])) {
            // The window may still come while the program runs.
            *why = "no window " + w[i + 1];
            return ended ? std::optional<bool>(std::nullopt) : std::optional<bool>(false);
        }
        control = automation::FindControl(w[i + 1], w[i + 2]);
        if (!control) {
            *why = "window " + w[i + 1] + " has no control " + w[i + 2];
            return std::nullopt;
        }
    }
    return condition->holds(*this, w, i, control, ended, *why);
}

CScenarioRunner::Outcome CScenarioRunner::Execute(const ScenarioCommand& command, bool ended) {
    const Command* kind = FindCommand(command.words[0]);
    if (!kind) {  // reading the file refuses these
        Fail(command, "unknown command " + command.words[0]);
        return Outcome::Failed;
    }
    if (kind->when == Command::When::Program && ended) {
        Fail(command, "the program has exited (" + Join(command.words) + ")");
        return Outcome::Failed;
    }
    std::string why;
    const Outcome outcome = kind->run(*this, command.words, ended, why);
    if (outcome == Outcome::Failed) Fail(command, why);
    return outcome;
}

CScenarioRunner::Outcome CScenarioRunner::Sleep(const Words& w, bool ended, std::string& why) {
    long ms;
    if (!ParseInt(w[1], ms) || ms < 0) {
        why = "sleep takes milliseconds";
        return Outcome::Failed;
    }
    if (ended) return Outcome::Done;
    if (!m_waiting) {
        m_waiting = true;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }
    if (std::chrono::steady_clock::now() < m_deadline) return Outcome::Wait;
    m_waiting = false;
    return Outcome::Done;
}

CScenarioRunner::Outcome CScenarioRunner::Check(const Words& w, bool waitForIt, bool ended, std::string& why) {
    const std::size_t condWords = 2 + FindCondition(w[1])->maxWords;
    const bool timed = waitForIt && w.size() > condWords;
    const Words cond(w.begin(), timed ? w.begin() + static_cast<std::ptrdiff_t>(condWords) : w.end());
    std::optional<bool> holds = Evaluate(cond, 1, ended, &why);
    if (!holds) return Outcome::Failed;
    if (!waitForIt) {
        if (!*holds) why = "expected " + Join({w.begin() + 1, w.end()});
        return *holds ? Outcome::Done : Outcome::Failed;
    }
    if (*holds) {
        m_waiting = false;
        return Outcome::Done;
    }
    if (ended) {
        why = "waited for " + Join({w.begin() + 1, w.end()}) + ", but the program has exited";
        return Outcome::Failed;
    }
    if (!m_waiting) {
        double seconds = 10;
        if (timed && !ParseSeconds(w.back(), seconds)) {
            why = "wait time must be seconds";
            return Outcome::Failed;
        }
        m_waiting = true;
        m_deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    if (std::chrono::steady_clock::now() >= m_deadline) {
        m_waiting = false;
        why = "timed out waiting for " + Join({w.begin() + 1, w.end()});
        return Outcome::Failed;
    }
    return Outcome::Wait;
}

namespace {

// The lines a nested loop may run: they only look at the program and wait.
bool Watches(const std::vector<std::string>& words) { return words[0] == "wait" || words[0] == "sleep"; }

// While the start-up checks run, only a line about the start-up window acts.
bool HeldByTheStart(const ScenarioCommand& command) {
    return automation::Starting() &&
           std::find(command.words.begin(), command.words.end(), "startup") == command.words.end();
}

class CFlagGuard {
public:
    explicit CFlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CFlagGuard() { m_flag = false; }
    CFlagGuard(const CFlagGuard&) = delete;
    CFlagGuard& operator=(const CFlagGuard&) = delete;

private:
    bool& m_flag;
};

}  // namespace

int CScenarioRunner::Step() {
    while (!m_failed && m_next < m_commands.size()) {
        const ScenarioCommand& command = m_commands[m_next];
        // The start-up checks still run: only a line about the start-up
        // window acts now; the others wait for the start's end, as if the
        // checks had run before the loop.
        if (HeldByTheStart(command)) return 5;
        const bool watches = Watches(command.words);
        // Past any other line before it runs: an action that waits beside the
        // loop lets the waits after it run meanwhile (StepBeside).
        if (!watches) ++m_next;
        Outcome outcome = ExecuteLine(command, watches);
        if (auto error = automation::TakeError()) Fail(command, *error);
        if (m_failed || outcome == Outcome::Failed) break;
        if (outcome == Outcome::Wait) return 5;
        if (watches) ++m_next;
        // Let the program react to what the seller did before the next line.
        if (FindCommand(command.words[0])->letsProgramReact) return 0;
    }
    if (m_failed || m_next >= m_commands.size()) {
        if (!m_scriptEnded) {
            // The script is done (or failed) while the program runs: end it as
            // a quit message would.
            m_scriptEnded = true;
            PostQuitMessage(0);
        }
        return -1;
    }
    return 0;
}

CScenarioRunner::Outcome CScenarioRunner::ExecuteLine(const ScenarioCommand& command, bool watches) {
    if (!watches) return Execute(command, false);
    CFlagGuard looking(m_looking);
    return Execute(command, false);
}

int CScenarioRunner::StepBeside() {
    // A look that itself lets the loop run is not looked at again from inside.
    if (m_looking) return -1;
    while (!m_failed && m_next < m_commands.size() && Watches(m_commands[m_next].words)) {
        const ScenarioCommand& command = m_commands[m_next];
        if (HeldByTheStart(command)) return -1;
        const Outcome outcome = ExecuteLine(command, true);
        if (auto error = automation::TakeError()) Fail(command, *error);
        if (m_failed || outcome == Outcome::Failed) break;
        if (outcome == Outcome::Wait) return 5;
        ++m_next;
    }
    // A failed line ends the program here too; a script that simply runs out
    // leaves the action to finish, as it always has.
    if (m_failed && !m_scriptEnded) {
        m_scriptEnded = true;
        PostQuitMessage(0);
    }
    return -1;
}

int CScenarioRunner::Finish(int programExitCode) {
    m_exitCode = programExitCode;
    const bool endedByScript = m_scriptEnded;
    while (!m_failed && m_next < m_commands.size()) {
        Execute(m_commands[m_next], true);
        if (auto error = automation::TakeError()) Fail(m_commands[m_next], *error);
        ++m_next;
    }
    if (m_failed) return 3;
    return endedByScript ? 0 : programExitCode;
}

}  // namespace kit
