#pragma once
// Decimal numbers as the marketplace and the game sites write them in text
// fields: read leniently, never failing.

#include <cstdint>
#include <string>
#include <string_view>

// Optional leading white space and sign, then the leading digits; no digits
// gives 0. Values beyond the 64-bit range saturate instead of wrapping.
std::int64_t ParseLeadingInteger(std::string_view text);
// The same, saturated to the range of int (statuses and ids).
int ParseLeadingInt(std::string_view text);

// A price or time box's text read by the leading-number rule: optional blanks,
// sign, digits, a fraction and an exponent; text that does not start with a
// number reads as 0. The result is held in single precision; a value a float
// cannot hold reads as 0.
float ReadLeadingFloat(const std::string& text);
