#include "kit/scenario.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kit/automation.h"
#include "kit/backend.h"
#include "kit/system.h"
#include "text/encoding.h"

namespace kit {

namespace {

bool ParseInt(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0';
}

bool ParseSeconds(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && value >= 0;
}

int AnswerId(const std::string& word) {
    if (word == "OK") return IDOK;
    if (word == "Cancel") return IDCANCEL;
    if (word == "Yes") return IDYES;
    if (word == "No") return IDNO;
    return 0;
}

std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

}  // namespace

bool SplitScenarioLine(const std::string& line, std::vector<std::string>& words, std::string* why) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word.push_back(line[i++]);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word.push_back(c);
                }
            }
            if (!closed) {
                if (why) *why = "unterminated quoted word";
                return false;
            }
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (why) *why = "a quoted word must be followed by a blank";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word.push_back(line[i++]);
        }
        words.push_back(std::move(word));
    }
    return true;
}

// ------------------------------------------------------------------ the tables

struct CScenarioRunner::Command {
    const char* name;
    std::size_t minWords, maxWords;  // after the name
    // Prelude: queues what the program will be answered, so it may run before
    // the program starts. Program: acts on the program, so it fails once the
    // program has ended. Any: looks or waits, whenever it comes.
    enum class When { Prelude, Any, Program } when;
    // After it the loop runs before the next line, so the program can react.
    bool letsProgramReact;
    // What reading the file checks beyond the count: empty when the words fit.
    std::string (*check)(const Words& words);
    Outcome (*run)(CScenarioRunner& self, const Words& words, bool programEnded, std::string& why);
};

struct CScenarioRunner::Condition {
    const char* name;
    std::size_t minWords, maxWords;  // after the name
    // Names a window and one of its controls (the two words after the name);
    // both are found before holds is asked.
    bool onControl;
    // Whether the condition holds now; no value (with why) when it cannot be
    // decided. words[first] is the condition's name.
    std::optional<bool> (*holds)(const CScenarioRunner& self, const Words& words, std::size_t first,
                                 CControlUI* control, bool programEnded, std::string& why);
};

const CScenarioRunner::Command* CScenarioRunner::FindCommand(const std::string& name) {
    using When = Command::When;
    static constexpr auto result = [](bool ok) { return ok ? Outcome::Done : Outcome::Failed; };
    static const Command commands[] = {
        {"type", 3, 3, When::Program, true, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Type(w[1], w[2], w[3], &why));
         }},
        {"click", 2, 2, When::Program, true, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Click(w[1], w[2], &why));
         }},
        {"select", 3, 3, When::Program, true, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             long index;
             if (!ParseInt(w[3], index)) {
                 why = "select takes an item number";
                 return Outcome::Failed;
             }
             return result(automation::Select(w[1], w[2], static_cast<int>(index), &why));
         }},
        {"key", 2, 2, When::Program, true, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Key(w[1], w[2], &why));
         }},
        {"caption-dblclick", 1, 1, When::Program, true, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::CaptionDoubleClick(w[1], &why));
         }},
        {"close", 1, 1, When::Program, true, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Close(w[1], &why));
         }},
        {"answer", 1, 1, When::Prelude, false,
         [](const Words& w) { return AnswerId(w[1]) ? std::string() : "answer must be OK, Cancel, Yes or No"; },
         [](CScenarioRunner&, const Words& w, bool, std::string&) {
             automation::QueueAnswer(AnswerId(w[1]));
             return Outcome::Done;
         }},
        {"pick", 1, 1, When::Prelude, false, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string&) {
             automation::QueuePick(w[1]);
             return Outcome::Done;
         }},
        {"pick-cancel", 0, 0, When::Prelude, false, nullptr,
         [](CScenarioRunner&, const Words&, bool, std::string&) {
             automation::QueuePick(std::nullopt);
             return Outcome::Done;
         }},
        {"navigate", 3, 3, When::Program, true, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Navigate(w[1], w[2], w[3], &why));
         }},
        // A wait may end with its time limit in seconds after the condition.
        {"wait", 1, 5, When::Any, true, [](const Words& w) { return CheckCondition(w, true); },
         [](CScenarioRunner& self, const Words& w, bool ended, std::string& why) {
             return self.Check(w, true, ended, why);
         }},
        {"expect", 1, 4, When::Any, false, [](const Words& w) { return CheckCondition(w, false); },
         [](CScenarioRunner& self, const Words& w, bool ended, std::string& why) {
             return self.Check(w, false, ended, why);
         }},
        {"expect-box", 2, 2, When::Any, false, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             auto box = automation::TakeUncheckedBox();
             if (!box) {
                 why = "expected a box \"" + w[1] + "\" / \"" + w[2] + "\", but no unchecked box was shown";
                 return Outcome::Failed;
             }
             if (box->caption != w[1] || box->text != w[2]) {
                 why = "expected a box \"" + w[1] + "\" / \"" + w[2] + "\", got \"" + box->caption + "\" / \"" +
                       box->text + "\"";
                 return Outcome::Failed;
             }
             return Outcome::Done;
         }},
        {"expect-no-box", 0, 0, When::Any, false, nullptr,
         [](CScenarioRunner&, const Words&, bool, std::string& why) {
             if (auto box = automation::TakeUncheckedBox()) {
                 why = "unexpected box \"" + box->caption + "\" / \"" + box->text + "\"";
                 return Outcome::Failed;
             }
             return Outcome::Done;
         }},
        {"sleep", 1, 1, When::Any, true, nullptr,
         [](CScenarioRunner& self, const Words& w, bool ended, std::string& why) {
             return self.Sleep(w, ended, why);
         }},
    };
    for (const Command& command : commands)
        if (name == command.name) return &command;
    return nullptr;
}

