/*
 * Builds a window's control tree from its skin XML and routes messages to overridable hooks.
 * OnCreate loads the XML from a zip resource or a folder, then attaches the tree; DefaultSize is
 * asked afterwards and prefers the paint manager's initial size. Clicks come back through Notify
 * to OnClick, while Enter and Escape pass ResponseDefaultKeyEvent before HandleCustomMessage sees
 * them.
 */
#include "kit/window.h"

#include "kit/builder.h"
#include "kit/resource.h"
#include "text/encoding.h"
#include "text/whole_file.h"

namespace kit {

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
    // The builder runs only when XML was read, so a read failure keeps the reason already stored
    // in why.
    std::unique_ptr<CControlUI> root;
    if (xml) root = CDialogBuilder().Create(*xml, this, &m_PaintManager, &why);
    if (!root) {
        m_skinError = skinFile + ": " + why;
        return false;
    }
    m_skinError.clear();
    m_PaintManager.AttachDialog(std::move(root));
    m_PaintManager.AddNotifier(this);
    // Runs last, so an override finds the tree attached and the notifier registered.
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
        // A non-zero answer swallows the key. Zero, as the base gives for Enter, lets it go on to
        // HandleCustomMessage and then to CWindowWnd.
        if (ResponseDefaultKeyEvent(wParam)) return 0;
    }
    bool handled = false;
    LRESULT result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled) return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace kit
