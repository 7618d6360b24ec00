#include "text/number.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

std::int64_t ParseLeadingInteger(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    // Accumulate towards the negative side, which has room for the whole range.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const int digit = text[pos] - '0';
        if (value < (kMin + digit) / 10) {
            saturated = true;
            value = kMin;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (saturated || value == kMin) return std::numeric_limits<std::int64_t>::max();
    return -value;
}

int ParseLeadingInt(std::string_view text) {
    const std::int64_t value = ParseLeadingInteger(text);
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

float ReadLeadingFloat(const std::string& text) {
    // strtod alone would also take "inf", "nan" and hexadecimal numbers, which
    // no seller means by a price; a number starts with a sign, a digit or a point.
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    std::size_t first = pos;
    if (first < text.size() && (text[first] == '+' || text[first] == '-')) ++first;
    if (first >= text.size()) return 0;
    const bool digit = std::isdigit(static_cast<unsigned char>(text[first]));
    const bool point = text[first] == '.' && first + 1 < text.size() &&
                       std::isdigit(static_cast<unsigned char>(text[first + 1]));
    if (!digit && !point) return 0;
    if (digit && text[first] == '0' && first + 1 < text.size() && (text[first + 1] == 'x' || text[first + 1] == 'X'))
        return 0;  // "0x…" reads as the 0 in front of it
    const std::string rest = text.substr(pos);
    const double value = std::strtod(rest.c_str(), nullptr);
    const float single = static_cast<float>(value);
    return std::isfinite(single) ? single : 0.0f;
}
