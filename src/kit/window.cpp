#include "kit/window.h"

#include <cstdio>

#include "kit/backend.h"
#include "kit/observer.h"
#include "kit/builder.h"
#include "kit/resource.h"
#include "kit/runtime.h"
#include "text/encoding.h"
#include "text/whole_file.h"

namespace kit {

using detail::Runtime;

namespace {

void ReportVisibility(CWindowWnd* window) {
    if (IKitObserver* observer = detail::Observer()) observer->VisibilityChanged(window);
}

void CollectByName(CControlUI* control, const std::string& name, std::vector<CControlUI*>& out, bool firstOnly) {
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

CWindowWnd* WindowFromHandle(HWND hwnd) { return Runtime::Get().Lookup(hwnd); }

std::vector<CWindowWnd*> LiveWindows() { return Runtime::Get().Windows(); }

RECT GetWorkArea() { return Backend().Windows().GetWorkArea(); }

bool SaveWindowPicture(CWindowWnd* window, const std::string& path) {
    return window && Backend().Windows().SavePicture(window, path);
}

// ------------------------------------------------------------ CPaintManagerUI

void CPaintManagerUI::AttachDialog(std::unique_ptr<CControlUI> root) {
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
    for (INotifyUI* notifier : notifiers) notifier->Notify(msg);
}

void CPaintManagerUI::ControlChanged(CControlUI* control, Change what) {
    if (m_window && m_window->GetHWND()) Backend().Windows().ControlChanged(m_window, control, what);
}

// ----------------------------------------------------------------- CWindowWnd

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
    if (m_hWnd) {
        // The process is ending without destroying this window first; forget it
        // quietly, without running its handlers.
        Backend().Windows().DestroyWindow(this);
        Runtime::Get().Unregister(m_hWnd);
        if (IKitObserver* observer = detail::Observer()) observer->WindowGone(this);
    }
}

HWND CWindowWnd::Create(HWND /*parent*/, const std::u16string& title, UINT style, UINT /*exStyle*/, int x, int y,
                        int cx, int cy) {
    if (m_hWnd) return m_hWnd;
    Runtime& rt = Runtime::Get();
    m_hWnd = rt.Register(this);
    m_title = title;
    m_destroyed = false;
    if (!OnCreate()) {
        rt.Unregister(m_hWnd);
        m_hWnd = nullptr;
        return nullptr;
    }
    const SIZE size = DefaultSize();
    const RECT work = Backend().Windows().GetWorkArea();
    const int left = x == CW_USEDEFAULT ? work.left + 26 : x;
    const int top = y == CW_USEDEFAULT ? work.top + 26 : y;
    m_rect = RECT{left, top, left + (cx == CW_USEDEFAULT ? size.cx : cx), top + (cy == CW_USEDEFAULT ? size.cy : cy)};
    Backend().Windows().CreateWindow(this);
    if (style & WS_VISIBLE) ShowWindow(true, true);
    return m_hWnd;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (!m_hWnd) return;
    Runtime& rt = Runtime::Get();
    if (m_visible != show) {
        m_visible = show;
        ReportVisibility(this);
    }
    if (show && takeFocus) rt.SetFocus(this);
    if (!show && rt.Focus() == this) rt.SetFocus(nullptr);
    Backend().Windows().ShowWindow(this, show, takeFocus);
}

bool CWindowWnd::HasFocus() const { return m_hWnd && Runtime::Get().Focus() == this; }

void CWindowWnd::CenterWindow() {
    if (!m_hWnd) return;
    const RECT work = Backend().Windows().GetWorkArea();
    const int w = m_rect.Width(), h = m_rect.Height();
    int left = work.left + (work.Width() - w) / 2;
    int top = work.top + (work.Height() - h) / 2;
    // Keep the caption reachable when the window is larger than the work area.
    if (left < work.left) left = work.left;
    if (top < work.top) top = work.top;
    m_rect = RECT{left, top, left + w, top + h};
    Backend().Windows().MoveWindow(this, m_rect);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    if (!m_hWnd) return;
    m_rect.right = m_rect.left + cx;
    m_rect.bottom = m_rect.top + cy;
    Backend().Windows().MoveWindow(this, m_rect);
}

void CWindowWnd::Close(UINT result) {
    if (m_hWnd) PostMessage(m_hWnd, WM_CLOSE, result, 0);
}

void CWindowWnd::DestroyWindow() {
    if (!m_hWnd || m_destroyed) return;
    m_destroyed = true;
    if (m_visible) {
        // What the seller saw up to now, then this window going.
        detail::Present();
        m_visible = false;
        ReportVisibility(this);
        detail::Present();
    }
    HWND hwnd = m_hWnd;
    SendMessage(WM_DESTROY, 0, 0);
    Backend().Windows().DestroyWindow(this);
    Runtime::Get().Unregister(hwnd);
    m_hWnd = nullptr;
    if (IKitObserver* observer = detail::Observer()) observer->WindowGone(this);
    OnFinalMessage();
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return HandleMessage(msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (msg) {
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_NCLBUTTONDBLCLK: {
            // The system's default: a double click on the caption maximises or restores.
            if (!m_maximized) {
                m_restoreRect = m_rect;
                m_rect = Backend().Windows().GetWorkArea();
            } else {
                m_rect = m_restoreRect;
            }
            m_maximized = !m_maximized;
            Backend().Windows().MoveWindow(this, m_rect);
            return 0;
        }
        default:
            return 0;
    }
}

// ------------------------------------------------------------- WindowImplBase

WindowImplBase::WindowImplBase() : m_PaintManager(this) {}
WindowImplBase::~WindowImplBase() = default;

SIZE WindowImplBase::DefaultSize() const {
    SIZE size = m_PaintManager.m_initSize;
    if (size.cx <= 0 || size.cy <= 0) return CWindowWnd::DefaultSize();
    return size;
}

bool WindowImplBase::OnCreate() {
    const std::string skinFile = ToUtf8(GetSkinFile());
    std::optional<std::string> xml;
    std::string why;
    if (GetResourceType() == ResourceType::ZipResource) {
        const CZipPackage* package = SkinPackage(GetResourceID());
        if (!package)
            why = "resource ZIPRES/" + std::to_string(GetResourceID()) + " is missing or not a ZIP archive";
        else if (!(xml = package->Read(skinFile)))
            why = "the skin package has no entry " + skinFile;
    } else {
        const std::string path = ToUtf8(GetSkinFolder()) + "/" + skinFile;
        xml = ReadWholeFile(path);
        if (!xml) why = "cannot read " + path;
    }
    std::unique_ptr<CControlUI> root;
    if (xml) root = CDialogBuilder().Create(*xml, this, &m_PaintManager, &why);
    if (!root) {
        m_skinError = skinFile + ": " + why;
        return false;
    }
    m_skinError.clear();
    m_PaintManager.AttachDialog(std::move(root));
    m_PaintManager.AddNotifier(this);
    InitWindow();
    return true;
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "closebtn") Close(IDOK);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    if (msg.sType == "click") OnClick(msg);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM key) {
    if (key == VK_RETURN) return 0;
    if (key == VK_ESCAPE) {
        Close(IDCANCEL);
        return 1;
    }
    return 0;
}

CControlUI* WindowImplBase::CreateControl(const std::string&) { return nullptr; }

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        if (ResponseDefaultKeyEvent(wParam)) return 0;
    }
    bool handled = false;
    LRESULT result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled) return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace kit
