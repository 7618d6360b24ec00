/*
 * Pins down the converters between UTF-8, GBK (code page 936) and UTF-16, plus URL decoding,
 * percent-encoding and case-blind comparison, mostly through tables of inputs and exact results.
 * For the plain converters an empty or null source returns false and leaves the output untouched,
 * while malformed or unmappable text still succeeds with a substitute: U+FFFD where the target is
 * Unicode, "?" where it is GBK. The tests share only constants, so they can run in any order.
 */
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "中文" in each encoding.
const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
const std::string kChineseGbk = "\xD6\xD0\xCE\xC4";
const std::u16string kChineseWide = u"\u4E2D\u6587";

TEST(Encoding, ChineseWordRoundTripsBetweenAllThreeEncodings) {
    std::string gbk, utf8;
    std::u16string wide;
    ASSERT_TRUE(Utf8ToGbk(kChineseUtf8.data(), kChineseUtf8.size(), gbk));
    EXPECT_EQ(gbk, kChineseGbk);
    ASSERT_TRUE(GbkToUtf8(kChineseGbk.data(), kChineseGbk.size(), utf8));
    EXPECT_EQ(utf8, kChineseUtf8);
    ASSERT_TRUE(AnsiToWide(kChineseGbk.data(), kChineseGbk.size(), wide));
    EXPECT_EQ(wide, kChineseWide);
    ASSERT_TRUE(Utf8ToWide(kChineseUtf8.data(), kChineseUtf8.size(), wide));
    EXPECT_EQ(wide, kChineseWide);
    ASSERT_TRUE(WideToGbk(kChineseWide.data(), kChineseWide.size(), gbk));
    EXPECT_EQ(gbk, kChineseGbk);
    ASSERT_TRUE(WideToUtf8(kChineseWide.data(), kChineseWide.size(), utf8));
    EXPECT_EQ(utf8, kChineseUtf8);
    EXPECT_EQ(Utf8ToWideString(kChineseUtf8), kChineseWide);
    EXPECT_EQ(ToUtf8(kChineseWide), kChineseUtf8);
    EXPECT_EQ(Utf8ToWideString(kChineseUtf8), kChineseWide);
}

TEST(Encoding, AsciiPassesThroughUnchangedAndOutputIsOverwritten) {
    const std::string ascii = "Hello, world! 123";
    // At 44 characters against 17, the old text would leave a visible tail if a converter wrote
    // over it without shortening the string, and would show in front if it appended.
    std::string out = "old contents that are longer than the result";
    ASSERT_TRUE(Utf8ToGbk(ascii.data(), ascii.size(), out));
    EXPECT_EQ(out, ascii);
    out = "old contents that are longer than the result";
    ASSERT_TRUE(GbkToUtf8(ascii.data(), ascii.size(), out));
    EXPECT_EQ(out, ascii);
}

// Every ASCII code is the same byte in all three encodings, and one character
// beyond ASCII anywhere in a text sends the whole text through the converter.
TEST(Encoding, AsciiCodesMapToThemselvesAndOneWideCharacterAnywhereIsConverted) {
    std::string all;
    // Starts at 0, so the text opens with a NUL and a converter that measured it as a C string
    // would find nothing.
    for (int c = 0; c < 0x80; ++c) all += static_cast<char>(c);
    const std::u16string allWide(all.begin(), all.end());
    std::string out;
    std::u16string wide;
    ASSERT_TRUE(Utf8ToGbk(all.data(), all.size(), out));
    EXPECT_EQ(out, all);
    ASSERT_TRUE(WideToGbk(allWide.data(), allWide.size(), out));
    EXPECT_EQ(out, all);
    ASSERT_TRUE(AnsiToWide(all.data(), all.size(), wide));
    EXPECT_EQ(wide, allWide);

    const struct {
        const char* where;
        std::string utf8, gbk;
        std::u16string wide;
    } cases[] = {
        {"first", kChineseUtf8 + "Annie", kChineseGbk + "Annie", kChineseWide + u"Annie"},
        {"middle", "Goth " + kChineseUtf8 + " Annie", "Goth " + kChineseGbk + " Annie", u"Goth " + kChineseWide + u" Annie"},
        {"last", "Annie" + kChineseUtf8, "Annie" + kChineseGbk, u"Annie" + kChineseWide},
        {"euro, not ASCII in code page 936", "x\xE2\x82\xAC", "x\x80", u"x\u20AC"},
    };
    // The euro row changes size: three UTF-8 bytes, E2 82 AC, become the one GBK byte 0x80, which
    // stands alone and does not lead a pair.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(Utf8ToGbk(c.utf8.data(), c.utf8.size(), out));
        EXPECT_EQ(out, c.gbk);
        ASSERT_TRUE(WideToGbk(c.wide.data(), c.wide.size(), out));
        EXPECT_EQ(out, c.gbk);
        ASSERT_TRUE(AnsiToWide(c.gbk.data(), c.gbk.size(), wide));
        EXPECT_EQ(wide, c.wide);
    }
}

