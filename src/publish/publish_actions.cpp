// The publish window's actions: the listing checks, the publish and modify
// request, the screenshot upload and what each leaves in the window.
//
// The network part of each task runs on a pool worker; every change to the
// window that follows it is posted back to the UI thread.

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "drafts/account_label.h"
#include "drafts/contact_check.h"
#include "kit/system.h"
#include "publish/listing_submit.h"
#include "publish/publishwnd.h"
#include "text/encoding.h"
#include "text/number.h"
#include "text/secret.h"

namespace {

constexpr std::size_t kTitleLimit = 30;  // UTF-16 units
constexpr int kLabelLimit = 5;           // as CheckAccountLabel counts
constexpr int kRentLimitMax = 10;

void SetTextOf(kit::CControlUI* control, const std::u16string& text) {
    if (control) control->SetText(text);
}

}  // namespace

void CPublishWnd::RestorePublishButton(const char16_t* text) {
    if (!m_btnPub) return;
    m_btnPub->SetText(text);
    m_btnPub->SetEnabled(true);
}

// --- checks ------------------------------------------------------------------

bool CPublishWnd::CheckInput() {
    auto refuse = [this](const char16_t* text) {
        kit::MessageBox(GetHWND(), text, u"提示", kit::MB_OK);
        return false;
    };
    if (m_mode == 1) {
        if (TextOf(m_editActID).empty()) return refuse(u"请输入货架id");
        return true;
    }
    if (TextOf(m_editUser).empty()) return refuse(u"请输入游戏登录账号！");
    if (TextOf(m_editPwd).empty()) return refuse(u"请输入游戏登录密码！");
    if (TextOf(m_editProduct).empty()) return refuse(u"请输入商品名称！");
    if (ParseLeadingInt(Utf8Of(m_editLimit)) > kRentLimitMax) return refuse(u"限制租赁次数不能超过10次！");
    return true;
}

// --- publish and modify ----------------------------------------------------------

void CPublishWnd::StartPublish() {
    auto refuse = [this](const char16_t* text) {
        kit::MessageBox(GetHWND(), text, u"提示", kit::MB_OK);
        if (m_btnPub) m_btnPub->SetEnabled(true);
    };
    if (m_btnUpload && !m_btnUpload->IsEnabled()) return refuse(u"正在上传图片，请在图片上传成功后发布");
    if (TextOf(m_editProduct).size() > kTitleLimit) return refuse(u"商品名称不能超过30个字符");

    m_listing.actid.clear();
    m_listing.user = Utf8Of(m_editUser);
    m_listing.passwd = Utf8Of(m_editPwd);
    m_listing.product = Utf8Of(m_editProduct);
    m_listing.labels.clear();
    for (kit::CControlUI* box : m_editLabels) {
        if (TextOf(box).empty()) continue;
        int count = 0;
        if (CheckAccountLabel(NarrowOf(box), count)) return refuse(u"账号标签只允许输入数字，字母，中文");
        if (count > kLabelLimit) return refuse(u"账号标签不能超过5个字符");
        m_listing.labels.push_back(Utf8Of(box));
    }
    m_listing.appointment = m_optAppYes && m_optAppYes->IsSelected();
    m_listing.ranking = m_optRankYes && m_optRankYes->IsSelected();
    m_listing.limit = TextOf(m_editLimit).empty() ? 0 : ParseLeadingInt(Utf8Of(m_editLimit));
    m_listing.money = FloatOf(m_editMoney, 1);
    m_listing.deposit = FloatOf(m_editDeposit, 0);
    m_listing.ten = FloatOf(m_editTen, 10);
    m_listing.morning = FloatOf(m_editMorning, 5);
    m_listing.night = FloatOf(m_editNight, 9);
    m_listing.day = FloatOf(m_editDay, 24);
    m_listing.week = FloatOf(m_editWeek, 168);
    m_listing.shortest = FloatOf(m_editShort, 1);
    m_listing.longest = FloatOf(m_editLong, 30);
    m_listing.starttime = Utf8Of(m_comStart);
    m_listing.endtime = Utf8Of(m_comEnd);
    m_listing.errorpay = m_comPay && m_comPay->GetCurSel() != 0;
    m_listing.description = Utf8Of(m_redtDesp);
    if (!ConfirmNoContactDetails()) {
        if (m_btnPub) m_btnPub->SetEnabled(true);
        return;
    }

    if (m_btnPub) {
        m_btnPub->SetText(u"发布中...");
        m_btnPub->SetEnabled(false);
    }
    // The draft holds the form as it is sent.
    DraftChanged();
    // The task works on its own copy: the record may change again once the
    // button is back, while the request of this one may still be read.
    m_navigator.QueueTask([this, listing = m_listing, keeper = m_draftKeeper]() mutable {
        PublishTask(listing, keeper);
        WipeSecret(listing.passwd);
    });
    // The edit keeps what the seller typed and the next attempt copies it
    // again; the record's copy of the game password is not needed any more.
    WipeSecret(m_listing.passwd);
}