const CScenarioRunner::Condition* CScenarioRunner::FindCondition(const std::string& name) {
    using Self = const CScenarioRunner&;
    static const Condition conditions[] = {
        {"visible", 1, 1, false,
         [](Self, const Words& w, std::size_t i, CControlUI*, bool, std::string&) -> std::optional<bool> {
             CWindowWnd* wnd = automation::FindWindow(w[i + 1]);
             return wnd && wnd->IsVisible();
         }},
        {"hidden", 1, 1, false,
         [](Self, const Words& w, std::size_t i, CControlUI*, bool, std::string&) -> std::optional<bool> {
             CWindowWnd* wnd = automation::FindWindow(w[i + 1]);
             return !wnd || !wnd->IsVisible();
         }},
        {"enabled", 2, 2, true,
         [](Self, const Words&, std::size_t, CControlUI* control, bool, std::string&) -> std::optional<bool> {
             return control->IsEnabled();
         }},
        {"disabled", 2, 2, true,
         [](Self, const Words&, std::size_t, CControlUI* control, bool, std::string&) -> std::optional<bool> {
             return !control->IsEnabled();
         }},
        {"text", 3, 3, true,
         [](Self, const Words& w, std::size_t i, CControlUI* control, bool, std::string&) -> std::optional<bool> {
             return ToUtf8(control->GetText()) == w[i + 3];
         }},
        {"selected", 3, 3, true,
         [](Self, const Words& w, std::size_t i, CControlUI* control, bool, std::string& why) -> std::optional<bool> {
             long index;
             if (!ParseInt(w[i + 3], index)) {
                 why = "selected takes an item number";
                 return std::nullopt;
             }
             if (auto* combo = static_cast<CComboUI*>(control->GetInterface("Combo")))
                 return combo->GetCurSel() == index;
             if (auto* option = static_cast<COptionUI*>(control->GetInterface("Option")))
                 return option->IsSelected() == (index != 0);
             why = w[i + 2] + " is neither a combo nor an option";
             return std::nullopt;
         }},
        {"exited", 0, 1, false,
         [](Self self, const Words& w, std::size_t i, CControlUI*, bool ended, std::string& why)
             -> std::optional<bool> {
             if (!ended) return false;
             if (i + 1 >= w.size()) return true;
             long code;
             if (!ParseInt(w[i + 1], code)) {
                 why = "exit code must be a number";
                 return std::nullopt;
             }
             return self.m_exitCode && *self.m_exitCode == code;
         }},
        {"idle", 0, 0, false,
         [](Self, const Words&, std::size_t, CControlUI*, bool ended, std::string&) -> std::optional<bool> {
             return ended || automation::Idle();
         }},
        // Beyond the basic set: the window has the keyboard focus / sits in the
        // middle of the work area.
        {"focused", 1, 1, false,
         [](Self, const Words& w, std::size_t i, CControlUI*, bool, std::string&) -> std::optional<bool> {
             CWindowWnd* wnd = automation::FindWindow(w[i + 1]);
             return wnd && wnd->HasFocus();
         }},
        {"centred", 1, 1, false,
         [](Self, const Words& w, std::size_t i, CControlUI*, bool, std::string&) -> std::optional<bool> {
             CWindowWnd* wnd = automation::FindWindow(w[i + 1]);
             if (!wnd) return false;
             const RECT work = Backend().GetWorkArea(), r = wnd->GetWindowRect();
             const int dx = (r.left - work.left) - (work.right - r.right);
             const int dy = (r.top - work.top) - (work.bottom - r.bottom);
             return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
         }},
    };
    for (const Condition& condition : conditions)
        if (name == condition.name) return &condition;
    return nullptr;
}

// The condition of a wait or expect (words[1] on), and for a wait the time
// limit that may follow it: empty when they fit.
std::string CScenarioRunner::CheckCondition(const Words& words, bool timed) {
    if (words.size() < 2) return "missing condition";
    const Condition* condition = FindCondition(words[1]);
    if (!condition) return "unknown condition " + words[1];
    const std::size_t args = words.size() - 2;
    if (args < condition->minWords || args > condition->maxWords + (timed ? 1 : 0))
        return "wrong number of words for " + words[1];
    return {};
}

bool CScenarioRunner::Load(const std::string& path, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why) *why = "scenario: cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return LoadText(ss.str(), why);
}

bool CScenarioRunner::LoadText(const std::string& text, std::string* why) {
    m_commands.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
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

int CScenarioRunner::Step() {
    while (!m_failed && m_next < m_commands.size()) {
        const ScenarioCommand& command = m_commands[m_next];
        Outcome outcome = Execute(command, false);
        if (auto error = automation::TakeError()) Fail(command, *error);
        if (m_failed || outcome == Outcome::Failed) break;
        if (outcome == Outcome::Wait) return 5;
        ++m_next;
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