TEST(Encoding, ExplicitLengthIsHonouredIncludingEmbeddedNul) {
    const std::string text("ab\0cd", 5);
    std::string out;
    // Length 3 takes a, b and the NUL and must stop before c; the second call takes all five
    // characters.
    ASSERT_TRUE(Utf8ToGbk(text.data(), 3, out));
    EXPECT_EQ(out, std::string("ab\0", 3));
    std::u16string wide;
    ASSERT_TRUE(Utf8ToWide(text.data(), text.size(), wide));
    EXPECT_EQ(wide, std::u16string(u"ab\0cd", 5));
}

TEST(Encoding, EmptyOrMissingSourceFailsAndLeavesOutputAlone) {
    std::string narrow = "keep";
    std::u16string wide = u"keep";
    EXPECT_FALSE(WideToUtf8(u"", 0, narrow));
    EXPECT_FALSE(WideToUtf8(nullptr, 3, narrow));
    EXPECT_FALSE(WideToGbk(u"", 0, narrow));
    EXPECT_FALSE(GbkToUtf8("", 0, narrow));
    EXPECT_FALSE(Utf8ToGbk("", 0, narrow));
    EXPECT_FALSE(Utf8ToGbk(nullptr, 4, narrow));
    // One check serves the six calls above: a failed conversion may not clear or change the text
    // the caller already had.
    EXPECT_EQ(narrow, "keep");
    EXPECT_FALSE(AnsiToWide("", 0, wide));
    EXPECT_FALSE(Utf8ToWide("", 0, wide));
    EXPECT_EQ(wide, u"keep");
    // These return the text itself and have no flag for failure, so an empty source gives an empty
    // result.
    EXPECT_TRUE(Utf8ToWideString("").empty());
    EXPECT_TRUE(ToUtf8(u"").empty());
    EXPECT_TRUE(Utf8ToWideString("").empty());
}

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string wide;
};

// Malformed UTF-8 never fails: each maximal ill-formed part becomes one U+FFFD
// and decoding resumes at the byte that broke the sequence.
TEST(Encoding, MalformedUtf8BecomesReplacementCharacters) {
    // E4 B8 is a valid start of a three-byte character, so both bytes share one U+FFFD and the z
    // survives. C0 can never start a character, and after ED or F4 the next byte may only be 80-9F
    // or 80-8F, so in those rows every byte gets its own U+FFFD.
    const Utf8Case cases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"truncated three-byte then ascii", "\xE4\xB8z", u"\uFFFDz"},
        {"truncated at end", "x\xE4\xB8", u"x\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
        {"four-byte character", "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        std::u16string out;
        EXPECT_TRUE(Utf8ToWide(c.utf8.data(), c.utf8.size(), out)) << c.name;
        EXPECT_EQ(out, c.wide) << c.name;
    }
}

