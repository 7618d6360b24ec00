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
CControlUI* FindControl(const std::string& window, const std::string& control);
bool Type(const std::string& window, const std::string& control, const std::string& text, std::string* why);
bool Click(const std::string& window, const std::string& control, std::string* why);
bool Select(const std::string& window, const std::string& control, int index, std::string* why);
bool Key(const std::string& window, const std::string& key, std::string* why);
bool CaptionDoubleClick(const std::string& window, std::string* why);
bool Close(const std::string& window, std::string* why);
bool Navigate(const std::string& window, const std::string& control, const std::string& url, std::string* why);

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
