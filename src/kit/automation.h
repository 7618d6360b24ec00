#pragma once
// Automation: acting on the model as a seller would, answering message boxes
// and file dialogs from queued answers, waiting for conditions while the loop
// runs, and recording what a seller would see as a transcript of JSON lines.
// Tests use it in-process; the scenario runner drives it from a file.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/types.h"
#include "kit/webbrowser.h"
#include "kit/window.h"

namespace kit::automation {

// While enabled, message boxes and file dialogs are answered here instead of
// by a person, and pages opened with the shell are recorded, not launched.
void Enable(bool on = true);
bool Enabled();

// The transcript: every event is appended to the file (when set) and kept.
void SetTranscriptFile(const std::string& path);
std::vector<std::string> Transcript();
void ClearTranscript();

struct BoxRecord {
    std::string owner;  // automation name of the owner; empty with no owner
    bool hasOwner = false;
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
    std::string buttons;  // "OK", "OKCancel", "YesNo"
    std::string answer;   // "OK", "Cancel", "Yes", "No"
    bool checked = false;
};
std::vector<BoxRecord> Boxes();
// The oldest box not yet checked, marked as checked; nullopt when none.
std::optional<BoxRecord> TakeUncheckedBox();
bool AllBoxesChecked();

// Queued answers. A box takes the next answer; with none queued it gets its
// first button. An answer that is not one of the box's buttons fails the run.
void QueueAnswer(int id);
void QueuePick(std::optional<std::string> path);
// The first error met while answering (an answer that does not fit).
std::optional<std::string> TakeError();

// What the seller does. Each returns false with a reason when it cannot be done
// at all (no such window or control); a hidden or disabled control ignores the
// action, as it would for a person, and that is not an error.
CWindowWnd* FindWindow(const std::string& name);
// A control by its skin name; where a name repeats in a window, "pic2/close"
// names the one inside pic2 (each name before a slash is an ancestor of the
// next: the parent or one further up). The first match in tree order wins.
CControlUI* FindControl(const std::string& window, const std::string& control);
// Whether the words form such a path: names without blanks, no empty part.
bool IsControlPath(const std::string& control);
bool Type(const std::string& window, const std::string& control, const std::string& text, std::string* why);
bool Click(const std::string& window, const std::string& control, std::string* why);
bool Select(const std::string& window, const std::string& control, int index, std::string* why);
bool Key(const std::string& window, const std::string& key, std::string* why);
bool CaptionDoubleClick(const std::string& window, std::string* why);
// Scrolls the window's scrolling column so that the control is in view, as the
// seller would with the scroll bar (nothing happens where nothing is drawn).
bool Reveal(const std::string& window, const std::string& control, std::string* why);
bool Close(const std::string& window, std::string* why);
bool Navigate(const std::string& window, const std::string& control, const std::string& url, std::string* why);

// What another program could do: post a message to the window (both
// parameters 0). False only when there is no such window.
bool Post(const std::string& window, UINT message, std::string* why);

// What the page shown in browser control C could do: call one of
// window.external's methods, or ask for a new window. Each fails when there is
// no page to act from; a call the page makes is the page's business.
bool PageCallsExternal(const std::string& window, const std::string& control, const std::string& name,
                       const std::vector<Variant>& args, std::string* why);
bool PageOpensWindow(const std::string& window, const std::string& control, const std::string& url,
                     std::string* why);
// The page shown in C tries the same call and finds no window.external there
// (a page the program does not trust); fails when the call got through or
// there is no page.
bool PageFindsNoExternal(const std::string& window, const std::string& control, const std::string& name,
                         const std::vector<Variant>& args, std::string* why);

// The page's form fields and links by element id (or name), as the seller
// would use them: typing a value, clicking. Fail when the browser shows no
// document or the document has no such element.
bool PageType(const std::string& window, const std::string& control, const std::string& id,
              const std::string& text, std::string* why);
bool PageClick(const std::string& window, const std::string& control, const std::string& id, std::string* why);
// Whether the page shown in the browser control has such an element; nullopt
// (with why) when the control is not a browser.
std::optional<bool> PageHasElement(CControlUI* control, const std::string& id, std::string* why);

// The model of a control as a seller-facing description: its kind ("edit",
// "richedit", "button", "option", "combo", "label", "control", "layout",
// "browser") and its attributes in a fixed order (a layout gives its
// "bkimage" only when it shows one), each as JSON and as the
// text conditions compare (booleans "true"/"false", numbers in decimal, a
// combo's items joined with "|"). A password edit's text is given as one '*'
// per character, so no transcript holds a password.
struct ControlAttribute {
    std::string name;
    std::string json;
    std::string text;
};
std::string ControlKind(CControlUI* control);
std::vector<ControlAttribute> DescribeControl(CControlUI* control);
// Every attribute name DescribeControl gives for some kind.
bool IsControlAttributeName(const std::string& name);
// Writes the window's model as one "dump" event: the window's visibility and
// every named control in tree order.
bool Dump(const std::string& window, std::string* why);

// A picture of the window as the seller sees it, as dir/NAME.png where dir is
// LDX_SCREENSHOT_DIR. Nothing happens when that is unset or the backend shows
// no windows; false when the picture could not be written.
bool Screenshot(const std::string& window, const std::string& name, std::string* why);

// Runs the UI loop (nested) until the condition holds or the time is up.
// Returns false on time-out or when the quit message arrived (its code is kept).
bool RunUntil(const std::function<bool()>& condition, int timeoutMs);
void RunFor(int milliseconds);
std::optional<int> QuitSeen();

// Idle: no queued message, no UI task outstanding, and the program's own busy
// probe (its worker pool) reports nothing queued or running.
void SetBusyProbe(std::function<bool()> probe);
bool Idle();

// Recording, called by the kit.
void RecordBox(CWindowWnd* owner, const std::u16string& caption, const std::u16string& text, UINT type,
               int answer);
int AnswerBox(CWindowWnd* owner, const std::u16string& caption, const std::u16string& text, UINT type);
std::optional<std::u16string> AnswerFileDialog(CWindowWnd* owner);
void RecordOpen(const std::string& url);
void RecordNavigate(CWindowWnd* window, const std::string& control, const std::string& url);
void RecordExit(int code);
// A window's visibility changed; events are written when the change is
// presented (FlushVisibility), so a window shown and hidden again before the
// seller could see it leaves no trace.
void VisibilityChanged(CWindowWnd* window);
void WindowGone(CWindowWnd* window);
void FlushVisibility();

// JSON string quoting for transcript lines.
std::string JsonQuote(const std::string& utf8);

}  // namespace kit::automation
