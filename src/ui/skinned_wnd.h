#pragma once
// What the program's windows answer alike: the skin package hooks, the
// caption double click that must not maximise, the Escape key that must not
// close them, and what the application tells every window it made.

#include <string>

#include "kit/window.h"
#include "ui/messages.h"
#include "ui/navigator.h"

// The skin package resource every window builds from.
constexpr int kSkinResourceId = 131;

class CSkinnedWnd : public kit::WindowImplBase, public IPlacedWindow {
public:
    CSkinnedWnd(CNavigator& navigator, std::u16string skinFile, std::u16string className)
        : m_navigator(navigator), m_skinFile(std::move(skinFile)), m_className(std::move(className)) {}
    ~CSkinnedWnd() override;

    // The navigator brings the seller here: shown with the focus, and
    // whatever the window does on arrival.
    void Arrive() override { ShowWindow(true, true); }
    void Depart() override { ShowWindow(false, true); }
    kit::HWND Handle() const override { return GetHWND(); }

    // The start is over: the windows of the start come on screen next, or a
    // box of the start-up checks ends the program.
    virtual void StartIsOver() {}
    // The loop is over and the program ends: what the window keeps for the
    // seller is written now.
    virtual void ProgramEnds() {}

    std::u16string GetWindowClassName() const override { return m_className; }
    std::u16string GetSkinFolder() override { return u"skin"; }
    std::u16string GetSkinFile() override { return m_skinFile; }
    kit::ResourceType GetResourceType() const override { return kit::ResourceType::ZipResource; }
    int GetResourceID() const override { return kSkinResourceId; }

    // Looks a control of this window up by name and kind; null when absent.
    template <class T>
    T* Find(const char* name, const char* kind) {
        kit::CControlUI* control = m_PaintManager.FindControl(name);
        return control ? static_cast<T*>(control->GetInterface(kind)) : nullptr;
    }

protected:
    CNavigator& m_navigator;

    // WM_NCLBUTTONDBLCLK is swallowed; WM_DESTROY stops the workers and quits
    // when endOnDestroy says so; the rest goes to the base.
    kit::LRESULT HandleSharedMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam, bool endOnDestroy);
    // Escape is swallowed; the rest goes to the base.
    kit::LRESULT ResponseDefaultKeyEvent(kit::WPARAM key) override;

private:
    std::u16string m_skinFile;
    std::u16string m_className;
};