TEST(Encoding, LoneSurrogateEncodesAsReplacementInUtf8) {
    // D800 needs a low surrogate after it and finds b; DC00 has no high surrogate before it. Each
    // becomes EF BF BD on its own, and the b between them is kept.
    const std::u16string wide = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    std::string out;
    ASSERT_TRUE(WideToUtf8(wide.data(), wide.size(), out));
    // The literal is split because b is a hex digit and would be read as part of the escape before
    // it.
    EXPECT_EQ(out, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Encoding, CharactersCodePage936LacksBecomeQuestionMarks) {
    // Korean, an emoji (one "?" per UTF-16 unit) and a lone surrogate.
    const std::u16string wide = u"a\uD55C\U0001F600b" + std::u16string(1, char16_t(0xDC00)) + u"\u4E2D";
    std::string out;
    ASSERT_TRUE(WideToGbk(wide.data(), wide.size(), out));
    // Unit by unit: a, one "?" for the Korean syllable, two for the emoji's surrogate pair, b, one
    // for the lone surrogate, then D6 D0.
    EXPECT_EQ(out, "a???b?\xD6\xD0");

    const std::string utf8 = "\xED\x95\x9C\xE6\x96\x87";  // Korean "han", then "文"
    ASSERT_TRUE(Utf8ToGbk(utf8.data(), utf8.size(), out));
    EXPECT_EQ(out, "?\xCE\xC4");
}

// A GBK trail byte lies between 0x40 and 0xFE, without 0x7F. After the lead D6, the digit 1 (0x31)
// is below that range, so only D6 is replaced and the digit is read afresh; the letter a (0x61) is
// inside it and completes a character.
TEST(Encoding, MalformedGbkBecomesReplacementCharacters) {
    struct {
        const char* name;
        std::string gbk;
        std::u16string wide;
    } const cases[] = {
        {"euro sign of code page 936", "\x80", u"\u20AC"},
        {"lead byte at the end", "a\xD6", u"a\uFFFD"},
        {"lead byte before a digit keeps the digit", "\xD6" "1", u"\uFFFD1"},
        {"letters are valid trail bytes", "\xD6" "a", u"\u8B05"},
        {"byte 0xFF", "\xFF" "b", u"\uFFFDb"},
        {"middle dot", "\xA1\xA4", u"\u00B7"},
    };
    for (const auto& c : cases) {
        std::u16string out;
        EXPECT_TRUE(AnsiToWide(c.gbk.data(), c.gbk.size(), out)) << c.name;
        EXPECT_EQ(out, c.wide) << c.name;
    }
    std::string utf8;
    ASSERT_TRUE(GbkToUtf8("\xD6", 1, utf8));
    EXPECT_EQ(utf8, "\xEF\xBF\xBD");
}

TEST(Encoding, UrlDecodeToGbkDecodesPlusAndEscapes) {
    struct {
        const char* in;
        std::string out;
    } const cases[] = {
        {"a+b", "a b"},
        {"x%2Fy%2fz", "x/y/z"},
        {"%e4%b8%ad", "\xD6\xD0"},
        {"%E4%B8%AD", "\xD6\xD0"},
        {"%E4%B8%AD%E6%96%87+1", kChineseGbk + " 1"},
        {"plain", "plain"},
        // Outside the callers' format: kept as written, never read past the end.
        {"100%", "100%"},
        {"a%4", "a%4"},
        {"%zz%41", "%zzA"},
    };
    for (const auto& c : cases) {
        std::string out = "stale";
        // Escapes yield UTF-8 bytes that are then converted: %E4%B8%AD becomes E4 B8 AD, then D6
        // D0. The length 64 exceeds each input, so the decoder has to end at the NUL.
        EXPECT_TRUE(UrlDecodeToGbk(c.in, 64, out)) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(Encoding, UrlDecodeStopsAtTheTerminatorNotAtLen) {
    // A buffer whose bytes after the NUL must never be decoded.
    const char buffer[] = {'%', '4', '\0', '1', 'x', '\0'};
    std::string out;
    // Length 1 would cover only the percent sign, yet the 4 is kept too. The NUL cuts the escape
    // short, so the 4 is not paired with the 1 behind it.
    EXPECT_TRUE(UrlDecodeToGbk(buffer, 1, out));
    EXPECT_EQ(out, "%4");

    out = "stale";
    // Unlike Utf8ToGbk, an empty source succeeds here and clears the output.
    EXPECT_TRUE(UrlDecodeToGbk("", 0, out));
    EXPECT_EQ(out, "");
}

TEST(Encoding, EqualsNoCaseFoldsOnlyAsciiLetters) {
    struct {
        std::string a, b;
        bool equal;
    } const cases[] = {
        {"WebBrowserEx", "webbrowserEX", true},
        {"ldx", "LDX", true},
        {"", "", true},
        {"abc", "abd", false},
        {"ab", "abc", false},
        {"abc", std::string("abc\0", 4), false},
        // Neighbours of the letters: a fold by setting bit 0x20 would match these.
        {"@[", "`{", false},
        {"^", "~", false},
        // Latin-1 and UTF-8 letters are not ASCII; their case is not folded.
        {"\xC4", "\xE4", false},
        {"\xC3\x84", "\xC3\xA4", false},
        {kChineseUtf8, kChineseUtf8, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // The swapped order catches a comparison that folds only one side or stops at the end of
        // its first argument.
        EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

}  // namespace

// Query values: everything but the unreserved bytes is escaped, and the form
// decoder turns the result back into the same bytes.
TEST(Encoding, PercentEncodeEscapesAllButUnreservedAndDecodesBack) {
    struct {
        std::string text;
        std::string encoded;
    } const cases[] = {
        {"", ""},
        {"aZ09-_.~", "aZ09-_.~"},
        {"http://a:8080/b c+d", "http%3A%2F%2Fa%3A8080%2Fb%20c%2Bd"},
        {"小明", "%E5%B0%8F%E6%98%8E"},
        {std::string("\0\xff", 2), "%00%FF"},
    };
    for (const auto& c : cases) {
        // A literal plus must come out as %2B, since form decoding reads a bare plus as a space.
        // The byte 0xFF must give exactly %FF even where char is signed.
        EXPECT_EQ(PercentEncode(c.text), c.encoded) << c.encoded;
        EXPECT_EQ(PercentDecode(PercentEncode(c.text)), c.text) << c.encoded;
    }
}
