// The contact-details guess over listing titles and descriptions: what it
// finds (and quotes back to the seller) and what it must leave alone.

#include "publish/contact_check.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace {

struct Case {
    const char* text;   // UTF-8
    const char* found;  // UTF-8; nullptr: nothing may be found
};

void Check(const Case& c) {
    SCOPED_TRACE(c.text);
    const std::optional<std::u16string> found = FindContactDetails(Utf8ToWideString(c.text));
    if (!c.found) {
        EXPECT_FALSE(found) << "found \"" << ToUtf8(*found) << "\"";
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(ToUtf8(*found), c.found);
    }
}

TEST(ContactCheck, FindsNumbersThatCouldBeQqOrPhone) {
    const Case cases[] = {
        {"国服小乔 加我12345", "12345"},
        {"v10 贵族 13812345678 联系", "13812345678"},
        {"12345678901", "12345678901"},                 // eleven digits, the most
        {"号码１２３４５６７", "１２３４５６７"},        // full-width digits
        {"138 1234 5678 随时在线", "138 1234 5678"},    // a mobile number in groups
        {"138-1234-5678", "138-1234-5678"},
        {"战力3000 QQ号98765", "QQ号98765"},            // the keyword with its account is quoted whole
    };
    for (const Case& c : cases) Check(c);
}

TEST(ContactCheck, FindsKeywordsFollowedByAnAccount) {
    const Case cases[] = {
        {"微信 abc123", "微信 abc123"},
        {"全英雄 微信：wxid_ab12c 可议价", "微信：wxid_ab12c"},
        {"微信号是zhangsan 包月", "微信号是zhangsan"},
        {"加qq:seller_01", "qq:seller_01"},
        {"Vx abcde", "Vx abcde"},
        {"VX=k-i-n-g", "VX=k-i-n-g"},
        {"vx12345", "vx12345"},                         // digits straight after the keyword
        {"qq 1234567", "qq 1234567"},
    };
    for (const Case& c : cases) Check(c);
}

TEST(ContactCheck, LeavesOrdinaryListingTextAlone) {
    const Case cases[] = {
        {"", nullptr},
        {"国服小乔 贵族8 皮肤120个", nullptr},
        {"2024赛季 王者50星", nullptr},                 // four digits: years, stars, counts
        {"微信区 全英雄", nullptr},                     // the game's own server areas
        {"QQ区 荣耀王者", nullptr},
        {"QQ飞车也有号", nullptr},                      // another game, no account
        {"微信 abcd", nullptr},                         // four characters are no account
        {"qq：1234", nullptr},
        {"用QQbrowser截的图", nullptr},                 // the keyword starts a longer word
        {"vxworks 玩家", nullptr},
        {"avx512", nullptr},
        {"123456789012", nullptr},                      // twelve digits: neither QQ nor a phone
        {"128 1234 5678", nullptr},                     // grouped, but no mobile number
        {"138 1234 567", nullptr},                      // grouped, ten digits
        {"1 2 3 4 5", nullptr},                         // single digits with blanks
    };
    for (const Case& c : cases) Check(c);
}

TEST(ContactCheck, EarliestMatchIsQuoted) {
    const Case cases[] = {
        {"12345 然后 微信 abc123", "12345"},
        {"微信 abc123 然后 12345", "微信 abc123"},
        {"区服2 微信区 vx:seller9", "vx:seller9"},
    };
    for (const Case& c : cases) Check(c);
}

}  // namespace
