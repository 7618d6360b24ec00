#pragma once
// The start-up window: shown only when the checks before the login window
// (version gate, network time, catalogues) take long, so that the seller sees
// the program working and can leave it. Its 退出 ends the program as closing
// the login window does.

#include <functional>

#include "ui/skinned_wnd.h"

class CStartupWnd : public CSkinnedWnd {
public:
    // quit ends the program: it cancels the checks and quits the loop.
    CStartupWnd(CNavigator& navigator, std::function<void()> quit, std::u16string skinFile,
                std::u16string className)
        : CSkinnedWnd(navigator, std::move(skinFile), std::move(className)), m_quit(std::move(quit)) {}

    void OnClick(kit::TNotifyUI& msg) override;
    kit::LRESULT HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) override;

    // The checks are over (the login window or a box of theirs comes next):
    // the window goes, and its end no longer ends the program.
    void StartIsOver() override;

private:
    std::function<void()> m_quit;
    bool m_dismissed = false;
};