bool CPublishWnd::ConfirmNoContactDetails() {
    // A modify sends neither the title nor the description.
    const struct {
        kit::CControlUI* box;
        const char16_t* where;
    } texts[] = {{m_editProduct, u"标题"}, {m_redtDesp, u"描述"}};
    std::u16string question;
    for (const auto& text : texts)
        if (const std::optional<std::u16string> found = FindContactDetails(TextOf(text.box)))
            question += std::u16string(text.where) + u"里有像联系方式的内容：“" + *found + u"”。";
    if (question.empty()) return true;
    question += u"仍然发布吗？";
    return kit::MessageBox(GetHWND(), question, u"提示", kit::MB_YESNO) == kit::IDYES;
}

void CPublishWnd::StartModify() {
    m_listing.actid = Utf8Of(m_editActID);
    if (m_btnPub) {
        m_btnPub->SetText(u"修改中...");
        m_btnPub->SetEnabled(false);
    }
    m_navigator.QueueTask([this, listing = m_listing] { ModifyTask(listing); });
}

void CPublishWnd::PublishTask(const ListingInfo& listing, const std::shared_ptr<CDraftKeeper>& keeper) {
    // Marked on the disk before the request leaves: should the program end
    // (killed, a power cut) before the answer, the marketplace may have stored
    // the listing, and the next start must not offer it back as unpublished.
    const SubmitOutcome outcome = m_publication.Submit(listing, [&keeper] {
        if (keeper) keeper->MarkSent(static_cast<std::int64_t>(std::time(nullptr)));
    });
    const bool ok = ShowSubmitOutcome(outcome, !listing.actid.empty(), GetHWND());
    // Only an answer that refused it says for sure that nothing is on sale; a
    // failed transfer may have been stored all the same.
    const bool refused = !ok && !outcome.ending && outcome.reply.kind == ListingReply::Kind::Answered;
    OnUiThread([this, ok, refused, keeper] {
        if (ok) {
            // Emptied for the next listing; rules, prices, hours, options and
            // the compensation choice stay, and so does the fetched role data.
            for (kit::CControlUI* box : {m_editUser, m_editPwd, m_editRoleName, static_cast<kit::CControlUI*>(m_redtHero),
                                         m_editProduct, m_editLabels[0], m_editLabels[1], m_editLabels[2],
                                         m_editLabels[3], m_redtDesp})
                SetTextOf(box, u"");
            if (m_comArea) m_comArea->SelectItem(0);
            for (int k = 1; k <= kSlotCount; ++k)
                if (m_slots.load() & (1 << (k - 1))) EmptySlot(k);
            m_pictureCount = 0;
            // Published: nothing is left to keep.
            if (keeper) keeper->Discard();
        } else if (refused && keeper) {
            keeper->ClearSent();
        }
        RestorePublishButton(u"确认发布");
    });
}

