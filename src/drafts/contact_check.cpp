#include "drafts/contact_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kShortestAccount = 5;
constexpr std::size_t kMobileDigits = 11;
// "138 - 1234 - 5678" still reads as one number; wider gaps part two numbers.
constexpr std::size_t kWidestGap = 3;

// Full-width forms as their ASCII selves, the ideographic space as a blank and
// latin letters in lower case: sellers switch input methods mid-word.
char16_t Fold(char16_t c) {
    if (c >= u'\uFF01' && c <= u'\uFF5E')
        c = static_cast<char16_t>(c - 0xFEE0);
    else if (c == u'\u3000')
        c = u' ';
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return c;
}

bool IsLatinLetter(char16_t c) {
    c = Fold(c);
    return c >= u'a' && c <= u'z';
}

bool IsAsciiDigit(char16_t c) {
    c = Fold(c);
    return c >= u'0' && c <= u'9';
}

bool IsIdChar(char16_t c) {
    return IsLatinLetter(c) || IsAsciiDigit(c) || Fold(c) == u'_' || Fold(c) == u'-';
}

bool IsGap(char16_t c) {
    c = Fold(c);
    return c == u' ' || c == u'\t' || c == u'-';
}

bool IsSeparator(char16_t c) {
    return std::u16string_view(u" \t:-=+/()[]~【】").find(Fold(c)) != std::u16string_view::npos;
}

// Arabic and Chinese numerals are told apart where a run ends: "第一13812345678"
// still holds a mobile number, "138123456789" does not.
enum class Kind { kNone, kArabic, kChinese };

struct Numeral {
    Kind kind;
    int value;
};

constexpr std::u16string_view kChineseNumerals[] = {u"零〇", u"一壹", u"二贰", u"三叁", u"四肆",
                                                    u"五伍", u"六陆", u"七柒", u"八捌", u"九玖"};

Numeral NumeralOf(char16_t c) {
    if (IsAsciiDigit(c)) return {Kind::kArabic, Fold(c) - u'0'};
    for (int value = 0; value < 10; ++value)
        if (kChineseNumerals[value].find(c) != std::u16string_view::npos) return {Kind::kChinese, value};
    return {Kind::kNone, -1};
}

bool IsNumeral(char16_t c) { return NumeralOf(c).kind != Kind::kNone; }

