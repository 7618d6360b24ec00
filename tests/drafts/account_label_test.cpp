// The account label's characters, checked on the code page 936 bytes the
// window hands over.

#include "drafts/account_label.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace {

std::string Gbk(const std::u16string& text) {
    std::string out;
    WideToGbk(text.data(), text.size(), out);
    return out;
}

TEST(AccountLabel, RefusedCharactersAndCount) {
    const struct {
        std::u16string label;
        bool refused;
        int count;
    } cases[] = {
        {u"王者", false, 2},
        {u"abc12", false, 5},
        {u"王者荣耀国服", false, 6},  // refused for its length by the caller, not here
        {u"a b", true, 3},
        {u"a_b", true, 3},
        {u"王者。", false, 3},  // A1 A3 passes
        {u"王者！", true, 3},   // A3 A1
        {u"王？", true, 2},
        {u"王：", true, 2},
        {u"王，", true, 2},
        {u"“王”", true, 3},
        {u"《王》", true, 3},
        {u"王、", false, 2},  // A1 A2
        {u"王；", false, 2},  // A3 BB
        {u"（王）", false, 3},
        {u"-", true, 1},
        {u"a:", true, 2},
        {u"[z]", true, 3},
        {u"{", true, 1},
        {u"@", true, 1},
    };
    for (const auto& c : cases) {
        int count = -1;
        EXPECT_EQ(CheckAccountLabel(Gbk(c.label), count), c.refused) << ToUtf8(c.label);
        EXPECT_EQ(count, c.count) << ToUtf8(c.label);
    }
    // A mark is found at any byte offset, also across two characters: the
    // trail byte A3 of 紶 (BC A3) and the lead byte A1 of the next character.
    int count = 0;
    EXPECT_TRUE(CheckAccountLabel(std::string("\xBC\xA3\xA1\xA1", 4), count));
}

}  // namespace
