#pragma once
// What in a listing's title or description looks like a way to reach the
// seller outside the marketplace. The marketplace refuses such listings; the
// publish window asks the seller before sending one, and never refuses on its
// own: a match is a guess. Listing texts are full of numbers (power, gold,
// counts, seasons, prices, levels), and a warning that fires on them teaches
// the seller to press Yes unread, so a bare number warns only when it can be
// nothing but a mobile number.
//
// Numerals are ASCII or full-width digits and the Chinese ones (零〇一…九,
// 壹…玖); a run of them may be split by a few blanks or hyphens and still
// count as one ("138 1234 5678", "一三八-一二三四-五六七八").
//
// What counts (the earliest match in the text wins):
//   - a mobile number: 11 numerals, 1 then 3 to 9 then nine more, that are not
//     part of a longer run of numerals of their kind;
//   - a word for an account or for reaching the seller (qq, q, 扣扣, 企鹅, 微信,
//     薇信, v信, vx, wx, 加我, 联系, 私聊; latin ones in any case and width)
//     followed, after optional separators and filler words ("号", "码", "是",
//     "我", "方式", "账", ":", "-", "/", blanks...) or further such words, by an
//     account: 5 or more numerals, or 5 or more latin letters, digits, '_' or
//     '-' starting with a letter (WeChat ids). "q" alone takes only numerals.
// What does not: any other number, however long (a QQ number is
// indistinguishable from a game figure without its word); a number after a
// keyword that is followed by a unit ("QQ 100000金币"); the keywords without
// an account, as in the names of the game's own server areas and of other
// games ("微信区", "QQ区", "QQ飞车", "Q区"); a latin keyword inside a longer
// latin word or after a digit ("QQbrowser", "vxworks", "avx512", "1q2w").

#include <optional>
#include <string>

// The first part of text that looks like contact details, as it stands in the
// text; nothing when none does.
std::optional<std::u16string> FindContactDetails(const std::u16string& text);
