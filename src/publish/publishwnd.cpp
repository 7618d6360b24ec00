/*
 * Ties the publish window's controls to its actions. InitWindow looks the controls up once by
 * name, and the later methods work through those pointers. Clicks are routed by the sender's name,
 * with the current mode deciding whether the publish button publishes or modifies. Notifications
 * also feed the seller's draft, which is saved after a pause in typing, or at once when focus
 * moves, the seller quits or the window is destroyed. The role summary and the notices arrive as
 * custom messages.
 */
#include "publish/publishwnd.h"

#include "kit/system.h"
#include "records/area_record.h"
#include "text/encoding.h"
#include "ui/places.h"

void CPublishWnd::InitWindow() {
    m_comArea = Find<kit::CComboUI>("comArea", "Combo");
    m_comStart = Find<kit::CComboUI>("comStart", "Combo");
    m_comEnd = Find<kit::CComboUI>("comEnd", "Combo");
    m_comPay = Find<kit::CComboUI>("comPay", "Combo");
    m_redtHero = Find<kit::CRichEditUI>("redtHero", "RichEdit");
    // A control the skin lacks is tolerated: the code here tests these pointers before using them.
    m_verDetail = m_PaintManager.FindControl("verDetail");
    m_horAct = m_PaintManager.FindControl("horAct");
    m_horUser = m_PaintManager.FindControl("horUser");
    m_horPwd = m_PaintManager.FindControl("horPwd");
    m_btnPub = Find<kit::CButtonUI>("btnPub", "Button");
    m_btnUpload = Find<kit::CButtonUI>("btnUpload", "Button");
    m_editActID = m_PaintManager.FindControl("editActID");
    m_editUser = m_PaintManager.FindControl("editUser");
    m_editPwd = m_PaintManager.FindControl("editPwd");
    m_editRoleName = m_PaintManager.FindControl("editRoleName");
    m_editProduct = m_PaintManager.FindControl("editProduct");
    m_editLabels = {m_PaintManager.FindControl("editLabel"), m_PaintManager.FindControl("editLabel_1"),
                    m_PaintManager.FindControl("editLabel_2"), m_PaintManager.FindControl("editLabel_3")};
    m_optAppYes = Find<kit::COptionUI>("optAppYes", "Option");
    m_optRankYes = Find<kit::COptionUI>("optRankYes", "Option");
    m_editLimit = m_PaintManager.FindControl("editLimit");
    m_editMoney = m_PaintManager.FindControl("editMoney");
    m_editDeposit = m_PaintManager.FindControl("editDeposit");
    m_editTen = m_PaintManager.FindControl("editTen");
    m_editMorning = m_PaintManager.FindControl("editMorning");
    m_editNight = m_PaintManager.FindControl("editNight");
    m_editDay = m_PaintManager.FindControl("editDay");
    m_editWeek = m_PaintManager.FindControl("editWeek");
    m_editShort = m_PaintManager.FindControl("editShort");
    m_editLong = m_PaintManager.FindControl("editLong");
    m_redtDesp = m_PaintManager.FindControl("redtDesp");
    // Child k of the row is slot k + 1, so the order of the children in the skin fixes the slot
    // numbers.
    if (kit::CControlUI* pics = m_PaintManager.FindControl("horPics"))
        for (int k = 0; k < kSlotCount; ++k) m_pics[k] = pics->GetItemAt(k);
    m_systemType = 1;
    FillHourCombos();
    const std::optional<std::string> drafts = DraftFolder();
    // What a run that was killed pasted and no draft names; one instance runs
    // at a time, so no other run is writing there now.
    if (drafts) SweepPastedPictures(*drafts);
    // Made after the sweep, and also when there is no draft folder, in which case it is given the
    // empty optional.
    m_pastedPictures = std::make_unique<CPastedPictures>(drafts);
}

void CPublishWnd::Arrive() {
    // Shown first, because SellerArrived may lead to a question box that belongs over a visible
    // window.
    ShowWindow(true, true);
    SellerArrived();
}

// Mode 0 is publish and 1 is modify. Only visibility, the button's text and the hero text change,
// so what was typed in the other fields survives a switch. The mode stored here is read at the
// next click on btnPub.
void CPublishWnd::SwitchMode(int mode) {
    if (m_redtHero) m_redtHero->SetText(u"");
    if (m_verDetail) m_verDetail->SetVisible(mode == 0);
    if (m_horAct) m_horAct->SetVisible(mode == 1);
    if (m_horUser) m_horUser->SetVisible(mode == 0);
    if (m_horPwd) m_horPwd->SetVisible(mode == 0);
    if (m_btnPub) m_btnPub->SetText(mode == 0 ? u"确认发布" : u"确认修改");
    m_mode = mode;
}

