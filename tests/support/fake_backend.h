#pragma once
// A backend that does nothing and says who it is: for tests of choosing
// backends, in the test program and in test modules alike (header only, so a
// module needs nothing of the kit's code). One object serves all three seams.

#include <string>

#include "kit/backend.h"

namespace ldxtest {

class CFakeBackend : public kit::IBackend,
                     private kit::IWindowSystem,
                     private kit::IDesktopServices,
                     private kit::IWebEngine {
public:
    explicit CFakeBackend(std::string name) : m_name(std::move(name)) {}
    const char* Name() const override { return m_name.c_str(); }
    kit::IWindowSystem& Windows() override { return *this; }
    kit::IDesktopServices& Desktop() override { return *this; }
    kit::IWebEngine& Web() override { return *this; }

private:
    bool ShowsWindows() const override { return false; }
    void CreateWindow(kit::CWindowWnd*) override {}
    void DestroyWindow(kit::CWindowWnd*) override {}
    void ShowWindow(kit::CWindowWnd*, bool, bool) override {}
    void MoveWindow(kit::CWindowWnd*, const kit::RECT&) override {}
    void ControlChanged(kit::CWindowWnd*, kit::CControlUI*, kit::Change) override {}
    void SetBusyPointer(kit::CWindowWnd*, bool) override {}
    kit::RECT GetWorkArea() override { return kit::RECT{0, 0, 800, 600}; }
    bool SavePicture(kit::CWindowWnd*, const std::string&) override { return false; }
    kit::CWindowWnd* GetFocusWindow() override { return nullptr; }
    void WaitEvents(int) override {}
    void Wake() override {}
    int ShowMessageBox(kit::CWindowWnd*, const std::u16string&, const std::u16string&, kit::UINT) override {
        return kit::IDOK;
    }
    std::optional<kit::FilePaths> ShowFileDialog(kit::CWindowWnd*, const std::u16string&,
                                                 const std::vector<kit::FileFilter>&, bool) override {
        return std::nullopt;
    }
    bool OpenUrl(const std::string&) override { return false; }
    std::unique_ptr<kit::IBrowserEngine> CreateBrowserEngine(kit::CWebBrowserUI*) override { return nullptr; }
    std::optional<std::string> GetCookies(const std::string&) override { return std::nullopt; }
    void EndBrowserSession() override {}

    std::string m_name;
};

}  // namespace ldxtest
