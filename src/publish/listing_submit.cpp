/*
 * Turns the results of the publication requests into message boxes and into the true or false that
 * the window's tasks act on. ShowSubmitOutcome settles the cases that have no answer to show and
 * passes the rest to ShowListingOutcome, which sends a ban through ShowBanMessage; uploads take
 * their own path through ShowUploadOutcome. Nothing is kept between calls.
 */
#include "publish/listing_submit.h"

#include "kit/system.h"
#include "text/encoding.h"

namespace {

void Box(kit::HWND owner, const std::string& textUtf8, const char16_t* caption) {
    kit::MessageBox(owner, Utf8ToWideString(textUtf8), caption, kit::MB_OK);
}

}  // namespace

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

bool ShowSubmitOutcome(const SubmitOutcome& outcome, bool modify, kit::HWND owner) {
    if (outcome.ending) return false;
    if (outcome.kind == SubmitOutcome::Kind::NoRoleData) {
        Box(owner, kNoRoleDataText, u"提示");
        return false;
    }
    return ShowListingOutcome(outcome.reply, modify, owner);
}

bool ShowListingOutcome(const ListingReply& reply, bool modify, kit::HWND owner) {
    switch (reply.kind) {
    case ListingReply::Kind::NoStatus:
        // True without a box, so PublishTask empties the form and discards the draft just as after
        // status 1.
        return true;
    case ListingReply::Kind::Answered:
        if (reply.status == 3017) {
            ShowBanMessage(reply.content, reply.reason, reply.etimer);
            return false;
        }
        Box(nullptr, reply.content, u"友情提醒");
        // Only 1 counts as accepted; after another status PublishTask clears the sent mark, since
        // the answer was a refusal.
        return reply.status == 1;
    case ListingReply::Kind::Failed:
        break;
    }
    Box(owner, modify ? kModifyFailedText : kPublishFailedText, u"提示");
    return false;
}

bool ShowUploadOutcome(const UploadOutcome& outcome, kit::HWND owner) {
    const UploadReply& reply = outcome.reply;
    // Settled before status is read, so a request that was not sent cannot be shown as a refusal.
    if (outcome.ending || reply.kind == UploadReply::Kind::NotSent) return false;
    if (reply.status == 0) {
        // The marketplace's reason, in code page 936 as the content reader gives it.
        std::string caption;
        // 2 is the caption's length in UTF-16 units.
        WideToGbk(u"提示", 2, caption);
        kit::MessageBoxA(owner, reply.content, caption, kit::MB_OK);
        return false;
    }
    if (reply.status == -1) {
        Box(owner, kUploadFailedText, u"提示");
        return false;
    }
    return true;
}
