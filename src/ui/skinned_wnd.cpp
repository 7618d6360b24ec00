/*
 * Answers the few messages the windows treat alike and passes the rest on to WindowImplBase.
 */
#include "ui/skinned_wnd.h"

#include "kit/system.h"

// The navigator must outlive the window, which here takes its pointer out of the places.
CSkinnedWnd::~CSkinnedWnd() { m_navigator.Remove(this); }

kit::LRESULT CSkinnedWnd::HandleSharedMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam,
                                              bool endOnDestroy) {
    if (msg == kit::WM_NCLBUTTONDBLCLK) return 0;
    // With endOnDestroy false, WM_DESTROY goes to the base too.
    if (msg == kit::WM_DESTROY && endOnDestroy) {
        m_navigator.StopWorkers();
        kit::PostQuitMessage(0);
        return 0;
    }
    return WindowImplBase::HandleMessage(msg, wParam, lParam);
}

kit::LRESULT CSkinnedWnd::ResponseDefaultKeyEvent(kit::WPARAM key) {
    if (key == kit::VK_ESCAPE) return 0;
    return WindowImplBase::ResponseDefaultKeyEvent(key);
}