void CPublishWnd::OnClick(kit::TNotifyUI& msg) {
    const std::string& name = msg.pSender->GetName();
    if (name == "btnClose") {
        if (kit::MessageBox(GetHWND(), u"确认退出程序吗？", u"提示", kit::MB_YESNO) == kit::IDYES) {
            // The draft is written before the workers stop and the loop is told to quit, without
            // waiting for the typing pause.
            FlushDraft();
            m_navigator.StopWorkers();
            kit::PostQuitMessage(0);
        }
    } else if (name == "close") {
        // A slot whose upload still runs has its close button hidden.
        if (kit::CControlUI* slot = msg.pSender->GetParent()) EmptySlot(slot->GetTag());
    } else if (name == "Android") {
        // The type is set along with the refill, which puts the combo back on its prompt, so an
        // area chosen for the other system doesn't carry over.
        m_systemType = kSystemAndroid;
        FillAreaCombo(kSystemAndroid);
    } else if (name == "Ios") {
        m_systemType = kSystemIos;
        FillAreaCombo(kSystemIos);
    } else if (name == "btnHero") {
        StartHeroHandOver();
    } else if (name == "btnUpload") {
        StartUpload();
    } else if (name == "btnPub") {
        // CheckInput shows its own message, so a failed check just returns and leaves the button
        // enabled.
        if (!CheckInput()) return;
        // Disabled before the task starts, so a second click can't send the same form again;
        // RestorePublishButton gives it back.
        if (m_btnPub) m_btnPub->SetEnabled(false);
        if (m_mode == 0)
            StartPublish();
        else
            StartModify();
    } else if (name == "optPub") {
        SwitchMode(0);
    } else if (name == "optMod") {
        SwitchMode(1);
    }
}

// Turns the combo's index into an area id and passes it to the role query: index 3 gives 1013 for
// system type 1 and 2013 for type 2. The prompt at index 0, or no selection, stops here with a
// message.
void CPublishWnd::StartHeroHandOver() {
    const int index = m_comArea ? m_comArea->GetCurSel() : 0;
    if (index <= 0) {
        kit::MessageBox(GetHWND(), u"请选择大区", u"提示", kit::MB_OK);
        return;
    }
    m_roleQuery.Reset();
    // The id follows the list order, not the area list's ids.
    const int areaId = index + (m_systemType == 2 ? 2010 : 1010);
    if (m_redtHero) m_redtHero->SetText(u"");
    // The window is hidden, not closed, so the form is still filled in when the seller comes back.
    ShowWindow(false, true);
    // The area is set before the hero window is shown, so the query already has it when that
    // window opens.
    m_roleQuery.SetArea({m_systemType, areaId});
    m_navigator.Show(places::kHero);
}

void CPublishWnd::ShowRoleSummary() {
    std::u16string summary;
    if (m_roleQuery.BuildSummary(summary) == RoleSummaryResult::NoArea)
        kit::MessageBox(GetHWND(), Utf8ToWideString(kNoHeroInfoText), u"提示", kit::MB_OK);
    // Written after NoArea too, so the box then shows whatever BuildSummary left in the string,
    // which starts out empty.
    if (m_redtHero) m_redtHero->SetText(summary);
}

void CPublishWnd::Notify(kit::TNotifyUI& msg) {
    // The box follows the selection instead of interrupting it.
    if (msg.sType == "itemselect" && msg.pSender == m_comPay && m_comPay && m_comPay->GetCurSel() == 1)
        kit::PostMessage(GetHWND(), UM_PAY_NOTICE, 0, 0);
    // The base class goes first so that CaptureDraft reads the form as the action left it: after a
    // click on Ios, the draft should hold the new system type and the refilled area combo.
    CSkinnedWnd::Notify(msg);
    // Whatever the seller did to the form, after the window has acted on it.
    if (msg.sType == "killfocus")
        FlushDraft();
    else if (msg.sType == "textchanged" || msg.sType == "itemselect" || msg.sType == "selectchanged" ||
             msg.sType == "click")
        DraftChanged();
}

kit::LRESULT CPublishWnd::HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) {
    // However the program ends, what was typed last reaches the disk.
    if (msg == kit::WM_DESTROY) {
        // Done before the message is passed on, while the controls can still be read. Without a
        // draft keeper it does nothing.
        FlushDraft();
        // Pictures pasted but never uploaded are in no slot and no draft.
        while (std::optional<QueuedPicture> waiting = m_uploads.Next())
            if (waiting->pasted && m_pastedPictures) m_pastedPictures->Remove(ToUtf8(waiting->path));
        // Closed last, since the loop above still removes files through it.
        if (m_pastedPictures) m_pastedPictures->Close();
    }
    return HandleSharedMessage(msg, wParam, lParam, true);
}

kit::LRESULT CPublishWnd::HandleCustomMessage(kit::UINT msg, kit::WPARAM, kit::LPARAM, bool& handled) {
    if (msg == UM_HERO_DATA_READY)
        ShowRoleSummary();
    else if (msg == UM_PAY_NOTICE)
        kit::MessageBox(GetHWND(), u"选择开启错误赔付，将从您的余额冻结相关费用!", u"提示", kit::MB_OK);
    else if (msg == UM_GUARANTEE_NOTICE)
        kit::MessageBox(GetHWND(), u"选择开启保障，将从您的余额直接扣除保障费用!", u"提示", kit::MB_OK);
    // Stays false even for the messages acted on above, so the caller isn't told that they were
    // consumed.
    handled = false;
    return 0;
}
