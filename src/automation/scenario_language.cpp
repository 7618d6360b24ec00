// The scenario language as two tables: every command and every condition
// with its name, the words it takes and what it does. Reading, checking and
// running a file all go by them.

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "automation/automation.h"
#include "automation/scenario.h"
#include "automation/scenario_language.h"
#include "automation/scenario_lexer.h"
#include "kit/system.h"
#include "text/encoding.h"

namespace kit {

namespace {

using scenario::HexDigit;
using scenario::ParseInt;

// Matches the exact, case-sensitive word. Zero doubles as "not an answer", which works because the
// four Windows ids are all nonzero; the answer command's load check relies on it.
int AnswerId(const std::string& word) {
    if (word == "OK") return IDOK;
    if (word == "Cancel") return IDCANCEL;
    if (word == "Yes") return IDYES;
    if (word == "No") return IDNO;
    return 0;
}

// The control word of a command (w[2]): a name, or a path "parent/name".
std::string CheckControlWord(const std::vector<std::string>& w) {
    // LoadText counts a line's words before it calls the check, and every row that uses this one
    // asks for at least two words after the name, so w[2] exists.
    return automation::IsControlPath(w[2]) ? std::string() : "bad control name " + w[2];
}

// A private message's number, in decimal or as 0x hex: WM_USER (0x0400) and up
// to 0xFFFF.
bool ParseMessageId(const std::string& text, UINT& message) {
    // The prefix counts only when something follows it. A bare "0x" stays as it is, goes on as
    // decimal and is refused at its "x".
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Eight digits at most keep the value within 32 bits, whether it is FFFFFFFF or 99999999, so
    // strtoul cannot overflow.
    if (digits.empty() || digits.size() > 8) return false;
    // Every character is tested first because strtoul by itself would skip leading blanks, accept
    // a sign and stop quietly at the first stray character.
    for (char c : digits)
        if (hex ? HexDigit(c) < 0 : (c < '0' || c > '9')) return false;
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
    // "0x0400" and "1024" both give 1024 and pass, while "1023" and "65536" are refused. The
    // output is written only on success.
    if (value < WM_USER || value > 0xFFFF) return false;
    message = static_cast<UINT>(value);
    return true;
}

// An argument of a window.external call: str:TEXT or num:N (a 32-bit integer).
bool ParseExternalArgument(const std::string& word, Variant& value) {
    // The text may be empty: "str:" alone is a valid empty string argument. A colon later in the
    // text is kept, since only the first four characters are cut off.
    if (word.rfind("str:", 0) == 0) {
        value = Variant::String(Utf8ToWideString(word.substr(4)));
        return true;
    }
    if (word.rfind("num:", 0) != 0) return false;
    const std::string digits = word.substr(4);
    // Steps over one minus sign. The test below then refuses both "num:" and "num:-", where no
    // digit is left.
    std::size_t start = !digits.empty() && digits[0] == '-' ? 1 : 0;
    // Eleven characters are just enough for "-2147483648", and any number that short fits a long
    // long, so the range test below works on an exact value.
    if (start == digits.size() || digits.size() > 11) return false;
    for (std::size_t k = start; k < digits.size(); ++k)
        if (digits[k] < '0' || digits[k] > '9') return false;
    const long long number = std::strtoll(digits.c_str(), nullptr, 10);
    // The bounds themselves are allowed: -2147483648 and 2147483647 pass, 2147483648 does not.
    if (number < INT32_MIN || number > INT32_MAX) return false;
    value = Variant::Int(static_cast<std::int32_t>(number));
    return true;
}

// The words of external and external-refused (w[0]): a control, a method's
// name, then its arguments.
std::string CheckExternalWords(const std::vector<std::string>& w) {
    std::string why = CheckControlWord(w);
    Variant value;
    // Arguments start at w[4], after the command, two words that locate the control and the
    // method's name. The first bad word ends the loop and is the one reported. The parsed value is
    // thrown away; ExternalArguments parses the words again when the line runs.
    for (std::size_t k = 4; why.empty() && k < w.size(); ++k)
        if (!ParseExternalArgument(w[k], value))
            why = w[0] + " takes arguments str:TEXT or num:N (a 32-bit integer), not " + w[k];
    return why;
}

// Relies on CheckExternalWords having accepted the line at load, so the parse results need no test
// here. The rows ask for at least three words after the name, so w.size() - 4 cannot wrap below
// zero; a call without arguments gives an empty vector.
std::vector<Variant> ExternalArguments(const std::vector<std::string>& w) {
    std::vector<Variant> args(w.size() - 4);
    for (std::size_t k = 4; k < w.size(); ++k) ParseExternalArgument(w[k], args[k - 4]);
    return args;
}

// A picture's name: a plain file name, no folder and no leading dot.
bool IsPictureName(const std::string& name) {
    // Letters, digits, dot, underscore and hyphen are the whole alphabet, so "shot-1.png" passes,
    // while "a/b.png", "my shot.png" and ".png" do not. Bytes of non-ASCII UTF-8 characters fail
    // as well.
    if (name.empty() || name[0] == '.') return false;
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

// Searches a static table, so the returned pointer stays valid and callers need not free it; an
// unknown name gives null. A row holds the name, the fewest and most words after it, when it may
// run, whether Step then returns to the loop, an optional check made at load, and the action. A
// check sees only the words, so whatever depends on live windows has to be tested by the action.
const CScenarioRunner::Command* CScenarioRunner::FindCommand(const std::string& name) {
    using When = Command::When;
    // Static, so that the rows' lambdas can use it without capturing anything. On Failed, Execute
    // reports whatever stands in why, so an action has to fill it before it returns that.
    static constexpr auto result = [](bool ok) { return ok ? Outcome::Done : Outcome::Failed; };
    static const Command commands[] = {
        {"type", 3, 3, When::Program, true, CheckControlWord,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Type(w[1], w[2], w[3], &why));
         }},
        {"click", 2, 2, When::Program, true, CheckControlWord,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Click(w[1], w[2], &why));
         }},
        {"select", 3, 3, When::Program, true, CheckControlWord,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             long index;
             // The load check of this row covers only the control name, so a word that is not a
             // number is reported when the line runs, not when the file is read.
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
             // Only queues the answer, so no box has to be open yet. At the head of a script
             // Prelude runs the line before the program starts; after a command of another kind it
             // runs in its turn from Step.
             automation::QueueAnswer(AnswerId(w[1]));
             return Outcome::Done;
         }},
        // One path is the pick it always was; several are one dialog's result.
        {"pick", 1, std::numeric_limits<std::size_t>::max(), When::Prelude, false, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string&) {
             // w includes the command's own name, so size 2 means a single path. The row's minimum
             // of one word keeps the list from being empty.
             if (w.size() == 2)
                 automation::QueuePick(w[1]);
             else
                 automation::QueuePicks(Words(w.begin() + 1, w.end()));
             return Outcome::Done;
         }},
        {"pick-cancel", 0, 0, When::Prelude, false, nullptr,
         [](CScenarioRunner&, const Words&, bool, std::string&) {
             // Goes through the same call as a single path, with an empty optional in place of the
             // path.
             automation::QueuePick(std::nullopt);
             return Outcome::Done;
         }},
        {"drop", 3, std::numeric_limits<std::size_t>::max(), When::Program, true, CheckControlWord,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::DropFiles(w[1], w[2], Words(w.begin() + 3, w.end()), &why));
         }},
        {"paste-image", 2, 2, When::Program, true, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::PasteImage(w[1], w[2], &why));
         }},
        {"paste-text", 3, 3, When::Program, true, CheckControlWord,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::PasteText(w[1], w[2], w[3], &why));
         }},
        {"navigate", 3, 3, When::Program, true, CheckControlWord,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Navigate(w[1], w[2], w[3], &why));
         }},
        {"dump", 1, 1, When::Program, false, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             // The false in this row lets Step go straight on to the next line instead of
             // returning to the loop first. The screenshot, expect, attr and box rows do the same,
             // since they look at the program and leave it nothing to react to.
             return result(automation::Dump(w[1], &why));
         }},
        {"post", 2, 2, When::Program, true,
         [](const Words& w) {
             // Only the verdict matters here; the number is parsed again when the line runs.
             UINT message;
             return ParseMessageId(w[2], message) ? std::string()
                                                  : "post takes a private message number (0x0400 to 0xFFFF)";
         },
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             UINT message = 0;
             // The result can be ignored because the check above accepted the same word at load.
             ParseMessageId(w[2], message);
             return result(automation::Post(w[1], message, &why));
         }},
        {"external", 3, std::numeric_limits<std::size_t>::max(), When::Program, true, CheckExternalWords,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::PageCallsExternal(w[1], w[2], w[3], ExternalArguments(w), &why));
         }},
        {"external-refused", 3, std::numeric_limits<std::size_t>::max(), When::Program, true, CheckExternalWords,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::PageFindsNoExternal(w[1], w[2], w[3], ExternalArguments(w), &why));
         }},
        {"reveal", 2, 2, When::Program, true, CheckControlWord,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Reveal(w[1], w[2], &why));
         }},
        {"navigate-new", 3, 3, When::Program, true, CheckControlWord,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::PageOpensWindow(w[1], w[2], w[3], &why));
         }},
        {"page-type", 4, 4, When::Program, true, CheckControlWord,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::PageType(w[1], w[2], w[3], w[4], &why));
         }},
        {"page-click", 3, 3, When::Program, true, CheckControlWord,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::PageClick(w[1], w[2], w[3], &why));
         }},
        {"screenshot", 2, 2, When::Program, false,
         [](const Words& w) {
             // Tested at load, so a bad name refuses the script before any of its lines has run.
             return IsPictureName(w[2]) ? std::string()
                                        : "screenshot takes a plain file name ([A-Za-z0-9._-], no leading dot)";
         },
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Screenshot(w[1], w[2], &why));
         }},
        // A wait may end with its time limit in seconds after the condition.
        {"wait", 1, 6, When::Any, true, [](const Words& w) { return CheckCondition(w, true); },
         [](CScenarioRunner& self, const Words& w, bool ended, std::string& why) {
             // Six words are the longest condition, attr with its four arguments, plus a time
             // limit. Check takes a word beyond the condition's maximum as that limit: "wait
             // visible W 5" has four words where the condition ends after three, so 5 is seconds.
             // Without a limit it waits up to 10 seconds.
             return self.Check(w, true, ended, why);
         }},
        {"expect", 1, 5, When::Any, false, [](const Words& w) { return CheckCondition(w, false); },
         [](CScenarioRunner& self, const Words& w, bool ended, std::string& why) {
             // With waitForIt false a single look decides: a condition that does not hold now
             // fails the line.
             return self.Check(w, false, ended, why);
         }},
        // A bare attr line is short for "expect attr ...".
        {"attr", 4, 4, When::Any, false,
         [](const Words& w) {
             // CheckCondition looks for the condition's name at index 1, so a word is put in front
             // to move "attr" there from index 0.
             Words cond{"expect"};
             cond.insert(cond.end(), w.begin(), w.end());
             return CheckCondition(cond, false);
         },
         [](CScenarioRunner& self, const Words& w, bool ended, std::string& why) {
             // The stored command keeps its words as written, so the same shift is made again for
             // Check, which also reads the condition from index 1.
             Words cond{"expect"};
             cond.insert(cond.end(), w.begin(), w.end());
             return self.Check(cond, false, ended, why);
         }},
        {"expect-box", 2, 2, When::Any, false, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             // Allowed after the program's exit too, so Finish can still check for a box once the
             // loop is over.
             auto box = automation::TakeUncheckedBox();
             if (!box) {
                 why = "expected a box \"" + w[1] + "\" / \"" + w[2] + "\", but no unchecked box was shown";
                 return Outcome::Failed;
             }
             // Caption and text must both match in full; part of the text is not enough.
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
             // The deadline is kept in the runner because one sleep takes many calls: each returns
             // Wait until the time is up, and Step runs the same line again. Once the program has
             // exited, the sleep is skipped.
             return self.Sleep(w, ended, why);
         }},
    };
    for (const Command& command : commands)
        if (name == command.name) return &command;
    return nullptr;
}

