#include "publish/listing_submit.h"

#include <map>

#include "config/settings.h"
#include "game/wzry.h"
#include "kit/system.h"
#include "net/cancel_token.h"
#include "text/encoding.h"
#include "text/number.h"

namespace {

bool Ending(const PublicationContext& context) { return context.cancel && context.cancel->IsCancelled(); }

void Box(kit::HWND owner, const std::string& textUtf8, const char16_t* caption) {
    kit::MessageBox(owner, Utf8ToWideString(textUtf8), caption, kit::MB_OK);
}

}  // namespace

ListingRole MakeListingRole(const RoleDataSnapshot& data, const std::string& loginUser,
                            const std::function<std::string(int)>& areaName) {
    ListingRole role;
    role.loginUser = loginUser;
    role.areaId = data.areaId;
    role.areaName = areaName ? areaName(data.areaId) : " ";
    if (!data.heroRecords.empty()) {
        const RoleHeroRecord& record = data.heroRecords.front();
        role.level = record.level;
        role.roleName = record.roleName;
        std::map<int, std::string> tiers;
        CWzry::FillRankTiers(tiers);
        if (auto tier = tiers.find(ParseLeadingInt(record.gradeLevel)); tier != tiers.end())
            role.tierName = tier->second;
    }
    role.creditScore = data.creditScore;
    role.heroNames = data.heroNames;
    role.skinNames = data.skinNames;
    role.heroSkinCounts = data.heroSkinCounts;
    return role;
}

bool RoleDataFetched(CWzry& roleQuery) {
    if (!roleQuery.HasHeroSkins()) {
        roleQuery.SetRoleDataReady(0);
        return false;
    }
    return roleQuery.RoleDataReady() != 0;
}

std::u16string BanMessageText(const std::string& content, const std::optional<std::string>& reason,
                              const std::optional<std::string>& etimer) {
    std::u16string text = Utf8ToWideString(content) + u"\r\n封禁原因：";
    if (reason) text += Utf8ToWideString(*reason) + u"\r\n结束时间：";
    if (etimer) text += Utf8ToWideString(*etimer);
    return text;
}

void ShowBanMessage(const std::string& content, const std::optional<std::string>& reason,
                    const std::optional<std::string>& etimer) {
    kit::MessageBox(nullptr, BanMessageText(content, reason, etimer), u"友情提醒", kit::MB_OK);
}

bool SubmitListing(const PublicationContext& context, const ListingInfo& listing) {
    const bool modify = !listing.actid.empty();
    if (!RoleDataFetched(*context.roleQuery)) {
        if (!Ending(context)) Box(context.owner, kNoRoleDataText, u"提示");
        return false;
    }
    const ListingRole role = MakeListingRole(context.roleQuery->Snapshot(), context.loginUser, context.areaName);
    const std::optional<std::string> document =
        BuildListingDocument(listing, role, context.roleQuery->Pictures(), context.settings->passwordKey);
    ListingReply reply;
    if (document)
        reply = SendListing(*context.settings, *context.client, context.user, context.token, *document,
                            listing.actid, context.cancel);
    if (Ending(context)) return false;
    return ShowListingOutcome(reply, modify, context.owner);
}

bool ShowListingOutcome(const ListingReply& reply, bool modify, kit::HWND owner) {
    switch (reply.kind) {
    case ListingReply::Kind::NoStatus:
        return true;
    case ListingReply::Kind::Answered:
        if (reply.status == 3017) {
            ShowBanMessage(reply.content, reply.reason, reply.etimer);
            return false;
        }
        Box(nullptr, reply.content, u"友情提醒");
        return reply.status == 1;
    case ListingReply::Kind::Failed:
        break;
    }
    Box(owner, modify ? kModifyFailedText : kPublishFailedText, u"提示");
    return false;
}

bool UploadPicture(const PublicationContext& context, int slot, const std::string& pathUtf8,
                   TransferProgress progress) {
    const UploadReply reply = UploadScreenshot(*context.settings, *context.client, context.user, context.token,
                                               pathUtf8, context.cancel, std::move(progress));
    if (Ending(context) || reply.kind == UploadReply::Kind::NotSent) return false;
    if (reply.status == 0) {
        // The marketplace's reason, in code page 936 as the content reader gives it.
        std::string caption;
        WideToGbk(u"提示", 2, caption);
        kit::MessageBoxA(context.owner, reply.content, caption, kit::MB_OK);
        return false;
    }
    if (reply.status == -1) {
        Box(context.owner, kUploadFailedText, u"提示");
        return false;
    }
    context.roleQuery->SetPicture(slot, reply.content);
    return true;
}
