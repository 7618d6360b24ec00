#pragma once
// The system and area a role is asked for and what became of its summary:
// plain records, shared by the game data, the role query and the publish
// window.

// The system (1 Android, 2 iOS) and area a role is asked for.
struct GameArea {
    int systemType = 1;
    int areaId = 0;
};

// What BuildRoleSummary did.
enum class RoleSummaryResult {
    Built,      // the summary was appended
    NoArea,     // area id or system type not set: the window shows kNoHeroInfoText
                // ("提示", OK, owner the publish window); the text is unchanged
    NoRecords,  // no hero records: nothing appended, nothing to show
};

// Shown by the publish window when the summary answers NoArea (UTF-8).
inline constexpr const char* kNoHeroInfoText = "未获取到英雄信息";
