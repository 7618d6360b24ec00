/*
 * Turns one scenario line into words and reads numbers and hex digits from text. SplitScenarioLine
 * walks the line with a single index; at a backslash inside a quoted word it lends that index to
 * Unescape, which moves it past the escape and appends UTF-8 to the word. The first problem ends
 * the split with a reason in why, which may be null.
 */
#include "automation/scenario_lexer.h"

#include <cstdlib>

#include "text/encoding.h"

namespace kit {

namespace scenario {

bool ParseInt(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    // The whole word must be used up: 12x stops at x and is refused, though value then already
    // holds 12. Callers should read value only after true.
    return end && *end == '\0';
}

bool ParseSeconds(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The comparison also refuses a NaN, which strtod can read, because no comparison with it
    // holds.
    return end && *end == '\0' && value >= 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

}  // namespace scenario

namespace {

using scenario::HexDigit;

// The four hex digits of a \u escape at line[i]; -1 when they are not there.
long Utf16Unit(const std::string& line, std::size_t i) {
    if (i + 4 > line.size()) return -1;
    long unit = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        // Each digit shifts the earlier ones up by four bits: 00e9 gives 14 * 16 + 9 = 233.
        const int digit = HexDigit(line[k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The escape after a backslash in a quoted word, line[i] on: \" \\ \r \n \t
// and \uXXXX (one UTF-16 unit; a character beyond it as two escapes, high
// surrogate first). Appends what it stands for and moves i past it.
bool Unescape(const std::string& line, std::size_t& i, std::string& word, std::string* why) {
    auto bad = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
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
    // From here i is behind the four digits, so the messages below step back with i - 4 to quote
    // them.
    i += 4;
    if (unit == 0) return bad("\\u0000 is not allowed");
    if (unit >= 0xDC00 && unit <= 0xDFFF) return bad("\\u" + line.substr(i - 4, 4) + " is a low surrogate without a high one");
    if (unit < 0xD800 || unit > 0xDBFF) {
        word += ToUtf8(std::u16string(1, static_cast<char16_t>(unit)));
        return true;
    }
    const long low = line.compare(i, 2, "\\u") == 0 ? Utf16Unit(line, i + 2) : -1;
    if (low < 0xDC00 || low > 0xDFFF)
        return bad("\\u" + line.substr(i - 4, 4) + " is a high surrogate without a low one after it");
    i += 6;
    word += ToUtf8(std::u16string{static_cast<char16_t>(unit), static_cast<char16_t>(low)});
    return true;
}

}  // namespace

bool SplitScenarioLine(const std::string& line, std::vector<std::string>& words, std::string* why) {
    // After a failure words still holds those read before the bad one, so the result counts only
    // when true is returned.
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string word;
        // Only a quote at the start of a word opens quoting. In ab"c it is an ordinary character,
        // and so is a backslash outside quotes.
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
            if (!closed) {
                if (why) *why = "unterminated quoted word";
                return false;
            }
            // Refuses "a"b instead of guessing whether one word or two were meant.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (why) *why = "a quoted word must be followed by a blank";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word.push_back(line[i++]);
        }
        // A pair of quotes with nothing between them arrives here as an empty word; unquoted text
        // cannot produce one.
        words.push_back(std::move(word));
    }
    return true;
}

}  // namespace kit
