#pragma once
// What in a listing's title or description looks like a way to reach the
// seller outside the marketplace. The marketplace refuses such listings; the
// publish window asks the seller before sending one, and never refuses on its
// own: a match is a guess.
//
// What counts (the earliest match in the text wins):
//   - a run of 5 to 11 digits that is not part of a longer run (QQ numbers,
//     phone numbers); ASCII and full-width digits alike;
//   - a mobile number, 1[3-9] and 9 more digits, written in groups with single
//     blanks or hyphens between them ("138 1234 5678", "138-1234-5678");
//   - "微信", "QQ" or "vx" (the latin ones in any case) followed by an account:
//     after optional separators (blanks, ':', '：', '-', '=', '+', '号', '码',
//     '是') 5 or more ASCII letters, digits, '_' or '-'.
// What does not: numbers of up to 4 digits (levels, years, counts) or of 12
// and more; the keywords without an account, as in the names of the game's
// own server areas and of other games ("微信区", "QQ区", "QQ飞车"); and a latin
// keyword that is only the start of a longer latin word ("QQbrowser",
// "vxworks", "avx512").

#include <optional>
#include <string>

// The first part of text that looks like contact details, as it stands in the
// text; nothing when none does.
std::optional<std::u16string> FindContactDetails(const std::u16string& text);
