#include "kit/scenario.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "kit/automation.h"
#include "kit/backend.h"
#include "kit/system.h"
#include "text/encoding.h"

namespace kit {

namespace {

// Argument counts: minimum and maximum words after the command name.
const std::map<std::string, std::pair<std::size_t, std::size_t>>& Arity() {
    static const std::map<std::string, std::pair<std::size_t, std::size_t>> arity = {
        {"type", {3, 3}},  {"click", {2, 2}},      {"select", {3, 3}},    {"key", {2, 2}},
        {"caption-dblclick", {1, 1}}, {"close", {1, 1}}, {"answer", {1, 1}}, {"pick", {1, 1}},
        {"pick-cancel", {0, 0}},      {"navigate", {3, 3}}, {"wait", {1, 5}}, {"expect", {1, 4}},
        {"expect-box", {2, 2}},       {"expect-no-box", {0, 0}}, {"sleep", {1, 1}},
    };
    return arity;
}

// Words each condition takes after its name.
const std::map<std::string, std::pair<std::size_t, std::size_t>>& ConditionArity() {
    static const std::map<std::string, std::pair<std::size_t, std::size_t>> arity = {
        {"visible", {1, 1}}, {"hidden", {1, 1}}, {"enabled", {2, 2}}, {"disabled", {2, 2}},
        {"text", {3, 3}},    {"selected", {3, 3}}, {"exited", {0, 1}}, {"idle", {0, 0}},
        // Beyond the basic set: the window has the keyboard focus / sits in the
        // middle of the work area.
        {"focused", {1, 1}}, {"centred", {1, 1}},
    };
    return arity;
}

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

// Checks a condition's shape; returns the number of words it used (including
// its name) or 0 with a reason.
std::size_t CheckCondition(const std::vector<std::string>& words, std::size_t first, std::string* why) {
    if (first >= words.size()) {
        *why = "missing condition";
        return 0;
    }
    auto it = ConditionArity().find(words[first]);
    if (it == ConditionArity().end()) {
        *why = "unknown condition " + words[first];
        return 0;
    }
    return 1 + it->second.first;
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
        auto it = Arity().find(name);
        const std::size_t args = command.words.size() - 1;
        if (it == Arity().end()) {
            reason = "unknown command " + name;
        } else if (args < it->second.first || args > it->second.second) {
            reason = "wrong number of words for " + name;
        } else if (name == "answer" && !AnswerId(command.words[1])) {
            reason = "answer must be OK, Cancel, Yes or No";
        } else if (name == "wait" || name == "expect") {
            std::size_t used = CheckCondition(command.words, 1, &reason);
            if (used) {
                const auto& cond = ConditionArity().at(command.words[1]);
                std::size_t condArgs = command.words.size() - 2;
                // exited takes an optional code; wait takes an optional time after the condition.
                std::size_t maxCond = cond.second + (name == "wait" ? 1 : 0);
                if (condArgs < cond.first || condArgs > maxCond) reason = "wrong number of words for " + command.words[1];
            }
        }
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
    while (m_next < m_commands.size()) {
        const std::string& name = m_commands[m_next].words[0];
        if (name != "answer" && name != "pick" && name != "pick-cancel") break;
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

std::optional<bool> CScenarioRunner::Evaluate(const std::vector<std::string>& w, std::size_t i, bool ended,
                                              std::string* why) {
    const std::string& cond = w[i];
    auto window = [&](std::size_t k) { return automation::FindWindow(w[k]); };
    if (cond == "exited") {
        if (!ended) return false;
        if (i + 1 < w.size()) {
            long code;
            if (!ParseInt(w[i + 1], code)) {
                *why = "exit code must be a number";
                return std::nullopt;
            }
            return m_exitCode && *m_exitCode == code;
        }
        return true;
    }
    if (cond == "idle") return ended || automation::Idle();
    if (cond == "visible") return window(i + 1) && window(i + 1)->IsVisible();
    if (cond == "hidden") return !window(i + 1) || !window(i + 1)->IsVisible();
    if (cond == "focused") return window(i + 1) && window(i + 1)->HasFocus();
    if (cond == "centred") {
        CWindowWnd* wnd = window(i + 1);
        if (!wnd) return false;
        const RECT work = Backend().GetWorkArea(), r = wnd->GetWindowRect();
        const int dx = (r.left - work.left) - (work.right - r.right);
        const int dy = (r.top - work.top) - (work.bottom - r.bottom);
        return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
    }
    if (!window(i + 1)) {
        *why = "no window " + w[i + 1];
        return ended ? std::optional<bool>(std::nullopt) : std::optional<bool>(false);
    }
    CControlUI* control = automation::FindControl(w[i + 1], w[i + 2]);
    if (!control) {
        *why = "window " + w[i + 1] + " has no control " + w[i + 2];
        return std::nullopt;
    }
    if (cond == "enabled") return control->IsEnabled();
    if (cond == "disabled") return !control->IsEnabled();
    if (cond == "text") return ToUtf8(control->GetText()) == w[i + 3];
    if (cond == "selected") {
        long index;
        if (!ParseInt(w[i + 3], index)) {
            *why = "selected takes an item number";
            return std::nullopt;
        }
        if (auto* combo = static_cast<CComboUI*>(control->GetInterface("Combo"))) return combo->GetCurSel() == index;
        if (auto* option = static_cast<COptionUI*>(control->GetInterface("Option")))
            return option->IsSelected() == (index != 0);
        *why = w[i + 2] + " is neither a combo nor an option";
        return std::nullopt;
    }
    *why = "unknown condition " + cond;
    return std::nullopt;
}

CScenarioRunner::Outcome CScenarioRunner::Execute(const ScenarioCommand& command, bool ended) {
    const auto& w = command.words;
    const std::string& name = w[0];
    std::string why;
    auto act = [&](bool ok) {
        if (!ok) Fail(command, why);
        return ok ? Outcome::Done : Outcome::Failed;
    };
    auto needProgram = [&]() {
        if (!ended) return true;
        Fail(command, "the program has exited (" + Join(w) + ")");
        return false;
    };

    if (name == "answer") {
        automation::QueueAnswer(AnswerId(w[1]));
        return Outcome::Done;
    }
    if (name == "pick") {
        automation::QueuePick(w[1]);
        return Outcome::Done;
    }
    if (name == "pick-cancel") {
        automation::QueuePick(std::nullopt);
        return Outcome::Done;
    }
    if (name == "expect-box") {
        auto box = automation::TakeUncheckedBox();
        if (!box) {
            why = "expected a box \"" + w[1] + "\" / \"" + w[2] + "\", but no unchecked box was shown";
            return act(false);
        }
        if (box->caption != w[1] || box->text != w[2]) {
            why = "expected a box \"" + w[1] + "\" / \"" + w[2] + "\", got \"" + box->caption + "\" / \"" +
                  box->text + "\"";
            return act(false);
        }
        return Outcome::Done;
    }
    if (name == "expect-no-box") {
        if (auto box = automation::TakeUncheckedBox()) {
            why = "unexpected box \"" + box->caption + "\" / \"" + box->text + "\"";
            return act(false);
        }
        return Outcome::Done;
    }
    if (name == "sleep") {
        long ms;
        if (!ParseInt(w[1], ms) || ms < 0) {
            why = "sleep takes milliseconds";
            return act(false);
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
    if (name == "expect" || name == "wait") {
        // A wait may end with its time limit in seconds after the condition.
        const std::size_t condWords = 2 + ConditionArity().at(w[1]).second;
        const bool timed = name == "wait" && w.size() > condWords;
        const std::vector<std::string> cond(w.begin(), timed ? w.begin() + condWords : w.end());
        std::optional<bool> holds = Evaluate(cond, 1, ended, &why);
        if (!holds) return act(false);
        if (name == "expect") {
            if (!*holds) why = "expected " + Join({w.begin() + 1, w.end()});
            return act(*holds);
        }
        if (*holds) {
            m_waiting = false;
            return Outcome::Done;
        }
        if (ended) {
            why = "waited for " + Join({w.begin() + 1, w.end()}) + ", but the program has exited";
            return act(false);
        }
        if (!m_waiting) {
            double seconds = 10;
            if (timed && !ParseSeconds(w.back(), seconds)) {
                why = "wait time must be seconds";
                return act(false);
            }
            m_waiting = true;
            m_deadline = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        }
        if (std::chrono::steady_clock::now() >= m_deadline) {
            m_waiting = false;
            why = "timed out waiting for " + Join({w.begin() + 1, w.end()});
            return act(false);
        }
        return Outcome::Wait;
    }

    if (!needProgram()) return Outcome::Failed;
    if (name == "type") return act(automation::Type(w[1], w[2], w[3], &why));
    if (name == "click") return act(automation::Click(w[1], w[2], &why));
    if (name == "select") {
        long index;
        if (!ParseInt(w[3], index)) {
            why = "select takes an item number";
            return act(false);
        }
        return act(automation::Select(w[1], w[2], static_cast<int>(index), &why));
    }
    if (name == "key") return act(automation::Key(w[1], w[2], &why));
    if (name == "caption-dblclick") return act(automation::CaptionDoubleClick(w[1], &why));
    if (name == "close") return act(automation::Close(w[1], &why));
    if (name == "navigate") return act(automation::Navigate(w[1], w[2], w[3], &why));
    why = "unknown command " + name;
    return act(false);
}

int CScenarioRunner::Step() {
    while (!m_failed && m_next < m_commands.size()) {
        const ScenarioCommand& command = m_commands[m_next];
        Outcome outcome = Execute(command, false);
        if (auto error = automation::TakeError()) Fail(command, *error);
        if (m_failed || outcome == Outcome::Failed) break;
        if (outcome == Outcome::Wait) return 5;
        ++m_next;
        const std::string& name = command.words[0];
        // Let the program react to what the seller did before the next line.
        if (name != "answer" && name != "pick" && name != "pick-cancel" && name != "expect" &&
            name != "expect-box" && name != "expect-no-box")
            return 0;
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
