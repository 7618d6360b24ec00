// The publish window's drafts: the form kept on disk while the seller types,
// and offered back when that seller signs in again (listing_draft.h).

#include <algorithm>
#include <ctime>
#include <map>

#include "kit/system.h"
#include "records/area_record.h"
#include "publish/publishwnd.h"
#include "text/encoding.h"
#include "ui/flag_scope.h"

namespace {

void SetUtf8Text(kit::CControlUI* control, const std::string& text) {
    if (control) control->SetText(Utf8ToWideString(text));
}

int SelectionOf(kit::CComboUI* combo) { return combo ? combo->GetCurSel() : 0; }

// Selects an item the combo has; the draft may come from another area list.
void SelectIfThere(kit::CComboUI* combo, int index) {
    if (combo && index >= 0 && index < combo->GetCount()) combo->SelectItem(index);
}

std::string GbkAsUtf8(const std::string& gbk) {
    std::string utf8;
    return GbkToUtf8(gbk.data(), gbk.size(), utf8) ? utf8 : std::string();
}

std::string Utf8AsGbk(const std::string& utf8) {
    std::string gbk;
    return Utf8ToGbk(utf8.data(), utf8.size(), gbk) ? gbk : std::string();
}

}  // namespace

kit::COptionUI* CPublishWnd::OtherOption(kit::COptionUI* option) const {
    kit::CControlUI* row = option ? option->GetParent() : nullptr;
    for (int i = 0; row && i < row->GetCount(); ++i) {
        auto* other = static_cast<kit::COptionUI*>(row->GetItemAt(i)->GetInterface("Option"));
        if (other && other != option && other->GetGroup() == option->GetGroup()) return other;
    }
    return nullptr;
}

CPublishWnd::NumberBoxes CPublishWnd::NumberBoxesInOrder() const {
    return {m_editLimit, m_editMoney, m_editDeposit, m_editTen,   m_editMorning,
            m_editNight, m_editDay,   m_editWeek,    m_editShort, m_editLong};
}

ListingDraft CPublishWnd::CaptureDraft() const {
    ListingDraft draft;
    draft.account = Utf8Of(m_editUser);
    draft.title = Utf8Of(m_editProduct);
    for (std::size_t k = 0; k < m_editLabels.size(); ++k) draft.labels[k] = Utf8Of(m_editLabels[k]);
    draft.appointment = !m_optAppYes || m_optAppYes->IsSelected();
    draft.ranking = !m_optRankYes || m_optRankYes->IsSelected();
    const NumberBoxes numbers = NumberBoxesInOrder();
    for (int k = 0; k < ListingDraft::kNumberCount; ++k)
        if (numbers[k]) draft.numbers[k] = Utf8Of(numbers[k]);
    draft.startIndex = SelectionOf(m_comStart);
    draft.endIndex = SelectionOf(m_comEnd);
    draft.payIndex = SelectionOf(m_comPay);
    draft.systemType = m_systemType;
    draft.areaIndex = std::max(0, SelectionOf(m_comArea));
    draft.description = Utf8Of(m_redtDesp);
    const std::map<int, std::string> addresses = m_publication.Pictures();
    for (int k = 1; k <= kSlotCount; ++k) {
        if (!(m_slots.load() & (1 << (k - 1))) || !m_pics[k - 1]) continue;
        const auto address = addresses.find(k);
        if (address == addresses.end()) continue;
        draft.pictures.push_back({k, ToUtf8(m_pics[k - 1]->GetBkImage()), GbkAsUtf8(address->second)});
    }
    return draft;
}

