#pragma once
// The publish window's requests as the seller meets them: the role-data guard,
// the publish and modify request with the boxes of its outcome, and the
// screenshot upload with its refusals. They run on a pool worker; the boxes
// they raise wait for the UI thread.

#include <functional>
#include <optional>
#include <string>

#include "kit/types.h"
#include "market/listing.h"
#include "net/transfer_progress.h"

class CDownloader;
class CCancelToken;
class CWzry;
struct CSettings;
struct RoleDataSnapshot;

// Boxes of the publication code (UTF-8).
inline constexpr const char* kNoRoleDataText = "请先获取英雄和皮肤信息";
inline constexpr const char* kPublishFailedText = "发布失败";
inline constexpr const char* kModifyFailedText = "修改失败";
inline constexpr const char* kUploadFailedText = "上传失败";

// What a request of the publish window needs besides its own inputs.
struct PublicationContext {
    const CSettings* settings = nullptr;
    CDownloader* client = nullptr;   // the application's shared client
    CWzry* roleQuery = nullptr;
    std::string user;                // the signed-in seller (uname)
    std::string token;
    std::string loginUser;           // the latest sign-in attempt's name, UTF-8
    std::function<std::string(int)> areaName;  // UTF-8, " " when unknown
    kit::HWND owner = nullptr;       // the publish window
    // Set once the program ends: a request still waiting is not sent, one on
    // the wire is aborted, and nothing more is shown.
    const CCancelToken* cancel = nullptr;
};

// The role part of the document from a copy of the role data.
ListingRole MakeListingRole(const RoleDataSnapshot& data, const std::string& loginUser,
                            const std::function<std::string(int)>& areaName);

// The guard: the hero list must not be empty and the summary's fetched mark
// set; an empty hero list clears the mark.
bool RoleDataFetched(CWzry& roleQuery);

// The publish (listing.actid empty) or modify request, with every box of its
// outcome; true when the marketplace accepted it (or answered without a status).
bool SubmitListing(const PublicationContext& context, const ListingInfo& listing);

// The boxes of a publish or modify answer; true when it counts as accepted.
bool ShowListingOutcome(const ListingReply& reply, bool modify, kit::HWND owner);

// The ban box: content, then "封禁原因：" with the reason and "结束时间：" with
// the end time, each on its own line; caption "友情提醒", no owner.
void ShowBanMessage(const std::string& content, const std::optional<std::string>& reason,
                    const std::optional<std::string>& etimer);
// Its text (UTF-16).
std::u16string BanMessageText(const std::string& content, const std::optional<std::string>& reason,
                              const std::optional<std::string>& etimer);

// Uploads the file (UTF-8 path) for picture slot; on success its address is
// kept for the slot. Shows the marketplace's refusal or "上传失败"; a request
// that could not be made or sent shows nothing.
// progress, when set, follows the sending.
bool UploadPicture(const PublicationContext& context, int slot, const std::string& pathUtf8,
                   TransferProgress progress = nullptr);
