// Rank tiers and the role summary the publish window shows.

#include <algorithm>
#include <iterator>
#include <string_view>

#include "game/wzry.h"
#include "text/encoding.h"
#include "text/number.h"

namespace {

// Turns the stored role data into display text. BuildRoleSummary takes the role's fields from the
// first hero record, looks its rank up in the tier table and appends labelled lines, converting
// code page 936 pieces to UTF-16 on the way. The name lists are cut to kSummaryNameLimit by the
// Locked helpers, which expect the caller to hold m_mutex; the public versions take it themselves.
struct RankTier {
    int id;
    const char* name;  // UTF-8; the table hands out code page 936
};

// In the order the table is written; the ids do not follow it.
constexpr RankTier kRankTiers[] = {
    {1, "倔强青铜III"}, {2, "倔强青铜II"},  {3, "倔强青铜I"},    {4, "秩序白银III"}, {5, "秩序白银II"},
    {6, "秩序白银I"},   {17, "荣耀黄金IV"}, {7, "荣耀黄金III"},  {8, "荣耀黄金II"},  {9, "荣耀黄金I"},
    {18, "尊贵铂金V"},  {19, "尊贵铂金IV"}, {10, "尊贵铂金III"}, {11, "尊贵铂金II"}, {12, "尊贵铂金I"},
    {20, "永恒钻石V"},  {21, "永恒钻石IV"}, {13, "永恒钻石III"}, {14, "永恒钻石II"}, {15, "永恒钻石I"},
    {22, "至尊星耀V"},  {23, "至尊星耀IV"}, {24, "至尊星耀III"}, {25, "至尊星耀II"}, {26, "至尊星耀I"},
    {16, "荣耀王者"},
};

// Code page 936 text to UTF-16, its whole byte length; nothing for nothing.
std::u16string Wide(const std::string& narrow) {
    std::u16string wide;
    if (!narrow.empty()) AnsiToWide(narrow.data(), narrow.size(), wide);
    return wide;
}

// Widens character by character, which is right only for ASCII; the callers pass std::to_string
// output.
std::u16string WideDigits(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

void CWzry::FillRankTiers(std::map<int, std::string>& tiers) {
    for (const RankTier& tier : kRankTiers) {
        // An entry the caller already put in the map wins over the table.
        if (tiers.contains(tier.id)) continue;
        std::string name;
        Utf8ToGbk(tier.name, std::string_view(tier.name).size(), name);
        tiers.emplace(tier.id, std::move(name));
    }
}

RoleSummaryResult CWzry::BuildRoleSummary(std::u16string& text, const GameArea& area) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Comes before the early returns, so the flag is set even when the answer is NoArea. Nothing
    // here clears it.
    if (!m_heroNames.empty()) m_roleDataReady = 1;
    if (area.areaId <= 0 || area.systemType <= 0) return RoleSummaryResult::NoArea;
    if (m_heroRecords.empty()) return RoleSummaryResult::NoRecords;

    const RoleHeroRecord& role = m_heroRecords.front();
    std::map<int, std::string> tiers;
    FillRankTiers(tiers);
    const auto tier = tiers.find(ParseLeadingInt(role.gradeLevel));
    // A grade level of "23" shows 至尊星耀IV; an id missing from the table is shown as it was sent.
    const std::string& tierText = tier != tiers.end() ? tier->second : role.gradeLevel;

    std::string heroes;
    std::string skins;
    HeroNamesTextLocked(heroes);
    SkinNamesTextLocked(skins);

    text += u"角色名：" + Wide(role.roleName) + u"\r\n";
    text += u"信誉积分：" + WideDigits(std::to_string(m_creditScore)) + u"\r\n";
    text += u"等级：" + Wide(role.level) + u"\r\n";
    text += u"段位：" + Wide(tierText) + u"\r\n";
    // Counts the built list, not the reply's heroCount, so the number matches the names below it.
    text += u"英雄数量：" + WideDigits(std::to_string(m_heroNames.size())) + u"\r\n";
    text += Wide(heroes) + u"\r\n";
    text += u"皮肤数量：" + WideDigits(std::to_string(m_skinNames.size())) + u"\r\n";
    text += u"皮肤：" + Wide(skins) + u"\r\n";
    return RoleSummaryResult::Built;
}

void CWzry::HeroNamesText(std::string& out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    HeroNamesTextLocked(out);
}

void CWzry::SkinNamesText(std::string& out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    SkinNamesTextLocked(out);
}

void CWzry::HeroNamesTextLocked(std::string& out) const {
    out.clear();
    const std::size_t shown = std::min(m_heroNames.size(), kSummaryNameLimit);
    for (std::size_t i = 0; i < shown; ++i) out += m_heroNames[i] + " ";
    // Exactly 30 names get no dots; 31 give the first 30 and "...".
    if (m_heroNames.size() > kSummaryNameLimit) out += "...";
}

void CWzry::SkinNamesTextLocked(std::string& out) const {
    out.clear();
    if (m_skinNames.empty()) return;
    const std::size_t shown = std::min(m_skinNames.size(), kSummaryNameLimit);
    for (std::size_t i = 0; i < shown; ++i) out += m_skinNames[i] + ", ";
    // "a, b, " becomes "a, b" and two blanks. The early return for an empty list keeps this index
    // in range.
    out[out.size() - 2] = ' ';  // the last name ends in two blanks
    if (m_skinNames.size() > kSummaryNameLimit) out += "...";
}
