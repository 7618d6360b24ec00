#pragma once
// A window's control tree and what the skin says about the window: the
// manager the tree reports to, which passes notifications to the window's
// handlers and changes to the backend.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/control.h"
#include "kit/types.h"

namespace kit {

// A notification a control sends to its window: "click", "itemselect",
// "textchanged", "selectchanged", "setfocus", "killfocus".
struct TNotifyUI {
    std::string sType;
    CControlUI* pSender = nullptr;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Holds a window's control tree and what the skin says about the window.
class CPaintManagerUI : public IControlManager {
public:
    explicit CPaintManagerUI(CWindowWnd* window) : m_window(window) {}

    CWindowWnd* GetWindow() const override { return m_window; }
    CControlUI* GetRoot() const { return m_root.get(); }
    void AttachDialog(std::unique_ptr<CControlUI> root);
    CControlUI* FindControl(const std::string& name) const;
    // Every control with that name, in tree order.
    std::vector<CControlUI*> FindControls(const std::string& name) const;

    void AddNotifier(INotifyUI* notifier) { m_notifiers.push_back(notifier); }
    void SendNotify(CControlUI* control, const std::string& type, WPARAM wParam = 0, LPARAM lParam = 0) override;
    // Control changes are reported to the backend through here.
    void ControlChanged(CControlUI* control, Change what) override;

    // Window attributes from the skin.
    SIZE m_initSize{};
    SIZE m_minInfo{};
    RECT m_caption{};
    SIZE m_roundCorner{};
    std::map<int, FontInfo> m_fonts;
    std::map<std::string, std::string> m_defaults;  // shared looks by element name
    std::map<std::string, std::string> m_windowAttributes;

    // Options of one group, in tree order.
    std::vector<COptionUI*> OptionGroup(const std::string& group) const override;
    const std::map<int, FontInfo>& Fonts() const override { return m_fonts; }

    // Runs messages until the quit message; returns its exit code.
    static int MessageLoop();

private:
    CWindowWnd* m_window;
    std::unique_ptr<CControlUI> m_root;
    std::vector<INotifyUI*> m_notifiers;
};

}  // namespace kit
