// The transcript's JSON is read by other tools byte for byte: cJSON's printer
// is held here to the escaping the transcript has always had.

#include "automation/transcript.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "kit/json_quote.h"

namespace {

using kit::automation::CJson;

// The transcript's string form, written out on its own: '"' and '\\'
// escaped, \b \f \n \r \t by name, other control characters as \u00xx in
// lower case, every other byte (non-ASCII, '/', DEL) as it is.
std::string ReferenceQuote(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

TEST(Transcript, EveryByteIsWrittenAsTheTranscriptAlwaysWroteIt) {
    for (int b = 0; b < 256; ++b) {
        const std::string text = "a" + std::string(1, static_cast<char>(b)) + "z";
        SCOPED_TRACE(b);
        EXPECT_EQ(CJson::Text(text).Print(), ReferenceQuote(text));
        EXPECT_EQ(kit::JsonQuote(text), ReferenceQuote(text));
    }
}

TEST(Transcript, TextsKeepTheirBytes) {
    const std::string texts[] = {
        "",
        "提示",
        "http://127.0.0.1:8080/a b?c=d&e=f#g",
        "确认退出程序吗？\r\n第二行\t",
        "\xF0\x9F\x98\x80 beyond the BMP",
        "\xFF\xFE not UTF-8 at all \xC3",
        std::string("NUL \0 inside", 12),
        std::string("\0", 1),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CJson::Text(text).Print(), ReferenceQuote(text));
        EXPECT_EQ(kit::JsonQuote(text), ReferenceQuote(text));
    }
}

TEST(Transcript, NumbersAreWholeDecimalsEvenBeyondAnInt) {
    const struct {
        long long value;
        const char* printed;
    } cases[] = {
        {0, "0"},
        {-1, "-1"},
        {79, "79"},
        {INT_MAX, "2147483647"},
        {INT_MIN, "-2147483648"},
        {2147483648LL, "2147483648"},
        {-2147483649LL, "-2147483649"},
        {LLONG_MAX, "9223372036854775807"},
    };
    for (const auto& c : cases) EXPECT_EQ(CJson::Number(c.value).Print(), c.printed);
}

TEST(Transcript, ALineKeepsItsFieldOrderWithoutBlanks) {
    CJson controls = CJson::Array();
    controls.Append(CJson::Object().Add("name", CJson::Text("a")).Add("items", CJson::Array()));
    controls.Append(CJson::Object().Add("visible", CJson::Bool(false)).Add("index", CJson::Number(-1)));
    const std::string line = kit::automation::EventLine("dump")
                                 .Add("window", CJson::Text("w"))
                                 .Add("owner", CJson::Null())
                                 .Add("visible", CJson::Bool(true))
                                 .Add("controls", std::move(controls))
                                 .Print();
    EXPECT_EQ(line,
              "{\"event\":\"dump\",\"window\":\"w\",\"owner\":null,\"visible\":true,\"controls\":"
              "[{\"name\":\"a\",\"items\":[]},{\"visible\":false,\"index\":-1}]}");
}

}  // namespace
