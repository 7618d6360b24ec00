// The contact-details guess over listing titles and descriptions, on texts as
// sellers write them: what it finds (and quotes back to the seller) and the
// game figures it must leave alone.

#include "drafts/contact_check.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace {

struct Case {
    const char* text;   // UTF-8
    const char* found;  // UTF-8; nullptr: nothing may be found
};

const Case kCases[] = {
    // Mobile numbers need no word beside them.
    {"全英雄 出号 13812345678", "13812345678"},
    {"v10 贵族 13812345678 联系", "13812345678"},
    {"138 1234 5678 随时在线", "138 1234 5678"},
    {"电话:138-1234-5678", "138-1234-5678"},
    {"号码：1 3 8 1 2 3 4 5 6 7 8", "1 3 8 1 2 3 4 5 6 7 8"},
    {"１３９１２３４５６７８ 非诚勿扰", "１３９１２３４５６７８"},
    {"一三八一二三四五六七八 急出", "一三八一二三四五六七八"},
    {"壹叁玖 贰贰叁叁 肆肆伍伍", "壹叁玖 贰贰叁叁 肆肆伍伍"},
    {"第一13812345678", "13812345678"},  // a Chinese numeral does not lengthen an Arabic run
    {"2023赛季 19912345678", "19912345678"},
    // Accounts beside their word: numerals of any width or script, split or not.
    {"国服小乔 加我12345", "加我12345"},
    {"诚心要的加我 987654321", "加我 987654321"},
    {"战力3000 QQ号98765", "QQ号98765"},
    {"qq 1234 5678", "qq 1234 5678"},
    {"QQ 1 2 3 4 5 6 7 8", "QQ 1 2 3 4 5 6 7 8"},
    {"ＱＱ：１２３４５６７８", "ＱＱ：１２３４５６７８"},
    {"q:12345678 秒回", "q:12345678"},
    {"Q 12345678", "Q 12345678"},
    {"扣扣 87654321", "扣扣 87654321"},
    {"企鹅：1234567890", "企鹅：1234567890"},
    {"扣扣 一二三四五六七八", "扣扣 一二三四五六七八"},
    {"企鹅 壹贰叁肆伍陆柒", "企鹅 壹贰叁肆伍陆柒"},
    {"联系我 12345678", "联系我 12345678"},
    {"联系方式：13812345678", "联系方式：13812345678"},
    {"vx 12345 2023赛季上分", "vx 12345"},  // only the figure with the unit is the game's
    // WeChat and other ids: letters first, then letters, digits, '_' or '-'.
    {"微信 abc123", "微信 abc123"},
    {"全英雄 微信：wxid_ab12c 可议价", "微信：wxid_ab12c"},
    {"微信号是zhangsan 包月", "微信号是zhangsan"},
    {"加qq:seller_01", "qq:seller_01"},
    {"Vx abcde", "Vx abcde"},
    {"VX=k-i-n-g", "VX=k-i-n-g"},
    {"vx12345", "vx12345"},
    {"wx：lendrix_88", "wx：lendrix_88"},
    {"v信 seller2024", "v信 seller2024"},
    {"薇信 xiaoqiao_01", "薇信 xiaoqiao_01"},
    {"ｖｘ：ａｂｃ＿１２３４５", "ｖｘ：ａｂｃ＿１２３４５"},
    // Words in a row are quoted together.
    {"加我vx: abc_12345", "加我vx: abc_12345"},
    {"有意私聊 qq 12345678", "私聊 qq 12345678"},
    {"QQ区 战力12000 加我q 12345678", "加我q 12345678"},
    {"联系Q：lendrix_88", "联系Q：lendrix_88"},
    // The earliest match is the one quoted.
    {"13912345678 然后 微信 abc123", "13912345678"},
    {"微信 abc123 然后 13912345678", "微信 abc123"},
    {"区服2 微信区 vx:seller9", "vx:seller9"},

    // Game figures: power, gold, counts, seasons, prices, levels, ids.
    {"", nullptr},
    {"战力12000 全英雄 100000金币", nullptr},
    {"出号：战力 15000 金币 120000 点券 3000", nullptr},
    {"2023赛季 王者50星", nullptr},
    {"150款皮肤 全英雄", nullptr},
    {"国服小乔 贵族8 皮肤120个", nullptr},
    {"巅峰积分 98765432", nullptr},  // a QQ number alone looks like any figure
    {"皮肤编号 20230001", nullptr},
    {"价格 12000元 可小刀", nullptr},
    {"VIP10 贵族10 荣耀王者 1000场胜率60%", nullptr},
    {"v10 贵族", nullptr},
    {"v8 贵族 典藏皮肤", nullptr},
    {"2023-12-15 上架", nullptr},
    {"123456789012", nullptr},        // twelve digits: no mobile number
    {"总经验 23812345678", nullptr},  // eleven, but no mobile number
    {"138123456789", nullptr},        // a mobile number's start inside a longer run
    {"128 1234 5678", nullptr},
    {"138 1234 567", nullptr},
    {"138    1234 5678", nullptr},  // too wide a gap: two numbers
    {"1 2 3 4 5", nullptr},
    {"一二三四五六七八九十 全都有", nullptr},
    // Keywords without an account, or with a figure in place of one.
    {"微信区 全英雄", nullptr},
    {"QQ区 荣耀王者", nullptr},
    {"Q区 国服貂蝉", nullptr},
    {"QQ12区 满级", nullptr},
    {"V信区 典藏", nullptr},
    {"QQ飞车也有号", nullptr},
    {"微信登录 王者100星 2000金币", nullptr},
    {"微信区 战力 12000", nullptr},
    {"QQ 100000金币", nullptr},
    {"QQ 12000 战力", nullptr},
    {"有意私聊 价格 8888元", nullptr},
    {"联系客服 2023赛季", nullptr},
    {"加我好友一起上分", nullptr},
    {"微信 abcd", nullptr},  // four characters are no account
    {"qq：1234", nullptr},
    {"Q版皮肤12款", nullptr},  // "q" takes only numerals
    {"q:abcdefg", nullptr},
    // Latin keywords inside longer latin words.
    {"用QQbrowser截的图", nullptr},
    {"vxworks 玩家", nullptr},
    {"avx512", nullptr},
    {"1q2w3e4r5t", nullptr},
    {"初始密码 1q23456789", nullptr},
};

TEST(ContactCheck, WarnsOnContactDetailsOnly) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::u16string> found = FindContactDetails(Utf8ToWideString(c.text));
        if (!c.found) {
            EXPECT_FALSE(found) << "found \"" << ToUtf8(*found) << "\"";
        } else if (!found) {
            ADD_FAILURE() << "nothing found";
        } else {
            EXPECT_EQ(ToUtf8(*found), c.found);
        }
    }
}

}  // namespace
