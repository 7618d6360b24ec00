#include "kit/automation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>

#include "kit/backend.h"
#include "kit/runtime.h"
#include "kit/system.h"
#include "kit/webbrowser.h"
#include "text/encoding.h"

namespace kit::automation {

using detail::Runtime;

namespace {

struct State {
    std::recursive_mutex lock;
    bool enabled = false;
    std::FILE* transcriptFile = nullptr;
    std::vector<std::string> transcript;
    std::vector<BoxRecord> boxes;
    std::deque<int> answers;
    std::deque<std::optional<std::string>> picks;
    std::optional<std::string> error;
    std::function<bool()> busyProbe;
    std::optional<int> quitSeen;
    // Visibility as last written to the transcript, and windows changed since.
    std::map<const CWindowWnd*, bool> shown;
    std::vector<CWindowWnd*> dirty;
};

State& S() {
    static State* state = new State;
    return *state;
}

void Emit(const std::string& line) {
    State& s = S();
    std::lock_guard lock(s.lock);
    s.transcript.push_back(line);
    if (s.transcriptFile) {
        std::fputs(line.c_str(), s.transcriptFile);
        std::fputc('\n', s.transcriptFile);
        std::fflush(s.transcriptFile);
    }
}

std::string OwnerJson(const CWindowWnd* owner) {
    if (!owner || owner->GetAutomationName().empty()) return "null";
    return JsonQuote(owner->GetAutomationName());
}

const char* ButtonsName(UINT type) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return "OKCancel";
        case MB_YESNO: return "YesNo";
        default: return "OK";
    }
}

const char* AnswerName(int id) {
    switch (id) {
        case IDCANCEL: return "Cancel";
        case IDYES: return "Yes";
        case IDNO: return "No";
        default: return "OK";
    }
}

int FirstButton(UINT type) { return (type & 0xF) == MB_YESNO ? IDYES : IDOK; }

bool Fits(UINT type, int answer) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
        case MB_YESNO: return answer == IDYES || answer == IDNO;
        default: return answer == IDOK;
    }
}

bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

}  // namespace

void Enable(bool on) {
    std::lock_guard lock(S().lock);
    S().enabled = on;
}

bool Enabled() {
    std::lock_guard lock(S().lock);
    return S().enabled;
}

void SetTranscriptFile(const std::string& path) {
    State& s = S();
    std::lock_guard lock(s.lock);
    if (s.transcriptFile) std::fclose(s.transcriptFile);
    s.transcriptFile = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
}

std::vector<std::string> Transcript() {
    std::lock_guard lock(S().lock);
    return S().transcript;
}

void ClearTranscript() {
    State& s = S();
    std::lock_guard lock(s.lock);
    s.transcript.clear();
    s.boxes.clear();
    s.answers.clear();
    s.picks.clear();
    s.error.reset();
    s.quitSeen.reset();
}

std::vector<BoxRecord> Boxes() {
    std::lock_guard lock(S().lock);
    return S().boxes;
}

std::optional<BoxRecord> TakeUncheckedBox() {
    std::lock_guard lock(S().lock);
    for (BoxRecord& box : S().boxes) {
        if (!box.checked) {
            box.checked = true;
            return box;
        }
    }
    return std::nullopt;
}

bool AllBoxesChecked() {
    std::lock_guard lock(S().lock);
    return std::all_of(S().boxes.begin(), S().boxes.end(), [](const BoxRecord& b) { return b.checked; });
}

void QueueAnswer(int id) {
    std::lock_guard lock(S().lock);
    S().answers.push_back(id);
}

void QueuePick(std::optional<std::string> path) {
    std::lock_guard lock(S().lock);
    S().picks.push_back(std::move(path));
}

std::optional<std::string> TakeError() {
    std::lock_guard lock(S().lock);
    auto error = std::move(S().error);
    S().error.reset();
    return error;
}

