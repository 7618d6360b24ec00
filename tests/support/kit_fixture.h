#pragma once
// A fixture for tests that drive windows in-process: automation answers the
// dialogs, the transcript starts empty, and no message is left queued between
// tests. Also a window whose skin is given as text.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "automation/automation.h"
#include "kit/window.h"

namespace ldxtest {

class KitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs the loop until nothing is queued; false when the quit message came.
    bool Drain();
};

// A window built from skin text written to a temporary folder.
class CTextSkinWnd : public kit::WindowImplBase {
public:
    explicit CTextSkinWnd(const std::string& xml);
    ~CTextSkinWnd() override;
    std::u16string GetWindowClassName() const override { return u"TextSkinWnd"; }
    std::u16string GetSkinFolder() override;
    std::u16string GetSkinFile() override { return u"skin.xml"; }
    void OnClick(kit::TNotifyUI& msg) override { clicks.push_back(msg.pSender->GetName()); }
    void Notify(kit::TNotifyUI& msg) override {
        notes.push_back(msg.sType + ":" + (msg.pSender ? msg.pSender->GetName() : ""));
        WindowImplBase::Notify(msg);
    }
    kit::LRESULT HandleCustomMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam, bool& handled) override {
        messages.push_back(msg);
        return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
    }
    template <class T>
    T* Get(const char* name, const char* kind) {
        kit::CControlUI* c = m_PaintManager.FindControl(name);
        return c ? static_cast<T*>(c->GetInterface(kind)) : nullptr;
    }

    std::vector<std::string> clicks;
    std::vector<std::string> notes;
    std::vector<kit::UINT> messages;  // every message that reached HandleCustomMessage

private:
    std::filesystem::path m_folder;
};

}  // namespace ldxtest
