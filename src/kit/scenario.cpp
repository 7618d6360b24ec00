/*
 * Reads a script of one command per line and plays it against the program through kit::automation.
 * LoadText splits and checks the lines against a table of commands and a table of conditions
 * before anything runs. Prelude runs the leading lines that only queue answers, Step carries on
 * from m_next while the program runs, and Finish runs what is left once it has ended. A wait or
 * sleep does not block: it returns Wait, keeps its deadline in m_waiting and m_deadline, and is
 * run again by the next Step. The first failure is kept and stops the script.
 */
#include "kit/scenario.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>

#include "kit/automation.h"
#include "kit/backend.h"
#include "kit/system.h"
#include "text/encoding.h"
#include "text/whole_file.h"

namespace kit {

namespace {

// The whole text must be a decimal number: strtol stops at the first character it cannot use, so
// "12x" leaves end at the x and is refused. The empty text is refused beforehand, because strtol
// would leave end at its terminator and it would pass as 0.
bool ParseInt(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0';
}

// Works as ParseInt does, but takes fractions such as "0.5". The comparison with 0 refuses
// negative times and also NaN, for which it is false.
bool ParseSeconds(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && value >= 0;
}

// The 0 for an unknown word is what the check of the answer command relies on; the four real ids
// are all nonzero.
int AnswerId(const std::string& word) {
    if (word == "OK") return IDOK;
    if (word == "Cancel") return IDCANCEL;
    if (word == "Yes") return IDYES;
    if (word == "No") return IDNO;
    return 0;
}

// Used for messages only: quotes and escapes are not put back, so the result cannot be split into
// the same words again.
std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits of a \u escape at line[i]; -1 when they are not there.
long Utf16Unit(const std::string& line, std::size_t i) {
    if (i + 4 > line.size()) return -1;
    long unit = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        const int digit = HexDigit(line[k]);
        if (digit < 0) return -1;
        // Moves the digits read so far up by one hex place: 20AC builds 2, 32, 522 and then 8364.
        unit = unit * 16 + digit;
    }
    return unit;
}

// Writes one code point as one to four bytes, the first carrying the top bits and each further one
// six more: 0x20AC becomes E2 82 AC. Surrogates and values above 0x10FFFF are not tested here;
// Unescape sorts them out before it calls.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The escape after a backslash in a quoted word, line[i] on: \" \\ \r \n \t
// and \uXXXX (one UTF-16 unit; a character beyond it as two escapes, high
// surrogate first). Appends what it stands for and moves i past it.
bool Unescape(const std::string& line, std::size_t& i, std::string& word, std::string* why) {
    auto bad = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    // Reached when the backslash is the last character of the line.
    if (i >= line.size()) return bad("unterminated quoted word");
    const char c = line[i++];
    switch (c) {
        case '"': word.push_back('"'); return true;
        case '\\': word.push_back('\\'); return true;
        case 'r': word.push_back('\r'); return true;
        case 'n': word.push_back('\n'); return true;
        case 't': word.push_back('\t'); return true;
        case 'u': break;
        default: return bad(std::string("bad escape \\") + c + " (\\\" \\\\ \\r \\n \\t \\uXXXX)");
    }
    const long unit = Utf16Unit(line, i);
    if (unit < 0) return bad("\\u takes four hex digits");
    // From here i is past the four digits, which is why the messages below reach back to i - 4 to
    // quote them.
    i += 4;
    // A zero character would end the word early wherever it is read through c_str(), as ParseInt
    // does.
    if (unit == 0) return bad("\\u0000 is not allowed");
    if (unit >= 0xDC00 && unit <= 0xDFFF) return bad("\\u" + line.substr(i - 4, 4) + " is a low surrogate without a high one");
    if (unit < 0xD800 || unit > 0xDBFF) {
        AppendUtf8(word, static_cast<char32_t>(unit));
        return true;
    }
    // With nothing left on the line, compare sees an empty piece, so low becomes -1 and the range
    // test below refuses it like any other wrong follower. The offset is in range because
    // Utf16Unit has already found four digits before i.
    const long low = line.compare(i, 2, "\\u") == 0 ? Utf16Unit(line, i + 2) : -1;
    if (low < 0xDC00 || low > 0xDFFF)
        return bad("\\u" + line.substr(i - 4, 4) + " is a high surrogate without a low one after it");
    // Skips the second escape whole: the backslash, the u and four digits.
    i += 6;
    // Each half carries ten bits. For D83D and DE00, 0x3D shifted by ten is 0xF400, and 0x10000 +
    // 0xF400 + 0x200 gives 0x1F600.
    AppendUtf8(word, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
    return true;
}

// The control word of a command (w[2]): a name, or a path "parent/name".
std::string CheckControlWord(const std::vector<std::string>& w) {
    // The rows that use this ask for at least two words after the name, and LoadText checks the
    // count first, so w[2] exists. Whether the window has such a control shows only when the line
    // runs.
    return automation::IsControlPath(w[2]) ? std::string() : "bad control name " + w[2];
}

// A private message's number, in decimal or as 0x hex: WM_USER (0x0400) and up
// to 0xFFFF.
bool ParseMessageId(const std::string& text, UINT& message) {
    // A bare "0x" is too short to count as hex; it is then read as decimal and refused for its x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Eight digits are at most 0xFFFFFFFF, which fits an unsigned long even where that has 32
    // bits, so strtoul cannot overflow.
    if (digits.empty() || digits.size() > 8) return false;
    // Every character is tested because strtoul by itself would accept leading blanks and a sign.
    for (char c : digits)
        if (hex ? HexDigit(c) < 0 : (c < '0' || c > '9')) return false;
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
    // For example 0x0401 is 1025 and passes, while 0x10000 is one too many. The caller's message
    // is left as it was on refusal.
    if (value < WM_USER || value > 0xFFFF) return false;
    message = static_cast<UINT>(value);
    return true;
}

// An argument of a window.external call: str:TEXT or num:N (a 32-bit integer).
bool ParseExternalArgument(const std::string& word, Variant& value) {
    if (word.rfind("str:", 0) == 0) {
        // Whatever follows the colon is the text, so "str:" alone is an empty string and
        // "str:num:1" is the text num:1.
        value = Variant::String(Utf8ToWideString(word.substr(4)));
        return true;
    }
    if (word.rfind("num:", 0) != 0) return false;
    const std::string digits = word.substr(4);
    std::size_t start = !digits.empty() && digits[0] == '-' ? 1 : 0;
    // Refuses "num:" and "num:-", which have no digits. The longest valid number, -2147483648, has
    // 11 characters; the limit also keeps strtoll far from overflow before the 32-bit range is
    // tested.
    if (start == digits.size() || digits.size() > 11) return false;
    for (std::size_t k = start; k < digits.size(); ++k)
        if (digits[k] < '0' || digits[k] > '9') return false;
    const long long number = std::strtoll(digits.c_str(), nullptr, 10);
    if (number < INT32_MIN || number > INT32_MAX) return false;
    value = Variant::Int(static_cast<std::int32_t>(number));
    return true;
}

// A picture's name: a plain file name, no folder and no leading dot.
bool IsPictureName(const std::string& name) {
    // Refusing a leading dot also rules out "." and "..", and the character list below has no
    // slash, backslash or colon, so the name cannot lead into another folder.
    if (name.empty() || name[0] == '.') return false;
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

// Splits a line at blanks, tabs and carriage returns, so lines ending in CR LF need no special
// care. A word that begins with a quote may hold blanks and escapes; in other words quotes and
// backslashes are ordinary characters. For example type Main "a b" gives three words. When it
// returns false, words holds those read before the bad one, and why may be null.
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
                if (c == '\\') {
                    if (!Unescape(line, i, word, why)) return false;
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word.push_back(c);
                }
            }
            // The line ran out before the closing quote; a quoted word cannot go on into the next
            // line.
            if (!closed) {
                if (why) *why = "unterminated quoted word";
                return false;
            }
            // Text right after the closing quote, as in "ab"c, is refused instead of being joined
            // on or made a second word.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (why) *why = "a quoted word must be followed by a blank";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word.push_back(line[i++]);
        }
        // Reached for "" as well, which gives an empty word; that is how a script types or expects
        // an empty text.
        words.push_back(std::move(word));
    }
    return true;
}