bool StartsWith(const std::u16string& text, std::size_t i, std::u16string_view word) {
    if (i + word.size() > text.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (Fold(text[i + k]) != word[k]) return false;
    return true;
}

// Where the numerals of the run starting at i stand, the first `most` of them;
// the run goes on across narrow gaps of blanks and hyphens.
std::vector<std::size_t> NumeralRun(const std::u16string& text, std::size_t i, std::size_t most = SIZE_MAX) {
    std::vector<std::size_t> at;
    while (i < text.size() && at.size() < most) {
        if (IsNumeral(text[i])) {
            at.push_back(i++);
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && j - i < kWidestGap && IsGap(text[j])) ++j;
        if (at.empty() || j == i || j == text.size() || !IsNumeral(text[j])) break;
        i = j;
    }
    return at;
}

// The length of a mobile number starting at i, or 0.
std::size_t MobileMatch(const std::u16string& text, std::size_t i) {
    const Numeral first = NumeralOf(text[i]);
    if (first.value != 1 || (i > 0 && NumeralOf(text[i - 1]).kind == first.kind)) return 0;
    const std::vector<std::size_t> at = NumeralRun(text, i, kMobileDigits);
    if (at.size() < kMobileDigits || NumeralOf(text[at[1]]).value < 3) return 0;
    const std::size_t last = at[kMobileDigits - 1];
    if (last + 1 < text.size() && NumeralOf(text[last + 1]).kind == NumeralOf(text[last]).kind) return 0;
    return last + 1 - i;
}

// Game figures read with their unit ("100000金币", "12000 战力", "50w"); a
// unit is told by its first character.
bool StartsWithUnit(const std::u16string& text, std::size_t i) {
    while (i < text.size() && Fold(text[i]) == u' ') ++i;
    return i < text.size() &&
           std::u16string_view(u"金点券钻战赛季元块万亿千百个款级星分场局次天皮英胜wk").find(Fold(text[i])) !=
               std::u16string_view::npos;
}

// The end of an account of numerals starting at i, or 0.
std::size_t NumeralAccountEnd(const std::u16string& text, std::size_t i) {
    std::vector<std::size_t> at = NumeralRun(text, i);
    if (at.empty()) return 0;
    // Only the last group is the figure: "vx 12345 2023赛季" still names an account.
    if (StartsWithUnit(text, at.back() + 1)) {
        while (at.size() > 1 && at[at.size() - 2] + 1 == at.back()) at.pop_back();
        at.pop_back();
    }
    return at.size() >= kShortestAccount ? at.back() + 1 : 0;
}

// The end of an account name starting at i (WeChat ids start with a letter),
// or 0.
std::size_t IdAccountEnd(const std::u16string& text, std::size_t i) {
    if (i == text.size() || !IsLatinLetter(text[i])) return 0;
    std::size_t end = i;
    while (end < text.size() && IsIdChar(text[end])) ++end;
    return end - i >= kShortestAccount ? end : 0;
}

struct Keyword {
    std::u16string_view text;  // folded
    bool numeralsOnly;         // "q" beside letters is too common to mean QQ
};
constexpr Keyword kKeywords[] = {{u"qq", false},   {u"q", true},     {u"扣扣", false}, {u"企鹅", false},
                                 {u"微信", false}, {u"薇信", false}, {u"v信", false},  {u"vx", false},
                                 {u"wx", false},   {u"加我", false}, {u"联系", false}, {u"私聊", false}};

// Words that may stand between a keyword and its account ("QQ号码是", "联系方式").
constexpr std::u16string_view kFillers[] = {u"号", u"码", u"是", u"为", u"我", u"的", u"方式", u"账", u"帐"};

const Keyword* KeywordAt(const std::u16string& text, std::size_t i) {
    for (const Keyword& keyword : kKeywords) {
        if (!StartsWith(text, i, keyword.text)) continue;
        const std::size_t end = i + keyword.text.size();
        // "avx512", "1q2w", "QQbrowser", "vxworks": part of a longer latin word.
        if (IsLatinLetter(keyword.text.front()) && i > 0 &&
            (IsLatinLetter(text[i - 1]) || IsAsciiDigit(text[i - 1])))
            continue;
        if (IsLatinLetter(keyword.text.back()) && end < text.size() && IsLatinLetter(text[end])) continue;
        return &keyword;
    }
    return nullptr;
}

std::size_t FillerAt(const std::u16string& text, std::size_t i) {
    for (std::u16string_view filler : kFillers)
        if (StartsWith(text, i, filler)) return filler.size();
    return 0;
}

// The length of a keyword-and-account match at i, or 0. Keywords may follow
// one another ("加我vx", "联系Q"); any but a lone "q" takes an id.
std::size_t KeywordMatch(const std::u16string& text, std::size_t i) {
    const Keyword* keyword = KeywordAt(text, i);
    if (!keyword) return 0;
    bool numeralsOnly = keyword->numeralsOnly;
    std::size_t j = i + keyword->text.size();
    while (j < text.size()) {
        if (IsSeparator(text[j])) {
            ++j;
        } else if (const std::size_t n = FillerAt(text, j)) {
            j += n;
        } else if (const Keyword* next = KeywordAt(text, j)) {
            numeralsOnly = numeralsOnly && next->numeralsOnly;
            j += next->text.size();
        } else {
            break;
        }
    }
    std::size_t end = NumeralAccountEnd(text, j);
    if (!end && !numeralsOnly) end = IdAccountEnd(text, j);
    return end ? end - i : 0;
}

}  // namespace

std::optional<std::u16string> FindContactDetails(const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (const std::size_t n = KeywordMatch(text, i)) return text.substr(i, n);
        if (const std::size_t n = MobileMatch(text, i)) return text.substr(i, n);
    }
    return std::nullopt;
}