void CPublishWnd::ModifyTask(const ListingInfo& listing) {
    // No mark for a modify: sent twice it changes the same listing twice, and
    // the kept draft is the publish form, which a modify does not send.
    const bool ok = ShowSubmitOutcome(m_publication.Submit(listing, {}), !listing.actid.empty(), GetHWND());
    OnUiThread([this, ok] {
        if (ok) {
            SetTextOf(m_editActID, u"0");
            if (m_comArea) m_comArea->SelectItem(0);
            SetTextOf(m_editRoleName, u"");
            SetTextOf(m_redtHero, u"");
        }
        RestorePublishButton(u"确认修改");
    });
}

// --- screenshots ---------------------------------------------------------------

kit::CControlUI* CPublishWnd::SlotCloseButton(int slot) const {
    kit::CControlUI* pic = slot >= 1 && slot <= kSlotCount ? m_pics[slot - 1] : nullptr;
    if (!pic) return nullptr;
    for (int i = 0; i < pic->GetCount(); ++i)
        if (pic->GetItemAt(i)->GetName() == "close") return pic->GetItemAt(i);
    return nullptr;
}

std::u16string CPublishWnd::UploadProgressText(int percent) {
    return u"上传中 " + Utf8ToWideString(std::to_string(percent)) + u"%";
}

void CPublishWnd::ShowUploadProgress(int slot, int percent) {
    kit::CControlUI* pic = m_pics[slot - 1];
    if (!pic || (m_slots.load() & (1 << (slot - 1)))) return;
    // The slot shows the figure instead of a picture until the upload ends;
    // there is nothing in it to remove yet.
    pic->SetBkImage(u"");
    pic->SetText(UploadProgressText(percent));
    if (kit::CControlUI* close = SlotCloseButton(slot)) close->SetVisible(false);
    pic->SetVisible(true);
}

void CPublishWnd::EndUploadProgress(int slot) {
    kit::CControlUI* pic = m_pics[slot - 1];
    if (pic->GetText().empty()) return;  // no figure was ever shown
    pic->SetText(u"");
    if (kit::CControlUI* close = SlotCloseButton(slot)) close->SetVisible(true);
    // A failed upload leaves the slot free, and hidden as before.
    pic->SetVisible(false);
}

void CPublishWnd::EmptySlot(int slot) {
    m_publication.RemovePicture(slot);
    ReleaseSlot(slot);
    if (slot >= 1 && slot <= kSlotCount && m_pics[slot - 1]) m_pics[slot - 1]->SetVisible(false);
    LetGoOfPastedPicture(slot);
    --m_pictureCount;
}

void CPublishWnd::LetGoOfPastedPicture(int slot) {
    if (slot < 1 || slot > kSlotCount || m_pastedFiles[slot - 1].empty()) return;
    std::string path = std::move(m_pastedFiles[slot - 1]);
    m_pastedFiles[slot - 1].clear();
    // The draft on the disk may still name it until the next one is stored.
    if (m_draftKeeper)
        m_draftKeeper->Retire(std::move(path));
    else if (m_pastedPictures)
        m_pastedPictures->Remove(path);
}

void CPublishWnd::StartUpload() {
    if (m_pictureCount >= kSlotCount) {
        kit::MessageBox(GetHWND(), u"最多能上传5张截图！", u"提示", kit::MB_OK);
        return;
    }
    m_selectedFile.clear();
    std::optional<kit::FilePaths> picked =
        kit::GetOpenFileNames(GetHWND(), u"", {{u"图片文件(*.*)", u"*.png;*.jpg"}});
    if (!picked) return;
    std::vector<QueuedPicture> pictures;
    for (const std::u16string& path : *picked)
        if (!path.empty()) pictures.push_back({path, false});
    QueuePictures(std::move(pictures));
}

