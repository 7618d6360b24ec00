#pragma once
// What the kit tells whoever watches the seller's side of the program, and who
// may answer the seller's dialogs in place of a person. The automation layer
// installs both when a test or a scenario drives the program; the kit itself
// keeps nothing of what it reports, and with nothing installed the reports go
// nowhere.

#include <optional>
#include <string>

#include "kit/system.h"
#include "kit/types.h"

namespace kit {

class CWindowWnd;

class IKitObserver {
public:
    virtual ~IKitObserver() = default;
    // A window's visibility changed in the model. What the seller saw is only
    // settled when the loop presents it (Presenting), so a window shown and
    // hidden again in between never was on screen.
    virtual void VisibilityChanged(CWindowWnd* window) = 0;
    virtual void WindowGone(CWindowWnd* window) = 0;
    // The loop presents what changed, or a dialog is about to come up over it.
    virtual void Presenting() = 0;
    // A message box was answered, by a person or by the answerer. From any
    // thread: a worker's box may be answered on the worker.
    virtual void BoxShown(CWindowWnd* owner, const std::u16string& caption, const std::u16string& text,
                          UINT type, int answer) = 0;
    // A file dialog ended with these paths (nothing when cancelled; one for a
    // dialog of one file); answered tells whether the answerer gave them.
    virtual void FileDialogClosed(CWindowWnd* owner, const std::optional<FilePaths>& result, bool answered) = 0;
    // An address was given to the desktop.
    virtual void Opened(const std::string& url) = 0;
    // A browser control was asked to load an address.
    virtual void Navigated(CWindowWnd* window, const std::string& control, const std::string& url) = 0;
};

// While an answerer is installed no dialog reaches a person and no address
// reaches the desktop: boxes and file dialogs are answered here, addresses are
// only reported.
class IKitAnswerer {
public:
    virtual ~IKitAnswerer() = default;
    // From any thread. Returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int AnswerBox(CWindowWnd* owner, const std::u16string& caption, const std::u16string& text,
                          UINT type) = 0;
    // The paths picked; a dialog of one file takes the first.
    virtual std::optional<FilePaths> AnswerFileDialog(CWindowWnd* owner) = 0;
};

// Install or remove (null) the one observer and the one answerer. Both must
// live until they are removed; the kit does not own them.
void SetObserver(IKitObserver* observer);
void SetAnswerer(IKitAnswerer* answerer);

}  // namespace kit
