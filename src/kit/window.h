#pragma once
// Windows: the skinned window base whose hooks the program's windows replace,
// built on the top-level window (kit/window_wnd.h) and its control tree
// (kit/paint_manager.h), and the UI loop that runs them.

#include <functional>
#include <optional>
#include <string>

#include "kit/builder.h"
#include "kit/control.h"
#include "kit/paint_manager.h"
#include "kit/types.h"
#include "kit/window_wnd.h"

namespace kit {

// The skinned window base: builds its controls from the skin package and
// routes notifications and keys to the hooks below.
class WindowImplBase : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    virtual void InitWindow() {}
    virtual void OnClick(TNotifyUI& msg);
    void Notify(TNotifyUI& msg) override;
    virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    // Enter and Escape; the base closes the window on Escape.
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM key);
    virtual std::u16string GetSkinFolder() = 0;
    virtual std::u16string GetSkinFile() = 0;
    virtual ResourceType GetResourceType() const { return ResourceType::File; }
    virtual int GetResourceID() const { return 0; }
    CControlUI* CreateControl(const std::string& className) override;

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    CPaintManagerUI& PaintManager() { return m_PaintManager; }

    // "SKINFILE: why" when Create returned null because the skin could not be
    // built; empty otherwise. What to do about it is the program's choice.
    const std::string& GetSkinError() const { return m_skinError; }

protected:
    bool OnCreate() override;
    SIZE DefaultSize() const override;
    CPaintManagerUI m_PaintManager;

private:
    std::string m_skinError;
};

// Something that runs inside the UI loop between messages (the scenario runner).
// Step returns how many milliseconds the loop may wait before calling it again,
// or -1 when it has nothing to do until an event arrives.
class ILoopDriver {
public:
    virtual ~ILoopDriver() = default;
    virtual int Step() = 0;
    // The same, called by a nested loop (RunLoopUntil) while a handler waits
    // beside it for its work: the driver may look and wait there, not act.
    virtual int StepBeside() { return -1; }
};
void SetLoopDriver(ILoopDriver* driver);

// Waits for native events or a posted message (at most timeoutMs; -1 for no
// limit) and dispatches the native events that arrived.
void WaitForEvents(int timeoutMs);

// Dispatches every queued message without waiting. Returns false when the quit
// message was taken (its exit code in quitCode).
bool DispatchPending(int* quitCode);

// Runs the UI loop, nested, until done() holds (checked after every batch of
// messages; wake the loop with PostToUi when it changes). When the quit
// message is taken meanwhile, stops at once and returns its exit code: the
// caller ends what it waited for and posts the quit message again, so that
// the outer loop ends too.
std::optional<int> RunLoopUntil(const std::function<bool()>& done);

}  // namespace kit
