#pragma once
// The publish window: the rental listing form, in publish or modify mode.

#include "ui/skinned_wnd.h"

class CPublishWnd : public CSkinnedWnd {
public:
    CPublishWnd(CAppRelay& app, std::u16string skinFile, std::u16string className)
        : CSkinnedWnd(app, std::move(skinFile), std::move(className)) {}

    void InitWindow() override;
    void OnClick(kit::TNotifyUI& msg) override;
    void Notify(kit::TNotifyUI& msg) override;
    kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) override;
    kit::LRESULT HandleCustomMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam, bool& handled) override;

    // The area combo, filled from the server-area list.
    void ResetAreaCombo();
    void AddAreaItem(const char* nameUtf8);

    // Picture slots 1..5: the lowest free one, or -1 when all are taken.
    int FirstFreeSlot() const;
    void ReleaseSlot(int slot);

    // The hero button: hands the chosen area and system over to the hero-info
    // window's QQ sign-in.
    void StartHeroHandOver();
    // The role summary of the last query, into the hero text.
    void ShowRoleSummary();

    int Mode() const { return m_mode; }
    int SystemType() const { return m_systemType; }

private:
    void FillHourCombos();
    void SwitchMode(int mode);

    int m_pictureCount = 0;
    int m_slots = 0;
    int m_mode = 0;
    int m_systemType = 1;

    kit::CComboUI* m_comArea = nullptr;
    kit::CComboUI* m_comStart = nullptr;
    kit::CComboUI* m_comEnd = nullptr;
    kit::CComboUI* m_comPay = nullptr;
    kit::CRichEditUI* m_redtHero = nullptr;
    kit::CControlUI* m_verDetail = nullptr;
    kit::CControlUI* m_horAct = nullptr;
    kit::CControlUI* m_horUser = nullptr;
    kit::CControlUI* m_horPwd = nullptr;
    kit::CButtonUI* m_btnPub = nullptr;
};
