/*
 * Checks hex writing and reading against each other and against fixed tables. The writers come in
 * three shapes, returning a string, appending to one and filling a raw buffer; the reader fills a
 * buffer the caller has sized at half the text's length and reports whether the whole text was
 * acceptable. Which letter cases count as digits is chosen by the caller, down to the single-digit
 * lookup.
 */
#include "text/hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

TEST(Hex, WritesEachByteAsTwoDigitsHighNibbleFirstInTheCaseAsked) {
    const struct {
        std::string bytes;
        const char* upper;
        const char* lower;
    } cases[] = {
        {"", "", ""},
        {std::string(1, '\0'), "00", "00"},
        {"\x0F\xF0", "0FF0", "0ff0"},
        {"\xAB\xCD\xEF", "ABCDEF", "abcdef"},
        {"\x01\x23\x45\x67\x89", "0123456789", "0123456789"},
        {"a\xFF", "61FF", "61ff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToHex(c.bytes, HexCase::Upper), c.upper);
        EXPECT_EQ(ToHex(c.bytes, HexCase::Lower), c.lower);
        // The percent sign already in the string proves that AppendHex adds to the end: for the
        // byte 0x0F the text becomes %0F, with the leading zero kept.
        std::string appended = "%";
        for (const char byte : c.bytes) AppendHex(appended, static_cast<unsigned char>(byte), HexCase::Upper);
        EXPECT_EQ(appended, std::string("%") + c.upper);
    }
}

TEST(Hex, WriteHexFillsExactlyTwiceTheCountAndReturnsTheEnd) {
    char out[8];
    std::fill(std::begin(out), std::end(out), '#');
    const char* end = WriteHex(out, "\x9A\x5C", 2, HexCase::Lower);
    EXPECT_EQ(end, out + 4);
    // Two bytes make four digits. The four "#" left over show that nothing is written past them,
    // not even a terminating NUL, so callers must use the returned end.
    EXPECT_EQ(std::string(out, 8), "9a5c####");
}

TEST(Hex, EveryByteRoundTripsInBothCases) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (const HexCase letters : {HexCase::Upper, HexCase::Lower}) {
        const std::string hex = ToHex(all, letters);
        ASSERT_EQ(hex.size(), 512u);
        std::string back(256, '\0');
        ASSERT_TRUE(ReadHex(hex, back.data(), HexDigits::EitherCase));
        EXPECT_EQ(back, all);
        // The lower-case text contains letters, for instance 0a for byte 10, so the strict reader
        // has to refuse it, while it takes the upper-case text.
        EXPECT_EQ(ReadHex(hex, back.data(), HexDigits::UpperOnly), letters == HexCase::Upper);
    }
}

TEST(Hex, ReadsOnlyWholePairsOfTheDigitsItAccepts) {
    const struct {
        std::string text;
        HexDigits accepted;
        bool ok;
        std::string bytes;  // when ok
    } cases[] = {
        {"", HexDigits::UpperOnly, true, ""},
        {"00FF7f", HexDigits::EitherCase, true, std::string("\x00\xFF\x7F", 3)},
        {"0A", HexDigits::UpperOnly, true, "\x0A"},
        {"0a", HexDigits::UpperOnly, false, ""},
        {"0a", HexDigits::EitherCase, true, "\x0A"},
        {"ABC", HexDigits::UpperOnly, false, ""},  // odd length
        {"A", HexDigits::EitherCase, false, ""},
        {"0G", HexDigits::EitherCase, false, ""},
        {"g0", HexDigits::EitherCase, false, ""},
        {"0x", HexDigits::EitherCase, false, ""},
        {"-1", HexDigits::EitherCase, false, ""},
        {" 1", HexDigits::EitherCase, false, ""},
        {std::string("1\0", 2), HexDigits::EitherCase, false, ""},
        {"11\xC3\xA9", HexDigits::EitherCase, false, ""},
    };
    for (const auto& c : cases) {
        // Half the length, rounded down, is all the room ReadHex gets: "ABC" leaves one byte.
        // After a refusal the buffer's contents are not checked, so callers should not rely on
        // them.
        std::string out(c.text.size() / 2, '\0');
        EXPECT_EQ(ReadHex(c.text, out.data(), c.accepted), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
    }
}

// The characters just outside each range of digits are the ones an
// off-by-one would take.
TEST(Hex, DigitValuesStopAtTheEdgesOfEachRange) {
    const struct {
        char c;
        int upperOnly;
        int eitherCase;
    } cases[] = {
        {'0', 0, 0},   {'9', 9, 9},   {'A', 10, 10}, {'F', 15, 15}, {'a', -1, 10},
        {'f', -1, 15}, {'/', -1, -1}, {':', -1, -1}, {'@', -1, -1}, {'G', -1, -1},
        {'`', -1, -1}, {'g', -1, -1}, {'\0', -1, -1}, {'\xB0', -1, -1},
    };
    // The byte 0xB0 is negative where char is signed, and its low seven bits equal the digit 0
    // (0x30), so neither a signed table index nor a mask would do.
    for (const auto& c : cases) {
        EXPECT_EQ(HexDigitValue(c.c, HexDigits::UpperOnly), c.upperOnly) << c.c;
        EXPECT_EQ(HexDigitValue(c.c, HexDigits::EitherCase), c.eitherCase) << c.c;
    }
}

}  // namespace
