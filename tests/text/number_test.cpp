/*
 * Checks that the integer parsers skip leading spaces, take an optional sign, stop at the first
 * character that is not a digit, give 0 when there is no number and clamp at the limits of their
 * type.
 */
#include "text/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(Number, LeadingIntegerReadsLikeTheMarketplaceFields) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        std::int64_t value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"  -5", -5},
        {"+7", 7},
        {"1578873600", 1578873600},
        {"2147483648", 2147483648LL},  // past 2038: no 32-bit wrap
        {"4294967296", 4294967296LL},
        {"9223372036854775807", kMax},
        {"99999999999999999999", kMax},
        {"-9223372036854775808", kMin},
        {"-99999999999999999999", kMin},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseLeadingInteger(c.text), c.value) << c.text;
    // This value fits in 64 bits, so the clamp has to happen on narrowing: a plain cast to a
    // 32-bit int would give 1215752191.
    EXPECT_EQ(ParseLeadingInt("99999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ(ParseLeadingInt("-99999999999"), std::numeric_limits<int>::min());
    EXPECT_EQ(ParseLeadingInt("2001x"), 2001);
}

}  // namespace
