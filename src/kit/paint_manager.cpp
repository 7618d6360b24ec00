/*
 * Searches a window's control tree by name or option group, and passes on what its controls
 * report. AttachDialog takes over the tree, and the finders then walk it from the root, each
 * parent before its children. Notifications go to the registered handlers, while changes go to the
 * windowing backend.
 */
#include "kit/paint_manager.h"

#include "kit/backend.h"
#include "kit/window_wnd.h"

namespace kit {

namespace {

void CollectByName(CControlUI* control, const std::string& name, std::vector<CControlUI*>& out, bool firstOnly) {
    // After a first match the callers' loops still run, but each further call returns here at
    // once.
    if (!control || (firstOnly && !out.empty())) return;
    if (control->GetName() == name) {
        out.push_back(control);
        if (firstOnly) return;
    }
    for (int i = 0; i < control->GetCount(); ++i) CollectByName(control->GetItemAt(i), name, out, firstOnly);
}

void CollectOptions(CControlUI* control, const std::string& group, std::vector<COptionUI*>& out) {
    if (!control) return;
    if (auto* option = static_cast<COptionUI*>(control->GetInterface("Option")); option && option->GetGroup() == group)
        out.push_back(option);
    for (int i = 0; i < control->GetCount(); ++i) CollectOptions(control->GetItemAt(i), group, out);
}

}  // namespace

void CPaintManagerUI::AttachDialog(std::unique_ptr<CControlUI> root) {
    // Replacing a tree destroys the old one, so control pointers found in it must not be kept.
    m_root = std::move(root);
    if (m_root) m_root->SetManager(this, nullptr);
}

CControlUI* CPaintManagerUI::FindControl(const std::string& name) const {
    std::vector<CControlUI*> found;
    CollectByName(m_root.get(), name, found, true);
    return found.empty() ? nullptr : found.front();
}

std::vector<CControlUI*> CPaintManagerUI::FindControls(const std::string& name) const {
    std::vector<CControlUI*> found;
    CollectByName(m_root.get(), name, found, false);
    return found;
}

std::vector<COptionUI*> CPaintManagerUI::OptionGroup(const std::string& group) const {
    std::vector<COptionUI*> found;
    CollectOptions(m_root.get(), group, found);
    return found;
}

void CPaintManagerUI::SendNotify(CControlUI* control, const std::string& type, WPARAM wParam, LPARAM lParam) {
    TNotifyUI msg{type, control, wParam, lParam};
    // A handler may add notifiers; walk a copy.
    std::vector<INotifyUI*> notifiers = m_notifiers;
    // Handlers share one message, so what one changes in it the next one sees.
    for (INotifyUI* notifier : notifiers) notifier->Notify(msg);
}

void CPaintManagerUI::ControlChanged(CControlUI* control, Change what) {
    // Until the window has a handle, changes are dropped, not queued.
    if (m_window && m_window->GetHWND()) Backend().Windows().ControlChanged(m_window, control, what);
}

}  // namespace kit