void RecordBox(CWindowWnd* owner, const std::u16string& caption, const std::u16string& text, UINT type,
               int answer) {
    State& s = S();
    std::lock_guard lock(s.lock);
    BoxRecord box;
    box.hasOwner = owner && !owner->GetAutomationName().empty();
    if (box.hasOwner) box.owner = owner->GetAutomationName();
    box.caption = ToUtf8(caption);
    box.text = ToUtf8(text);
    box.buttons = ButtonsName(type);
    box.answer = AnswerName(answer);
    s.boxes.push_back(box);
    Emit("{\"event\":\"box\",\"owner\":" + OwnerJson(owner) + ",\"caption\":" + JsonQuote(box.caption) +
         ",\"text\":" + JsonQuote(box.text) + ",\"buttons\":\"" + box.buttons + "\",\"answer\":\"" + box.answer +
         "\"}");
}

int AnswerBox(CWindowWnd* owner, const std::u16string& caption, const std::u16string& text, UINT type) {
    State& s = S();
    std::lock_guard lock(s.lock);
    int answer = FirstButton(type);
    if (!s.answers.empty()) {
        const int queued = s.answers.front();
        s.answers.pop_front();
        if (Fits(type, queued)) {
            answer = queued;
        } else if (!s.error) {
            s.error = std::string("answer ") + AnswerName(queued) + " does not fit the box \"" + ToUtf8(text) +
                      "\" with buttons " + ButtonsName(type);
        }
    }
    RecordBox(owner, caption, text, type, answer);
    return answer;
}

std::optional<std::u16string> AnswerFileDialog(CWindowWnd* owner) {
    State& s = S();
    std::lock_guard lock(s.lock);
    std::optional<std::string> picked;
    if (!s.picks.empty()) {
        picked = s.picks.front();
        s.picks.pop_front();
    }
    Emit("{\"event\":\"file-dialog\",\"owner\":" + OwnerJson(owner) +
         ",\"result\":" + (picked ? JsonQuote(*picked) : std::string("null")) + "}");
    if (!picked) return std::nullopt;
    return Utf8ToWideString(*picked);
}

void RecordOpen(const std::string& url) { Emit("{\"event\":\"open\",\"url\":" + JsonQuote(url) + "}"); }

void RecordNavigate(CWindowWnd* window, const std::string& control, const std::string& url) {
    Emit("{\"event\":\"navigate\",\"window\":" + OwnerJson(window) + ",\"control\":" + JsonQuote(control) +
         ",\"url\":" + JsonQuote(url) + "}");
}

void RecordExit(int code) { Emit("{\"event\":\"exit\",\"code\":" + std::to_string(code) + "}"); }

void VisibilityChanged(CWindowWnd* window) {
    State& s = S();
    std::lock_guard lock(s.lock);
    if (std::find(s.dirty.begin(), s.dirty.end(), window) == s.dirty.end()) s.dirty.push_back(window);
}

void WindowGone(CWindowWnd* window) {
    State& s = S();
    std::lock_guard lock(s.lock);
    s.dirty.erase(std::remove(s.dirty.begin(), s.dirty.end(), window), s.dirty.end());
    s.shown.erase(window);
}

void FlushVisibility() {
    State& s = S();
    std::lock_guard lock(s.lock);
    std::vector<CWindowWnd*> dirty;
    dirty.swap(s.dirty);
    for (CWindowWnd* window : dirty) {
        const bool visible = window->IsVisible();
        bool& shown = s.shown[window];
        if (shown == visible) continue;
        shown = visible;
        if (window->GetAutomationName().empty()) continue;
        Emit(std::string("{\"event\":\"") + (visible ? "show" : "hide") +
             "\",\"window\":" + JsonQuote(window->GetAutomationName()) + "}");
    }
}

