/*
 * Searches a text from left to right for its first contact-like part and returns that part
 * unchanged. At each position FindContactDetails tries a keyword with an account, then, where a
 * run of digits starts, a grouped mobile number and last the plain run. The matchers return a
 * length in UTF-16 units, with 0 for no match, so the caller can cut the piece straight out of the
 * text.
 */
#include "publish/contact_check.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::size_t kShortestNumber = 5;
constexpr std::size_t kLongestNumber = 11;
constexpr std::size_t kShortestAccount = 5;
constexpr std::size_t kMobileDigits = 11;

bool IsDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９'); }

// The digit's value, full-width ones included.
int DigitValue(char16_t c) { return c <= u'9' ? c - u'0' : c - u'０'; }

bool IsLatinLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Only ASCII digits count here, unlike in IsDigit, so a full-width digit ends an account.
bool IsAccountChar(char16_t c) {
    return IsLatinLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

bool IsSeparator(char16_t c) {
    for (char16_t s : std::u16string_view(u" \t\u3000:：-=+号码是"))
        if (c == s) return true;
    return false;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

struct Keyword {
    // Only the text being searched goes through Lower, so a capital letter here would never match.
    std::u16string_view text;  // lower case
    bool latin;
};
constexpr std::array<Keyword, 3> kKeywords = {{{u"微信", false}, {u"qq", true}, {u"vx", true}}};

// The length of a keyword-and-account match at i, or 0.
std::size_t KeywordMatch(const std::u16string& text, std::size_t i) {
    for (const Keyword& keyword : kKeywords) {
        const std::size_t n = keyword.text.size();
        if (i + n > text.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < n && same; ++k) same = Lower(text[i + k]) == keyword.text[k];
        if (!same) continue;
        // "avx", "QQbrowser": the latin keyword is part of a word.
        if (keyword.latin && i > 0 && IsLatinLetter(text[i - 1])) continue;
        std::size_t j = i + n;
        std::size_t separators = 0;
        // A hyphen is both a separator and an account character. Leading ones are used up here and
        // do not count towards the account: "QQ:-ab12" leaves "ab12", one short of five.
        while (j < text.size() && IsSeparator(text[j])) {
            ++j;
            ++separators;
        }
        // With no separator the account must not start with a letter: "vx12345" goes on, "vxworks"
        // does not, and "vx works" does.
        if (keyword.latin && separators == 0 && j < text.size() && IsLatinLetter(text[j])) continue;
        std::size_t end = j;
        while (end < text.size() && IsAccountChar(text[end])) ++end;
        // The length runs from the keyword on: "vx: ab_12" gives 2 + 2 + 5 = 9.
        if (end - j >= kShortestAccount) return end - i;
    }
    return 0;
}

// The length of a grouped mobile number at i (the start of a digit run), or 0.
// Ungrouped ones are digit runs already.
std::size_t GroupedMobileMatch(const std::u16string& text, std::size_t i) {
    std::size_t digits = 0;
    std::size_t j = i;
    bool grouped = false;
    std::u16string value;
    while (j < text.size() && digits < kMobileDigits) {
        if (IsDigit(text[j])) {
            // Stored as ASCII, so the prefix test below works for full-width digits too.
            value.push_back(static_cast<char16_t>(u'0' + DigitValue(text[j])));
            ++digits;
            ++j;
        } else if ((text[j] == u' ' || text[j] == u'-') && digits > 0 && j + 1 < text.size() &&
                   IsDigit(text[j + 1])) {
            // A separator is taken only between two digits, so a double blank ends the number.
            grouped = true;
            ++j;
        } else {
            break;
        }
    }
    if (!grouped || digits != kMobileDigits) return 0;
    if (j < text.size() && IsDigit(text[j])) return 0;  // more digits: not a phone number
    // The second digit must be 3 to 9: "138 1234 5678" passes and returns 13, its length with
    // blanks, while "128 1234 5678" gives 0.
    if (value[0] != u'1' || value[1] < u'3' || value[1] > u'9') return 0;
    return j - i;
}

}  // namespace

std::optional<std::u16string> FindContactDetails(const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (const std::size_t n = KeywordMatch(text, i)) return text.substr(i, n);
        // Digits are examined only from the start of their run; otherwise the last 11 digits of a
        // 12-digit number would pass as a match.
        if (!IsDigit(text[i]) || (i > 0 && IsDigit(text[i - 1]))) continue;
        // Tried before the plain run, which would cut "13812 345678" down to "13812".
        if (const std::size_t n = GroupedMobileMatch(text, i)) return text.substr(i, n);
        std::size_t run = 0;
        while (i + run < text.size() && IsDigit(text[i + run])) ++run;
        if (run >= kShortestNumber && run <= kLongestNumber) return text.substr(i, run);
    }
    return std::nullopt;
}
