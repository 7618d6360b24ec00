#include "startup/startupwnd.h"

void CStartupWnd::OnClick(kit::TNotifyUI& msg) {
    if (msg.pSender->GetName() == "btn_quit" && !m_dismissed && m_quit) m_quit();
}

kit::LRESULT CStartupWnd::HandleMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) {
    // Closed from the window manager while the checks run: the same as 退出.
    if (msg == kit::WM_DESTROY && !m_dismissed && m_quit) {
        m_dismissed = true;
        m_quit();
        return 0;
    }
    return HandleSharedMessage(msg, wParam, lParam, false);
}

void CStartupWnd::StartIsOver() {
    if (m_dismissed) return;
    m_dismissed = true;
    if (GetHWND()) ShowWindow(false, false);
}