// Rows hold the name, the fewest and most arguments, whether the condition is about a control, the
// test, and for some a check made at load. The index i is where the condition's name stands in w,
// so its arguments start at i + 1. A test has three results: true, false, which a wait tries
// again, and nullopt with why filled, which fails the line at once.
const CScenarioRunner::Condition* CScenarioRunner::FindCondition(const std::string& name) {
    using Self = const CScenarioRunner&;
    static const Condition conditions[] = {
        {"visible", 1, 1, false,
         [](Self, const Words& w, std::size_t i, CControlUI*, bool, std::string&) -> std::optional<bool> {
             CWindowWnd* wnd = automation::FindWindow(w[i + 1]);
             // A window that does not exist is simply not visible, which lets a wait go on until
             // it appears.
             return wnd && wnd->IsVisible();
         }},
        {"hidden", 1, 1, false,
         [](Self, const Words& w, std::size_t i, CControlUI*, bool, std::string&) -> std::optional<bool> {
             CWindowWnd* wnd = automation::FindWindow(w[i + 1]);
             // A missing window counts as hidden, so this holds before the window is created as
             // well as after it is gone.
             return !wnd || !wnd->IsVisible();
         }},
        // The window shows the busy pointer (it waits for something the seller asked for).
        {"busy", 1, 1, false,
         [](Self, const Words& w, std::size_t i, CControlUI*, bool, std::string&) -> std::optional<bool> {
             CWindowWnd* wnd = automation::FindWindow(w[i + 1]);
             return wnd && wnd->HasBusyPointer();
         }},
        {"enabled", 2, 2, true,
         [](Self, const Words&, std::size_t, CControlUI* control, bool, std::string&) -> std::optional<bool> {
             // Rows marked true for a control get a non-null pointer: Evaluate looks the control
             // up first and does not call the test when there is none.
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
             // The number means different things by kind. For a combo it is the item index, so 0
             // asks for the first item; for an option 0 asks for "not selected" and any other
             // number for "selected".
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
             // Plain false while the program runs, not an error. A "wait exited" therefore stays
             // the current line, and Finish runs it again with ended set.
             if (!ended) return false;
             // Without a number any exit will do. In "wait exited 5" the 5 is the exit code, since
             // the condition may take one word; a time limit needs both, as in "wait exited 0 5".
             if (i + 1 >= w.size()) return true;
             long code;
             if (!ParseInt(w[i + 1], code)) {
                 why = "exit code must be a number";
                 return std::nullopt;
             }
             // Finish stores the exit code before it runs the remaining lines, so it is there
             // whenever ended is true.
             return self.m_exitCode && *self.m_exitCode == code;
         }},
        {"idle", 0, 0, false,
         [](Self, const Words&, std::size_t, CControlUI*, bool ended, std::string&) -> std::optional<bool> {
             // After the exit nothing can be pending, so the queue and the busy probe are not
             // asked.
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
             const RECT work = GetWorkArea(), r = wnd->GetWindowRect();
             // The left gap minus the right gap. One pixel of difference is allowed because an odd
             // remainder cannot be split evenly: in a work area from 0 to 1000, a window from 300
             // to 701 has gaps of 300 and 299, so dx is 1 and passes.
             const int dx = (r.left - work.left) - (work.right - r.right);
             const int dy = (r.top - work.top) - (work.bottom - r.bottom);
             return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
         }},
        // The control's attributes as "dump" writes them, compared as text.
        {"attr", 4, 4, true,
         [](Self, const Words& w, std::size_t i, CControlUI* control, bool, std::string& why) -> std::optional<bool> {
             // A different value gives false, so a wait keeps looking; an attribute this control
             // does not have gives nullopt and fails the line without waiting.
             for (const automation::ControlAttribute& attribute : automation::DescribeControl(control))
                 if (attribute.name == w[i + 3]) return attribute.text == w[i + 4];
             why = w[i + 2] + " is a " + automation::ControlKind(control) + " and has no attribute " + w[i + 3];
             return std::nullopt;
         },
         [](const Words& w, std::size_t i) {
             // Runs at load with i = 1, before any control exists, so it catches only names that
             // no control could have. Whether this control has the attribute is seen by the test
             // above.
             return i + 3 < w.size() && !automation::IsControlAttributeName(w[i + 3])
                        ? "unknown attribute " + w[i + 3]
                        : std::string();
         }},
        // The page shown in browser C has an element with that id (or name).
        {"page", 3, 3, true,
         [](Self, const Words& w, std::size_t i, CControlUI* control, bool, std::string& why) -> std::optional<bool> {
             return automation::PageHasElement(control, w[i + 3], &why);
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
    // Only a wait may have one word more. "wait text W C hello 5" has four words after the
    // condition's name, which fits the maximum of three plus the limit; the same words after
    // expect are refused. The limit's own value is not read here but in Check, when the wait
    // begins.
    if (args < condition->minWords || args > condition->maxWords + (timed ? 1 : 0))
        return "wrong number of words for " + words[1];
    // Has to follow the count test: conditions on a control take at least two arguments, which
    // guarantees that words[3] exists.
    if (condition->onControl && !automation::IsControlPath(words[3])) return "bad control name " + words[3];
    // The 1 is the position of the condition's name, the same index Check hands to Evaluate, so a
    // row's check and its test count their arguments alike.
    if (condition->check) return condition->check(words, 1);
    return {};
}

}  // namespace kit