void CPublishWnd::UploadTask(const std::u16string& path) {
    const int slot = FirstFreeSlot();
    bool ok = false;
    if (slot != -1 && m_pics[slot - 1]) {
        // Only a new whole percent goes to the UI thread, not every piece sent.
        int shown = -1;
        auto progress = [this, slot, &shown](std::uint64_t done, std::uint64_t total) {
            const int percent = static_cast<int>(done * 100 / total);
            if (percent == shown) return;
            shown = percent;
            OnUiThread([this, slot, percent] { ShowUploadProgress(slot, percent); });
        };
        ok = ShowUploadOutcome(m_publication.Upload(slot, ToUtf8(path), progress), GetHWND());
    }
    OnUiThread([this, slot, ok, path] {
        if (slot != -1 && m_pics[slot - 1]) EndUploadProgress(slot);
        if (ok) {
            m_slots |= 1 << (slot - 1);
            m_pics[slot - 1]->SetBkImage(path);
            m_pics[slot - 1]->SetVisible(true);
            ++m_pictureCount;
            // The slot holds a pasted picture's file from now on.
            if (m_uploading && m_uploading->pasted) m_pastedFiles[slot - 1] = ToUtf8(path);
            DraftChanged();
        } else if (m_uploading && m_uploading->pasted && m_pastedPictures) {
            // Never shown, never named by a draft.
            m_pastedPictures->Remove(ToUtf8(path));
        }
        m_uploading.reset();
        // The button stays busy until the last queued picture is up.
        if (m_uploads.Waiting() > 0) return UploadNext();
        if (m_btnUpload) {
            m_btnUpload->SetText(u"上传");
            m_btnUpload->SetEnabled(true);
        }
    });
}

// --- pictures from the dialog, a drop and a paste ------------------------------

void CPublishWnd::QueuePictures(std::vector<QueuedPicture> pictures) {
    if (pictures.empty()) return;
    const int free = kSlotCount - m_pictureCount - static_cast<int>(m_uploads.Waiting()) - (m_uploading ? 1 : 0);
    if (m_uploads.Add(std::move(pictures), free))
        kit::MessageBox(GetHWND(), u"最多能上传5张截图！", u"提示", kit::MB_OK);
    if (!m_uploading && m_uploads.Waiting() > 0) UploadNext();
}

void CPublishWnd::UploadNext() {
    m_uploading = m_uploads.Next();
    m_selectedFile = m_uploading->path;
    if (m_btnUpload) {
        m_btnUpload->SetText(u"上传中...");
        m_btnUpload->SetEnabled(false);
    }
    m_navigator.QueueTask([this, path = m_selectedFile] { UploadTask(path); });
}

bool CPublishWnd::OnPictureArea(const kit::CControlUI* control) const {
    if (control && control == m_btnUpload) return true;
    for (; control; control = control->GetParent())
        if (control->GetName() == "horPics") return true;
    return false;
}

void CPublishWnd::OnFilesDropped(kit::CControlUI* control, const std::vector<std::u16string>& paths) {
    if (!OnPictureArea(control)) return;
    std::vector<QueuedPicture> pictures;
    for (const std::u16string& path : paths) {
        if (IsPngOrJpegFile(ToUtf8(path))) {
            pictures.push_back({path, false});
            continue;
        }
        const std::u16string name = path.substr(path.find_last_of(u'/') + 1);
        kit::MessageBox(GetHWND(), u"“" + name + u"”不是PNG或JPEG图片，没有上传。", u"提示", kit::MB_OK);
    }
    QueuePictures(std::move(pictures));
}

void CPublishWnd::OnImagePasted(const std::string& png) {
    // Only where the seller can see the pictures it would join.
    if (!IsVisible() || !m_btnUpload || !m_btnUpload->IsShown()) return;
    const std::optional<std::string> file = m_pastedPictures ? m_pastedPictures->Write(png, ".png") : std::nullopt;
    if (!file) {
        kit::MessageBox(GetHWND(), u"上传失败", u"提示", kit::MB_OK);
        return;
    }
    std::vector<QueuedPicture> pictures;
    pictures.push_back({Utf8ToWideString(*file), true});
    QueuePictures(std::move(pictures));
}
