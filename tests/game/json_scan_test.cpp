/*
 * Checks CJsonScan, which reports a JSON text to a handler piece by piece, against cJSON's reading
 * of the same text. CRebuild turns the reports back into a cJSON tree, and both trees are printed
 * and compared as strings, with a refused text shown as "(refused)". A table of chosen texts and a
 * long run of randomly changed ones go through that comparison. A last test uses its own handler
 * to look at which strings are decoded in the buffer.
 */
#include "game/json_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/json_reader.h"
#include "support/text_changes.h"

namespace {

// Builds cJSON's tree again from what the scan reports, so that the two
// readings of a text can be printed and compared.
class CRebuild {
public:
    // Asking for every key and text makes the scan decode them all, so that no string is left out
    // of the comparison.
    bool WantsKey(int) const { return true; }
    bool WantsText(int) const { return true; }
    // One key is enough even for nested objects: in {"a":{"b":1}} the inner object is attached
    // under "a" when it opens, before "b" overwrites the key.
    void Key(int, std::string_view key) { m_key.assign(key); }
    // The copy to std::string gives strtod and cJSON the closing NUL that a string_view lacks, and
    // a decoded U+0000 cuts the text there, as it does in cJSON's C strings.
    void Scalar(int, JsonKind kind, std::string_view text) {
        cJSON* item = nullptr;
        switch (kind) {
            case JsonKind::Null: item = cJSON_CreateNull(); break;
            case JsonKind::False: item = cJSON_CreateFalse(); break;
            case JsonKind::True: item = cJSON_CreateTrue(); break;
            case JsonKind::Number: item = cJSON_CreateNumber(std::strtod(std::string(text).c_str(), nullptr)); break;
            case JsonKind::String: item = cJSON_CreateString(std::string(text).c_str()); break;
            default: break;
        }
        Attach(item);
    }
    void Open(int, JsonKind kind) {
        cJSON* item = kind == JsonKind::Array ? cJSON_CreateArray() : cJSON_CreateObject();
        // Attached before it is pushed, since Attach takes the last open container as the parent;
        // the other way round it would become its own child.
        Attach(item);
        m_open.push_back(item);
    }
    void Close(int) { m_open.pop_back(); }

    CJsonPtr tree;

private:
    // Passes ownership on: the root goes to tree and anything else to its parent, so freeing tree
    // frees all. That holds for the half-built tree of a refused text too.
    void Attach(cJSON* item) {
        if (m_open.empty()) {
            tree.reset(item);
        } else if (cJSON_IsObject(m_open.back())) {
            cJSON_AddItemToObject(m_open.back(), m_key.c_str(), item);
        } else {
            cJSON_AddItemToArray(m_open.back(), item);
        }
    }
    std::string m_key;
    // Containers still open, outermost first; they belong to tree and are not freed from here.
    std::vector<cJSON*> m_open;
};

std::string Printed(const cJSON* tree) {
    if (tree == nullptr) return "(refused)";
    // cJSON allocates the printed text with malloc unless told otherwise, so free releases it; a
    // null result must not reach std::string.
    std::unique_ptr<char, decltype(&std::free)> text(cJSON_PrintUnformatted(tree), &std::free);
    return text ? text.get() : "(unprintable)";
}

// What cJSON_Parse makes of text, and what the scan makes of it, printed.
std::pair<std::string, std::string> BothReadings(const std::string& text) {
    const CJsonPtr expected(cJSON_Parse(text.c_str()));
    std::string copy = text;  // the scan decodes in place
    CRebuild rebuild;
    const bool scanned = CJsonScan(copy.data(), rebuild).Scan();
    // After a refusal the rebuilt tree may hold the part read so far, so the answer of Scan
    // decides and not the tree.
    return {Printed(expected.get()), scanned ? Printed(rebuild.tree.get()) : "(refused)"};
}

struct Case {
    const char* name;
    // A std::string, so that a text can hold NUL bytes when its length is given.
    std::string text;
    bool accepted;
};

class JsonScanCases : public ::testing::TestWithParam<Case> {};

TEST_P(JsonScanCases, ReadsAsCJsonDoes) {
    const auto [expected, scanned] = BothReadings(GetParam().text);
    EXPECT_EQ(scanned, expected);
    EXPECT_EQ(expected != "(refused)", GetParam().accepted) << "the case's own expectation is off";
}

std::string Nested(int depth, char open, char close, const char* inner) {
    return std::string(static_cast<std::size_t>(depth), open) + inner + std::string(static_cast<std::size_t>(depth), close);
}

// Every level needs a key, which Nested cannot repeat: depth 2 gives {"a":{"a":1}}.
std::string ObjectsNested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    text += std::string(static_cast<std::size_t>(depth), '}');
    return text;
}