void CPublishWnd::RestoreDraft(const ListingDraft& draft) {
    CFlagScope restoring(m_restoring);
    SetUtf8Text(m_editUser, draft.account);
    SetUtf8Text(m_editProduct, draft.title);
    for (std::size_t k = 0; k < m_editLabels.size(); ++k) SetUtf8Text(m_editLabels[k], draft.labels[k]);
    if (m_optAppYes) {
        kit::COptionUI* other = OtherOption(m_optAppYes);
        draft.appointment || !other ? m_optAppYes->Selected(true) : other->Selected(true);
    }
    if (m_optRankYes) {
        kit::COptionUI* other = OtherOption(m_optRankYes);
        draft.ranking || !other ? m_optRankYes->Selected(true) : other->Selected(true);
    }
    const NumberBoxes numbers = NumberBoxesInOrder();
    for (int k = 0; k < ListingDraft::kNumberCount; ++k) SetUtf8Text(numbers[k], draft.numbers[k]);
    SelectIfThere(m_comStart, draft.startIndex);
    SelectIfThere(m_comEnd, draft.endIndex);
    SelectIfThere(m_comPay, draft.payIndex);
    if (draft.systemType != m_systemType) {
        // As the seller's click on the system would: the area list follows.
        auto* option = Find<kit::COptionUI>(draft.systemType == 2 ? "Ios" : "Android", "Option");
        if (option) option->Selected(true);
        m_systemType = draft.systemType;
        FillAreaCombo(m_systemType);
    }
    SelectIfThere(m_comArea, draft.areaIndex);
    SetUtf8Text(m_redtDesp, draft.description);
    for (const ListingDraft::Picture& picture : draft.pictures) {
        const int k = picture.slot;
        if (k < 1 || k > kSlotCount || !m_pics[k - 1] || (m_slots.load() & (1 << (k - 1)))) continue;
        m_publication.RestorePicture(k, Utf8AsGbk(picture.address));
        m_slots |= 1 << (k - 1);
        m_pics[k - 1]->SetText(u"");
        m_pics[k - 1]->SetBkImage(Utf8ToWideString(picture.path));
        m_pics[k - 1]->SetVisible(true);
        ++m_pictureCount;
        // A pasted picture kept beside the drafts is the slot's again.
        if (m_pastedPictures && m_pastedPictures->Holds(picture.path)) m_pastedFiles[k - 1] = picture.path;
    }
}

void CPublishWnd::SellerArrived() {
    // The area list the sign-in brought: the combo starts over with Android's.
    if (const unsigned revision = m_session.AreasRevision(); revision != m_areasRevision) {
        m_areasRevision = revision;
        FillAreaCombo(kSystemAndroid);
    }
    const std::string user = m_session.UserName();
    if (user.empty() || user == m_draftUser) return;
    // Another seller in the same run: the one before keeps their draft.
    FlushDraft();
    m_draftKeeper.reset();
    m_draftUser = user;
    const std::optional<std::string> folder = DraftFolder();
    if (!folder) return;
    // Asked once the window is up, not while it is being shown.
    OnUiThread([this, folder = *folder, user] { OfferDraft(folder, user); });
}

void CPublishWnd::OfferDraft(const std::string& folder, const std::string& user) {
    if (user != m_draftUser || m_draftKeeper) return;
    // A restored listing that was sent keeps its mark, edited or not, until
    // the marketplace answers a publish of it: it may be on sale already.
    std::optional<std::int64_t> sentAt;
    if (const std::optional<ListingDraft> draft = ReadDraftFile(folder, user)) {
        if (kit::MessageBox(GetHWND(), DraftOfferText(*draft), u"提示", kit::MB_YESNO) == kit::IDYES) {
            RestoreDraft(*draft);
            sentAt = draft->sentAt;
        } else if (RemoveDraftFile(folder, user) && m_pastedPictures) {
            for (const ListingDraft::Picture& picture : draft->pictures) m_pastedPictures->Remove(picture.path);
        }
    }
    m_draftKeeper = std::make_shared<CDraftKeeper>(folder, user, kDraftDelay, sentAt);
}

std::u16string CPublishWnd::DraftOfferText(const ListingDraft& draft) {
    constexpr const char16_t* kDeleteNote = u"\r\n选“否”将删除这份草稿。";
    if (!draft.sentAt) return std::u16string(u"上次填写的商品还没有发布，要恢复吗？") + kDeleteNote;
    // The marketplace may have stored it before the program ended: the seller
    // looks at the shop first, or would list it twice.
    const std::time_t sent = static_cast<std::time_t>(*draft.sentAt);
    std::tm local{};
    char when[32] = "";
    if (::localtime_r(&sent, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    return u"上次填写的商品在 " + Utf8ToWideString(when) +
           u" 已经提交发布，可能已经在售。\r\n请先到店铺的商品列表里查看，确认没有发布成功再恢复。要恢复吗？" +
           kDeleteNote;
}

void CPublishWnd::DraftChanged() {
    if (m_draftKeeper && !m_restoring) m_draftKeeper->Keep(CaptureDraft());
}

void CPublishWnd::FlushDraft() {
    if (!m_draftKeeper) return;
    DraftChanged();
    m_draftKeeper->Flush();
}

void CPublishWnd::ProgramEnds() {
    // A window that never came on screen holds no form of the seller's.
    if (GetHWND()) FlushDraft();
}