std::string JsonQuote(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// ------------------------------------------------------------------ actions

CWindowWnd* FindWindow(const std::string& name) {
    for (CWindowWnd* window : Runtime::Get().Windows())
        if (window->GetAutomationName() == name) return window;
    return nullptr;
}

CControlUI* FindControl(const std::string& window, const std::string& control) {
    auto* wnd = dynamic_cast<WindowImplBase*>(FindWindow(window));
    return wnd ? wnd->PaintManager().FindControl(control) : nullptr;
}

namespace {

CControlUI* Resolve(const std::string& window, const std::string& control, std::string* why) {
    if (!FindWindow(window)) {
        Fail(why, "no window " + window);
        return nullptr;
    }
    CControlUI* c = FindControl(window, control);
    if (!c) Fail(why, "window " + window + " has no control " + control);
    return c;
}

// A person can only reach a control of a window that is on screen.
bool Reachable(const std::string& window, CControlUI* control) {
    CWindowWnd* wnd = FindWindow(window);
    return wnd && wnd->IsVisible() && control->IsShown() && control->IsEnabled();
}

}  // namespace

bool Type(const std::string& window, const std::string& control, const std::string& text, std::string* why) {
    CControlUI* c = Resolve(window, control, why);
    if (!c) return false;
    if (!Reachable(window, c)) return true;
    if (auto* edit = static_cast<CEditUI*>(c->GetInterface("Edit"))) {
        edit->TypeText(Utf8ToWideString(text));
        return true;
    }
    if (auto* rich = static_cast<CRichEditUI*>(c->GetInterface("RichEdit"))) {
        rich->TypeText(Utf8ToWideString(text));
        return true;
    }
    return Fail(why, control + " is not an edit");
}

bool Click(const std::string& window, const std::string& control, std::string* why) {
    CControlUI* c = Resolve(window, control, why);
    if (!c) return false;
    if (!c->GetInterface("Button")) return Fail(why, control + " is not a button or option");
    if (Reachable(window, c)) c->Activate();
    return true;
}

bool Select(const std::string& window, const std::string& control, int index, std::string* why) {
    CControlUI* c = Resolve(window, control, why);
    if (!c) return false;
    auto* combo = static_cast<CComboUI*>(c->GetInterface("Combo"));
    if (!combo) return Fail(why, control + " is not a combo");
    if (index < 0 || index >= combo->GetCount())
        return Fail(why, control + " has no item " + std::to_string(index));
    if (Reachable(window, c)) combo->SelectItem(index, true);
    return true;
}

bool Key(const std::string& window, const std::string& key, std::string* why) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return Fail(why, "no window " + window);
    WPARAM code;
    if (key == "Enter" || key == "Return")
        code = VK_RETURN;
    else if (key == "Escape" || key == "Esc")
        code = VK_ESCAPE;
    else
        return Fail(why, "unknown key " + key + " (Enter or Escape)");
    if (wnd->IsVisible()) wnd->SendMessage(WM_KEYDOWN, code, 0);
    return true;
}

bool CaptionDoubleClick(const std::string& window, std::string* why) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return Fail(why, "no window " + window);
    constexpr LPARAM kHitCaption = 2;
    if (wnd->IsVisible()) wnd->SendMessage(WM_NCLBUTTONDBLCLK, kHitCaption, 0);
    return true;
}

bool Close(const std::string& window, std::string* why) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return Fail(why, "no window " + window);
    wnd->SendMessage(WM_CLOSE, 0, 0);
    return true;
}

bool Navigate(const std::string& window, const std::string& control, const std::string& url, std::string* why) {
    CControlUI* c = Resolve(window, control, why);
    if (!c) return false;
    auto* browser = static_cast<CWebBrowserUI*>(c->GetInterface("WebBrowser"));
    if (!browser) return Fail(why, control + " is not a web browser");
    browser->Navigate2(url);
    return true;
}

// ---------------------------------------------------------------- the loop

bool RunUntil(const std::function<bool()>& condition, int timeoutMs) {
    Runtime& rt = Runtime::Get();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        FlushVisibility();
        int code = 0;
        if (!DispatchPending(&code)) {
            std::lock_guard lock(S().lock);
            S().quitSeen = code;
            return false;
        }
        FlushVisibility();
        if (condition && condition()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        if (rt.HasPending()) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        Backend().WaitEvents(static_cast<int>(std::min<long long>(left, 10)));
    }
}

void RunFor(int milliseconds) { RunUntil(nullptr, milliseconds); }

std::optional<int> QuitSeen() {
    std::lock_guard lock(S().lock);
    return S().quitSeen;
}

void SetBusyProbe(std::function<bool()> probe) {
    std::lock_guard lock(S().lock);
    S().busyProbe = std::move(probe);
}

bool Idle() {
    Runtime& rt = Runtime::Get();
    if (rt.HasPending() || rt.TasksOutstanding()) return false;
    std::function<bool()> probe;
    {
        std::lock_guard lock(S().lock);
        probe = S().busyProbe;
    }
    return !(probe && probe());
}

}  // namespace kit::automation
