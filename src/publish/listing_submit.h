#pragma once
// What the seller is shown of the publication's requests: the role-data
// guard's box, the boxes of a publish or modify answer and the refusals of a
// screenshot upload. They are called on the pool worker that ran the request;
// the boxes they raise wait for the UI thread.

#include <optional>
#include <string>

#include "appservices/publication.h"
#include "kit/types.h"
#include "records/listing_record.h"

// Boxes of the publication code (UTF-8).
inline constexpr const char* kNoRoleDataText = "请先获取英雄和皮肤信息";
inline constexpr const char* kPublishFailedText = "发布失败";
inline constexpr const char* kModifyFailedText = "修改失败";
inline constexpr const char* kUploadFailedText = "上传失败";

// The boxes of a publish or modify request's outcome (owner: the publish
// window); true when the marketplace accepted it (or answered without a
// status). An outcome of the program's end shows nothing.
bool ShowSubmitOutcome(const SubmitOutcome& outcome, bool modify, kit::HWND owner);

// The boxes of a publish or modify answer; true when it counts as accepted.
bool ShowListingOutcome(const ListingReply& reply, bool modify, kit::HWND owner);

// The ban box: content, then "封禁原因：" with the reason and "结束时间：" with
// the end time, each on its own line; caption "友情提醒", no owner.
void ShowBanMessage(const std::string& content, const std::optional<std::string>& reason,
                    const std::optional<std::string>& etimer);
// Its text (UTF-16).
std::u16string BanMessageText(const std::string& content, const std::optional<std::string>& reason,
                              const std::optional<std::string>& etimer);

// The marketplace's refusal or "上传失败" for an upload; a request that could
// not be made or sent, or ended with the program, shows nothing. True when
// the picture was stored.
bool ShowUploadOutcome(const UploadOutcome& outcome, kit::HWND owner);