// In ControlBytesAreSpace the bytes 0x01 to 0x03 pass as space, but 0x7f lies above the space
// character and is refused where a value must start. The limit of 1000 levels is tried from both
// sides, for arrays and for objects.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonScanCases,
    ::testing::Values(
        Case{"Object", R"({"a":"b","c":[1,2,{"d":null}],"e":true,"f":false})", true},
        Case{"ByteOrderMark", "\xEF\xBB\xBF{\"a\":1}", true},
        Case{"ByteOrderMarkOnShortText", "\xEF\xBB\xBF" "1", true},
        Case{"ByteOrderMarkAlone", "\xEF\xBB\xBF", false},
        Case{"ControlBytesAreSpace", "\x01\x1f{\x02\"a\"\x03:\x7f", false},
        Case{"ControlBytesAroundValues", "\x01{\x02\"a\"\x03:\x04" "1\x05}\x06", true},
        Case{"TrailingTextIgnored", R"({"a":1} and then some)", true},
        Case{"EmbeddedNulEndsText", std::string("{\"a\":1}\0garbage", 15), true},
        Case{"NulInsideCutsIt", std::string("{\"a\":\0}", 7), false},
        Case{"Empty", "", false},
        Case{"OnlySpace", "  \n\t ", false},
        Case{"ShortLiteral", "[nul]", false},
        Case{"LiteralAtEnd", "true", true},
        Case{"TrailingComma", "[1,]", false},
        Case{"MissingColon", R"({"a" 1})", false},
        Case{"NumberForms", "[0,-0,1.5,-.5,1.,2e5,2E+5,3e-2,007,1e,1.5e+]", false},
        Case{"NumberFormsAccepted", "[0,-0,1.5,-.5,1.,2e5,2E+5,3e-2,007]", true},
        Case{"NumberSignAlone", "[-]", false},
        Case{"NumberDoubleSign", "[--1]", false},
        Case{"NumberPlusInside", "[1+2]", false},
        Case{"LongNumberAtRoot", std::string(400, '9'), true},
        Case{"LongNumberInArray", "[" + std::string(400, '9') + ".5e-300]", true},
        Case{"LongRunStrtodStopsIn", "[" + std::string(100, '9') + "e+-1]", false},
        Case{"Escapes", R"(["\b\f\n\r\t\"\\\/", "\u00e9\u4e2d\ud83d\ude00"])", true},
        Case{"BadEscape", R"(["\x"])", false},
        Case{"BadHexReadsAsNul", R"(["ab\uZZZZcd", "\u0000x", {"k\u0000ey": 1}])", true},
        Case{"LoneLowSurrogate", R"(["\udc00"])", false},
        Case{"HighSurrogateAlone", R"(["\ud800"])", false},
        Case{"HighSurrogateThenText", R"(["\ud800abcdef"])", false},
        Case{"HighSurrogateThenBadLow", R"(["\ud800\u0041"])", false},
        Case{"ShortUnicodeEscape", R"(["\u12"])", false},
        Case{"EscapedQuoteAtEnd", R"(["abc\"])", false},
        Case{"BackslashAtEnd", "[\"abc\\", false},
        Case{"RawControlCharsInString", "[\"a\x01\tb\n\"]", true},
        Case{"KeyNotString", "{1:2}", false},
        Case{"DuplicateKeysKept", R"({"a":1,"A":2,"a":3})", true},
        Case{"Nesting1000", Nested(1000, '[', ']', ""), true},
        Case{"Nesting1001", Nested(1001, '[', ']', ""), false},
        Case{"ObjectNesting1000", ObjectsNested(1000), true},
        Case{"ObjectNesting1001", ObjectsNested(1001), false},
        Case{"UnclosedArray", "[1,2", false},
        Case{"UnclosedObject", R"({"a":1)", false},
        Case{"UnclosedString", R"(["abc)", false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Texts changed at random from a few seeds: every change cJSON refuses the
// scan refuses, and every text it accepts reads the same.
TEST(JsonScan, AgreesWithCJsonOnChangedTexts) {
    const std::vector<std::string> seeds = {
        R"({"keys":{"1":"Annie","2":"Olaf"},"data":{"Annie":{"key":"1","name":"\u5b89\u59ae"},"Olaf":[{"id":"2000","name":"x"}]}})",
        R"([1.5e3,-0.25,"a\"b\\c\/\n\u00e9\ud83d\ude00",true,false,null,{},[]])",
        "\xEF\xBB\xBF {\"a\" : [ 1 , 2 ] , \"b\" : { \"c\" : \"d\" } }",
    };
    // The NUL is added as a char because a string built from the literal would end at a NUL inside
    // it.
    ldxtest::CTextChanges changes(std::string("\"\\{}[],:0123456789-+.eEuntrfalsDdcb/ \t\n\x01\x7f\xEF\xBB\xBF") + '\0',
                                  0x9E3779B97F4A7C15ull);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string text = seeds[changes.Next(seeds.size())];
        changes.Change(text, 1 + changes.Next(4));
        const auto [expected, scanned] = BothReadings(text);
        ASSERT_EQ(scanned, expected) << "text: " << text;
        ++(expected == "(refused)" ? refused : accepted);
    }
    // Both outcomes were tried often.
    EXPECT_GT(accepted, 3000);
    EXPECT_GT(refused, 3000);
}

// Strings the handler does not ask for are checked but left as they are.
TEST(JsonScan, OnlyWantedStringsAreDecodedInPlace) {
    struct OnlyDepthOne {
        // The root's members are at depth 1 and the elements of "b" at depth 2, so only the latter
        // go undecoded.
        bool WantsKey(int depth) const { return depth == 1; }
        bool WantsText(int depth) const { return depth == 1; }
        void Key(int, std::string_view key) { keys.emplace_back(key); }
        void Scalar(int, JsonKind kind, std::string_view text) {
            if (kind == JsonKind::String) texts.emplace_back(text);
        }
        void Open(int, JsonKind) {}
        void Close(int) {}
        std::vector<std::string> keys;
        std::vector<std::string> texts;
    } handler;
    std::string text = R"({"\u0041":"\u00e9","b":["\u00e9"]})";
    ASSERT_TRUE(CJsonScan(text.data(), handler).Scan());
    EXPECT_EQ(handler.keys, (std::vector<std::string>{"A", "b"}));
    // The element at depth 2 was not wanted: its text reads as empty.
    EXPECT_EQ(handler.texts, (std::vector<std::string>{"\xC3\xA9", ""}));
    // The six characters of the escape are still in the buffer; decoding in place would have
    // overwritten them.
    EXPECT_NE(text.find(R"(["\u00e9"])"), std::string::npos);
}

}  // namespace