// ------------------------------------------------------------------ the tables

struct CScenarioRunner::Command {
    // The first word of the line, matched exactly, including case.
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
    // Carries the command out. words[0] is the name, so arguments start at words[1], and their
    // count has been checked. Failed leaves the reason in why, which Execute passes to Fail; Wait
    // makes the next Step run the same line again.
    Outcome (*run)(CScenarioRunner& self, const Words& words, bool programEnded, std::string& why);
};

// One row of the condition table, which wait, expect and the short attr line share. A condition
// only says how things stand now; the waiting and its time limit belong to CScenarioRunner::Check.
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
    // What reading the file checks beyond the count (words[first] is the
    // condition's name): empty when the words fit. May be null.
    std::string (*check)(const Words& words, std::size_t first) = nullptr;
};

// The table is built on the first call and lives on, so the returned pointer stays valid; null
// means there is no such command. A new command needs only a row here, as LoadText, Prelude,
// Execute and Step all work from the row's fields.
const CScenarioRunner::Command* CScenarioRunner::FindCommand(const std::string& name) {
    using When = Command::When;
    // The lambdas in the table must capture nothing to turn into plain function pointers; being
    // static, this helper can be used inside them without a capture.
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
             // The check made on reading covers only the control word, so a bad item number passes
             // loading and fails here, when the line runs.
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
             // Cannot be 0 here, since the check has refused other words.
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
             // No value is different from an empty name: pick "" would queue an empty string.
             automation::QueuePick(std::nullopt);
             return Outcome::Done;
         }},
        {"navigate", 3, 3, When::Program, true, CheckControlWord,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Navigate(w[1], w[2], w[3], &why));
         }},
        {"dump", 1, 1, When::Program, false, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Dump(w[1], &why));
         }},
        {"post", 2, 2, When::Program, true,
         [](const Words& w) {
             UINT message;
             return ParseMessageId(w[2], message) ? std::string()
                                                  : "post takes a private message number (0x0400 to 0xFFFF)";
         },
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             UINT message = 0;
             // The result can be ignored because the check accepted this same word when the script
             // was read.
             ParseMessageId(w[2], message);
             return result(automation::Post(w[1], message, &why));
         }},
        {"external", 3, std::numeric_limits<std::size_t>::max(), When::Program, true,
         [](const Words& w) {
             std::string why = CheckControlWord(w);
             Variant value;
             // Words 1 to 3 are passed on as they are and the typed arguments begin at w[4]. The
             // loop stops at the first bad one, so the message names that word.
             for (std::size_t k = 4; why.empty() && k < w.size(); ++k)
                 if (!ParseExternalArgument(w[k], value))
                     why = "external takes arguments str:TEXT or num:N (a 32-bit integer), not " + w[k];
             return why;
         },
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             // At least three words follow the name, so the size is 4 or more and the subtraction
             // cannot wrap. A line of six words gives two arguments.
             std::vector<Variant> args(w.size() - 4);
             for (std::size_t k = 4; k < w.size(); ++k) ParseExternalArgument(w[k], args[k - 4]);
             return result(automation::PageCallsExternal(w[1], w[2], w[3], args, &why));
         }},
        {"external-refused", 3, std::numeric_limits<std::size_t>::max(), When::Program, true,
         [](const Words& w) {
             std::string why = CheckControlWord(w);
             Variant value;
             for (std::size_t k = 4; why.empty() && k < w.size(); ++k)
                 if (!ParseExternalArgument(w[k], value))
                     why = "external-refused takes arguments str:TEXT or num:N (a 32-bit integer), not " + w[k];
             return why;
         },
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             // Same layout as external, with the arguments again from w[4]; only the automation
             // call differs.
             std::vector<Variant> args(w.size() - 4);
             for (std::size_t k = 4; k < w.size(); ++k) ParseExternalArgument(w[k], args[k - 4]);
             return result(automation::PageFindsNoExternal(w[1], w[2], w[3], args, &why));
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
             return IsPictureName(w[2]) ? std::string()
                                        : "screenshot takes a plain file name ([A-Za-z0-9._-], no leading dot)";
         },
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             return result(automation::Screenshot(w[1], w[2], &why));
         }},
        // A wait may end with its time limit in seconds after the condition.
        {"wait", 1, 6, When::Any, true, [](const Words& w) { return CheckCondition(w, true); },
         [](CScenarioRunner& self, const Words& w, bool ended, std::string& why) {
             return self.Check(w, true, ended, why);
         }},
        {"expect", 1, 5, When::Any, false, [](const Words& w) { return CheckCondition(w, false); },
         [](CScenarioRunner& self, const Words& w, bool ended, std::string& why) {
             return self.Check(w, false, ended, why);
         }},
        // A bare attr line is short for "expect attr ...".
        {"attr", 4, 4, When::Any, false,
         [](const Words& w) {
             // Puts "expect" in front so that the condition's name stands at index 1, where
             // CheckCondition and Check look for it.
             Words cond{"expect"};
             cond.insert(cond.end(), w.begin(), w.end());
             return CheckCondition(cond, false);
         },
         [](CScenarioRunner& self, const Words& w, bool ended, std::string& why) {
             Words cond{"expect"};
             cond.insert(cond.end(), w.begin(), w.end());
             return self.Check(cond, false, ended, why);
         }},
        {"expect-box", 2, 2, When::Any, false, nullptr,
         [](CScenarioRunner&, const Words& w, bool, std::string& why) {
             // Looks once and does not wait, so a box that takes time to appear needs a wait or
             // sleep line before this one. Caption and text must both match exactly.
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

// Works as FindCommand does, for the word after wait or expect. A false from holds lets a wait go
// on, while no value fails the line at once, so a row returns no value only for what further
// waiting is not expected to cure.
const CScenarioRunner::Condition* CScenarioRunner::FindCondition(const std::string& name) {
    using Self = const CScenarioRunner&;
    static const Condition conditions[] = {
        {"visible", 1, 1, false,
         [](Self, const Words& w, std::size_t i, CControlUI*, bool, std::string&) -> std::optional<bool> {
             CWindowWnd* wnd = automation::FindWindow(w[i + 1]);
             // A window that does not exist counts as not visible, so a wait goes on until it has
             // been created and shown.
             return wnd && wnd->IsVisible();
         }},
        {"hidden", 1, 1, false,
         [](Self, const Words& w, std::size_t i, CControlUI*, bool, std::string&) -> std::optional<bool> {
             CWindowWnd* wnd = automation::FindWindow(w[i + 1]);
             // The opposite of visible: it also holds when there is no such window, whether it is
             // already gone or has not come yet.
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
             // Compared as UTF-8, byte for byte, since the script's words are UTF-8.
             return ToUtf8(control->GetText()) == w[i + 3];
         }},
        {"selected", 3, 3, true,
         [](Self, const Words& w, std::size_t i, CControlUI* control, bool, std::string& why) -> std::optional<bool> {
             long index;
             if (!ParseInt(w[i + 3], index)) {
                 why = "selected takes an item number";
                 return std::nullopt;
             }
             // For a combo the number is the current item. For an option it is a yes or no: 0
             // holds when it is not selected, and any other number when it is.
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
             // False while the program runs keeps a wait line pending; Finish then runs the line
             // again with ended set, and the exit code can be compared.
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
             // A program that has ended has nothing left to do, so it counts as idle.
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
             // Compares the gap on the left with the gap on the right. In a work area from 0 to
             // 1000, a window from 300 to 701 has gaps of 300 and 299, so dx is 1 and passes. A
             // difference of one is allowed because an odd number of spare pixels cannot be split
             // evenly.
             const int dx = (r.left - work.left) - (work.right - r.right);
             const int dy = (r.top - work.top) - (work.bottom - r.bottom);
             return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
         }},
        // The control's attributes as "dump" writes them, compared as text.
        {"attr", 4, 4, true,
         [](Self, const Words& w, std::size_t i, CControlUI* control, bool, std::string& why) -> std::optional<bool> {
             // The first attribute with the name decides. If this control has none by that name,
             // the line fails at once, even in a wait.
             for (const automation::ControlAttribute& attribute : automation::DescribeControl(control))
                 if (attribute.name == w[i + 3]) return attribute.text == w[i + 4];
             why = w[i + 2] + " is a " + automation::ControlKind(control) + " and has no attribute " + w[i + 3];
             return std::nullopt;
         },
         [](const Words& w, std::size_t i) {
             // On reading, only the attribute's name can be checked, not whether this control has
             // it, because the control is looked up when the line runs.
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
    // Runs on reading, so that Check may rely on the condition being known and its words being
    // there.
    if (words.size() < 2) return "missing condition";
    const Condition* condition = FindCondition(words[1]);
    if (!condition) return "unknown condition " + words[1];
    const std::size_t args = words.size() - 2;
    // A wait may have one word more than the condition takes: "wait visible Main 5" has two, one
    // for visible and one for the time. Optional words are filled first, so in "wait exited 5" the
    // 5 is the exit code, and a limit needs "wait exited 0 5".
    if (args < condition->minWords || args > condition->maxWords + (timed ? 1 : 0))
        return "wrong number of words for " + words[1];
    // words[1] is the condition and words[2] the window, so the control is words[3]. Conditions on
    // a control take at least two words, so it exists.
    if (condition->onControl && !automation::IsControlPath(words[3])) return "bad control name " + words[3];
    if (condition->check) return condition->check(words, 1);
    return {};
}

// A file that cannot be read leaves the commands loaded before as they were; LoadText is what
// replaces them.
bool CScenarioRunner::Load(const std::string& path, std::string* why) {
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        if (why) *why = "scenario: cannot read " + path;
        return false;
    }
    return LoadText(*text, why);
}

// Checks the whole script before any of it runs, so a misspelt last line is reported before the
// program is touched. It stops at the first bad line; only a true return means that m_commands
// holds the full script and m_next is back at its start.
bool CScenarioRunner::LoadText(const std::string& text, std::string* why) {
    m_commands.clear();
    std::string line;
    int number = 0;
    // Lines end at "\n"; a last line without one counts, an empty end does not.
    for (std::size_t at = 0; at < text.size();) {
        // Without a further line end, find returns npos and min turns it into the text's size. For
        // "a", a line end and "b", the first line is 0 to 1, the second 2 to 3, and at becomes 4,
        // which ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        line.assign(text, at, end - at);
        at = end + 1;
        ++number;
        // A UTF-8 byte order mark would otherwise become part of the first word and make the
        // command unknown.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        std::size_t start = line.find_first_not_of(" \t\r");
        // Blank and comment lines are skipped after being counted, so reported numbers match the
        // file. A # later in a line is an ordinary character.
        if (start == std::string::npos || line[start] == '#') continue;
        ScenarioCommand command;
        command.line = number;
        std::string reason;
        if (!SplitScenarioLine(line, command.words, &reason)) {
            if (why) *why = "scenario:" + std::to_string(number) + ": " + reason;
            return false;
        }
        // There is at least one word, because the line has a character that is not a blank.
        const std::string& name = command.words[0];
        const Command* kind = FindCommand(name);
        const std::size_t args = command.words.size() - 1;
        // The order matters: the count is tested before check is called, because the checks index
        // the words without testing the size.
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

// Stops at the first line of another kind. In a script of answer, pick, click, answer, the first
// two run here and the last waits its turn in Step, after the click.
void CScenarioRunner::Prelude() {
    while (m_next < m_commands.size() && FindCommand(m_commands[m_next].words[0])->when == Command::When::Prelude) {
        Execute(m_commands[m_next], false);
        ++m_next;
    }
}

// Only the first failure is kept and printed. Step and Finish may call this a second time for one
// line, once through Execute and once for an error taken from automation, and the earlier reason
// stands.
void CScenarioRunner::Fail(const ScenarioCommand& command, const std::string& why) {
    if (m_failed) return;
    m_failed = true;
    m_failure = "scenario:" + std::to_string(command.line) + ": " + why;
    std::fprintf(stderr, "%s\n", m_failure.c_str());
}

// Gives true, false for not now, or no value when the question cannot be answered. The condition's
// name is at w[i], and why must not be null here.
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
            // Both callers of this result matter: false lets a wait go on, and Check replaces the
            // reason with its own text. Once the program has ended no window can come, so the line
            // fails and the "no window" reason is kept.
            return ended ? std::optional<bool>(std::nullopt) : std::optional<bool>(false);
        }
        control = automation::FindControl(w[i + 1], w[i + 2]);
        // Unlike a missing window, a control missing from a window that exists is not waited for:
        // the line fails at once.
        if (!control) {
            *why = "window " + w[i + 1] + " has no control " + w[i + 2];
            return std::nullopt;
        }
    }
    return condition->holds(*this, w, i, control, ended, *why);
}

// Runs one command and reports a failure under its line number. It does not move m_next; that is
// left to Prelude, Step and Finish, so a waiting line can be run again.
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

// The first call sets the deadline and later calls for the same line compare the clock with it, so
// the program's loop keeps running meanwhile. Check uses the same two members, so m_waiting must
// be false again when a line is done, or the next wait would inherit an old deadline.
CScenarioRunner::Outcome CScenarioRunner::Sleep(const Words& w, bool ended, std::string& why) {
    long ms;
    if (!ParseInt(w[1], ms) || ms < 0) {
        why = "sleep takes milliseconds";
        return Outcome::Failed;
    }
    // Nothing is left to give time to, and Finish runs each line only once.
    if (ended) return Outcome::Done;
    if (!m_waiting) {
        m_waiting = true;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }
    if (std::chrono::steady_clock::now() < m_deadline) return Outcome::Wait;
    m_waiting = false;
    return Outcome::Done;
}

// Serves both expect, which looks once, and wait, which may be run many times until the condition
// holds or its time is up.
CScenarioRunner::Outcome CScenarioRunner::Check(const Words& w, bool waitForIt, bool ended, std::string& why) {
    // The "2" stands for the command and the condition's name. For "wait visible Main 5" this
    // gives 3, and the fourth word is the time limit; it is cut off so that the condition sees
    // only its own words.
    const std::size_t condWords = 2 + FindCondition(w[1])->maxWords;
    const bool timed = waitForIt && w.size() > condWords;
    const Words cond(w.begin(), timed ? w.begin() + static_cast<std::ptrdiff_t>(condWords) : w.end());
    std::optional<bool> holds = Evaluate(cond, 1, ended, &why);
    // No value means the condition cannot be decided, so even a wait fails without using up its
    // time.
    if (!holds) return Outcome::Failed;
    if (!waitForIt) {
        if (!*holds) why = "expected " + Join({w.begin() + 1, w.end()});
        return *holds ? Outcome::Done : Outcome::Failed;
    }
    if (*holds) {
        // The next wait or sleep must start with a deadline of its own.
        m_waiting = false;
        return Outcome::Done;
    }
    // Tested after the condition, so waits for exited, hidden or idle can still succeed after the
    // end.
    if (ended) {
        why = "waited for " + Join({w.begin() + 1, w.end()}) + ", but the program has exited";
        return Outcome::Failed;
    }
    if (!m_waiting) {
        // Ten seconds unless the line gives a limit. The limit is read only when the condition
        // does not hold at the first look; 0.5 becomes 500 milliseconds.
        double seconds = 10;
        if (timed && !ParseSeconds(w.back(), seconds)) {
            why = "wait time must be seconds";
            return Outcome::Failed;
        }
        m_waiting = true;
        m_deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    // The condition was evaluated before the clock is read, so one that comes true by the last
    // look still passes. A limit of 0 means a single look.
    if (std::chrono::steady_clock::now() >= m_deadline) {
        m_waiting = false;
        why = "timed out waiting for " + Join({w.begin() + 1, w.end()});
        return Outcome::Failed;
    }
    return Outcome::Wait;
}

// Runs lines until one has to wait, the program should get a turn, or the script is over. Returns
// 5 while a line waits, 0 when the program may react first, and -1 once the script is done or has
// failed.
int CScenarioRunner::Step() {
    while (!m_failed && m_next < m_commands.size()) {
        const ScenarioCommand& command = m_commands[m_next];
        Outcome outcome = Execute(command, false);
        // An error noted by automation is charged to the line just run, even if that line itself
        // succeeded or is still waiting.
        if (auto error = automation::TakeError()) Fail(command, *error);
        if (m_failed || outcome == Outcome::Failed) break;
        // m_next stays where it is, so the next call runs this line again.
        if (outcome == Outcome::Wait) return 5;
        ++m_next;
        // Let the program react to what the seller did before the next line.
        if (FindCommand(command.words[0])->letsProgramReact) return 0;
    }
    if (m_failed || m_next >= m_commands.size()) {
        // Step may be called again after the end, and the quit must be posted only once. If the
        // last line lets the program react, it gets its turn first, because the quit is posted by
        // the following call.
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

// Runs the remaining lines with ended set, once each. Lines that act on the program fail now,
// while conditions, boxes and queued answers still work; no line can return Wait in this state.
int CScenarioRunner::Finish(int programExitCode) {
    // Set before the loop because the exited condition compares with it.
    m_exitCode = programExitCode;
    const bool endedByScript = m_scriptEnded;
    while (!m_failed && m_next < m_commands.size()) {
        Execute(m_commands[m_next], true);
        if (auto error = automation::TakeError()) Fail(m_commands[m_next], *error);
        ++m_next;
    }
    // A failed script gives 3 whatever the program returned. Otherwise the result is 0 if the
    // script ended the program, or the program's own code if it ended by itself: leaving with 2
    // while "wait exited 2" is the last line passes and still returns 2.
    if (m_failed) return 3;
    return endedByScript ? 0 : programExitCode;
}

}  // namespace kit
