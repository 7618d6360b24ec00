/*
 * Drives the program's own windows from code and keeps a record of what they did. An action looks
 * a window up by automation name, and a control by its path where it needs one, then calls the
 * model or sends a window message. Message boxes and file dialogs take their results from queues,
 * and these results and the visibility changes go through Emit into the transcript. Queues,
 * records and settings share one State behind a mutex. RunUntil pumps the message loop and flushes
 * visibility changes around each dispatch, so a show or hide is written at the flush, not when it
 * happens.
 */
#include "kit/automation.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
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
    // Recursive because the recorders nest: AnswerBox holds it while calling RecordBox, which
    // holds it while calling Emit, and each locks again. A plain mutex would deadlock on the
    // second lock.
    std::recursive_mutex lock;
    bool enabled = false;
    std::FILE* transcriptFile = nullptr;
    std::vector<std::string> transcript;
    std::vector<BoxRecord> boxes;
    // Both queues are first in, first out. In picks an entry that is itself nullopt stands for a
    // dialog closed without a choice, so it still uses up one turn.
    std::deque<int> answers;
    std::deque<std::optional<std::string>> picks;
    std::optional<std::string> error;
    std::function<bool()> busyProbe;
    std::optional<int> quitSeen;
    // Visibility as last written to the transcript, and windows changed since.
    std::map<const CWindowWnd*, bool> shown;
    // In order of first change, each window once. These are plain pointers that FlushVisibility
    // dereferences, so a window must be taken out through WindowGone before it is destroyed.
    std::vector<CWindowWnd*> dirty;
};

State& S() {
    // Allocated once and never deleted, so a call made while static objects are being destroyed at
    // exit still finds a live mutex and transcript.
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
        // Flushed after each line, so the lines written so far have left the process's buffer even
        // if the program then ends abruptly.
        std::fflush(s.transcriptFile);
    }
}

std::string OwnerJson(const CWindowWnd* owner) {
    // An owner without an automation name is written as null, exactly like no owner at all;
    // RecordBox sets hasOwner by the same test.
    if (!owner || owner->GetAutomationName().empty()) return "null";
    return JsonQuote(owner->GetAutomationName());
}

const char* ButtonsName(UINT type) {
    // The button set is in the low four bits, with the icon and other flags above them: MB_YESNO
    // with a question icon is 0x24, which masks to 4. FirstButton and Fits use the same mask, and
    // all three treat an unlisted set as a lone OK button, so a new set must be added to each of
    // them.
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

// Returns false so that an action can report and leave in one statement. The reason is dropped
// when the caller passed no place for it.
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
    // Mode "w" empties an existing file, so naming the same path twice discards what was there. An
    // empty path, or a file that cannot be opened, leaves a null handle and lines are then kept in
    // memory only. Lines emitted before this call are not copied to the new file.
    s.transcriptFile = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
}

std::vector<std::string> Transcript() {
    std::lock_guard lock(S().lock);
    return S().transcript;
}

// Forgets the results and the unused answers, but keeps the settings: the enabled flag, the open
// file with its contents, and the busy probe. The known visibility stays too, so a window already
// written as shown is not announced again.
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
            // Marked before the copy is made, so the stored record and the returned one both say
            // checked, and the next call moves on to the following box.
            box.checked = true;
            return box;
        }
    }
    return std::nullopt;
}

bool AllBoxesChecked() {
    std::lock_guard lock(S().lock);
    // True when no box has been recorded at all.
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
    // Moving from an optional leaves it engaged with an emptied string, so without the reset the
    // next call would return that leftover as an error, and AnswerBox would not store a new one.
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
    // The record starts unchecked, so it is what TakeUncheckedBox finds next. The transcript line
    // is built from the same fields, which keeps the two in agreement.
    s.boxes.push_back(box);
    Emit("{\"event\":\"box\",\"owner\":" + OwnerJson(owner) + ",\"caption\":" + JsonQuote(box.caption) +
         ",\"text\":" + JsonQuote(box.text) + ",\"buttons\":\"" + box.buttons + "\",\"answer\":\"" + box.answer +
         "\"}");
}

// Never waits for input: the result is settled from the queue, recorded and returned at once.
int AnswerBox(CWindowWnd* owner, const std::u16string& caption, const std::u16string& text, UINT type) {
    State& s = S();
    std::lock_guard lock(s.lock);
    int answer = FirstButton(type);
    if (!s.answers.empty()) {
        const int queued = s.answers.front();
        // Taken off the queue whether it fits or not, so one wrong answer does not shift onto the
        // next box. With IDYES queued for an OKCancel box, the box gets IDOK, is recorded as "OK",
        // and the mismatch is kept for TakeError. Later mismatches do not replace the first.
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
    // An empty queue and a queued nullopt end the same way: the event says null and the caller
    // gets nullopt, as for a cancelled dialog.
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
    // Only the fact of a change is noted; the state itself is read at the flush. A window that
    // toggles several times in between is listed once.
    if (std::find(s.dirty.begin(), s.dirty.end(), window) == s.dirty.end()) s.dirty.push_back(window);
}

void WindowGone(CWindowWnd* window) {
    State& s = S();
    std::lock_guard lock(s.lock);
    s.dirty.erase(std::remove(s.dirty.begin(), s.dirty.end(), window), s.dirty.end());
    // The state is keyed by address. If it stayed, a later window allocated at the same address
    // would inherit "shown", and its first show event would be suppressed.
    s.shown.erase(window);
}

void FlushVisibility() {
    State& s = S();
    std::lock_guard lock(s.lock);
    std::vector<CWindowWnd*> dirty;
    // The shared list is emptied before the loop, so a change noted from now on waits for the next
    // flush and cannot disturb this iteration.
    dirty.swap(s.dirty);
    for (CWindowWnd* window : dirty) {
        const bool visible = window->IsVisible();
        // A window met for the first time gets false here. One shown and hidden again before the
        // flush therefore compares equal and writes nothing, while one that is still visible
        // writes "show".
        bool& shown = s.shown[window];
        if (shown == visible) continue;
        // Stored before the name test, so an unnamed window's state is followed too even though it
        // produces no event.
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

namespace {

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        // On the last part slash is npos and the length is huge, which substr cuts to the end of
        // the string. "pic2/close" gives "pic2" and "close", "pic2/" gives "pic2" and an empty
        // part, and an empty path gives one empty part, so the result always has at least one
        // element.
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// Whether the names before the last are ancestors of the control, each one
// further up than the one after it.
bool UnderPath(const CControlUI* control, const std::vector<std::string>& parts) {
    const CControlUI* at = control->GetParent();
    // Runs from the second last name down to the first; with a single name the body is never
    // entered. For "list/pic2/close" it climbs from the control's parent to the nearest "pic2",
    // then from above that to a "list". Levels in between may have other names. Taking the nearest
    // match is enough, since it leaves the most ancestors for the names still to be found.
    for (std::size_t i = parts.size() - 1; i-- > 0;) {
        while (at && at->GetName() != parts[i]) at = at->GetParent();
        if (!at) return false;
        at = at->GetParent();
    }
    return true;
}

}  // namespace

bool IsControlPath(const std::string& control) {
    for (const std::string& part : SplitPath(control))
        if (part.empty()) return false;
    return true;
}

CControlUI* FindControl(const std::string& window, const std::string& control) {
    // The cast yields null both for an unknown window and for one that is not a WindowImplBase and
    // so has no paint manager to search.
    auto* wnd = dynamic_cast<WindowImplBase*>(FindWindow(window));
    if (!wnd) return nullptr;
    const std::vector<std::string> parts = SplitPath(control);
    // A plain name goes straight to the paint manager. Only a path needs the list of all controls
    // with its last name, tested one by one against their ancestors.
    if (parts.size() == 1) return wnd->PaintManager().FindControl(control);
    if (!IsControlPath(control)) return nullptr;
    for (CControlUI* candidate : wnd->PaintManager().FindControls(parts.back()))
        if (UnderPath(candidate, parts)) return candidate;
    return nullptr;
}

namespace {

CControlUI* Resolve(const std::string& window, const std::string& control, std::string* why) {
    // Looked up separately from the control, so that the reason says whether the window or the
    // control is the one not found.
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
    // Tested before the control's kind, so typing into a hidden or disabled control succeeds
    // without effect, whatever the control is.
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
    // The kind is tested before reachability, so a name that belongs to something other than a
    // button is reported even while the control is hidden. Select keeps the same order, index
    // check included.
    if (!c->GetInterface("Button")) return Fail(why, control + " is not a button or option");
    if (Reachable(window, c)) c->Activate();
    return true;
}

bool Select(const std::string& window, const std::string& control, int index, std::string* why) {
    CControlUI* c = Resolve(window, control, why);
    if (!c) return false;
    auto* combo = static_cast<CComboUI*>(c->GetInterface("Combo"));
    if (!combo) return Fail(why, control + " is not a combo");
    // Valid indexes run from 0 to the count less one: three items allow 0 to 2, and an empty combo
    // refuses every index.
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
    // Sent to the window itself, not to a particular control, and handled before SendMessage
    // returns. An unknown key has already failed by then, even for a hidden window.
    if (wnd->IsVisible()) wnd->SendMessage(WM_KEYDOWN, code, 0);
    return true;
}

bool CaptionDoubleClick(const std::string& window, std::string* why) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return Fail(why, "no window " + window);
    // The message carries a hit-test code in its first parameter; 2 is the code for the title bar.
    constexpr LPARAM kHitCaption = 2;
    if (wnd->IsVisible()) wnd->SendMessage(WM_NCLBUTTONDBLCLK, kHitCaption, 0);
    return true;
}

bool Reveal(const std::string& window, const std::string& control, std::string* why) {
    CControlUI* c = Resolve(window, control, why);
    if (!c) return false;
    Backend().ControlChanged(FindWindow(window), c, Change::Reveal);
    return true;
}

bool Close(const std::string& window, std::string* why) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return Fail(why, "no window " + window);
    // Sent to hidden windows as well. Success means the message was handled, not that the window
    // closed, and wnd is not used afterwards because the handler may have destroyed it.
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

bool Post(const std::string& window, UINT message, std::string* why) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return Fail(why, "no window " + window);
    // Posted, not sent: the message waits in the queue until the loop runs, so its effects are not
    // visible yet when this returns.
    if (!PostMessage(wnd->GetHWND(), message, 0, 0)) return Fail(why, "window " + window + " takes no messages");
    return true;
}

namespace {

CWebBrowserUI* ResolveBrowser(const std::string& window, const std::string& control, std::string* why) {
    CControlUI* c = Resolve(window, control, why);
    if (!c) return nullptr;
    auto* browser = static_cast<CWebBrowserUI*>(c->GetInterface("WebBrowser"));
    if (!browser) Fail(why, control + " is not a web browser");
    return browser;
}

// The document the browser shows now; null when there is none.
std::shared_ptr<IHTMLDocument> PageDocument(CWebBrowserUI* browser) {
    std::shared_ptr<IHTMLWindow> window = browser->GetHtmlWindow();
    if (!window) return nullptr;
    std::shared_ptr<IHTMLDocument> document;
    if (window->GetDocument(document) == S_OK && document) return document;
    // Clears whatever the first attempt may have left behind when it did not return S_OK, so that
    // the second starts from null.
    document.reset();
    if (window->GetBrowserDocument(document) == S_OK && document) return document;
    return nullptr;
}

std::shared_ptr<IHTMLElement> PageElement(const std::string& window, const std::string& control,
                                          const std::string& id, std::string* why) {
    CWebBrowserUI* browser = ResolveBrowser(window, control, why);
    if (!browser) return nullptr;
    std::shared_ptr<IHTMLDocument> document = PageDocument(browser);
    if (!document) {
        Fail(why, control + " shows no document");
        return nullptr;
    }
    std::shared_ptr<IHTMLElementCollection> all = document->GetAll();
    std::shared_ptr<IHTMLElement> element = all ? all->Item(Variant::String(Utf8ToWideString(id))) : nullptr;
    if (!element) Fail(why, "the page in " + control + " has no element " + id);
    return element;
}

std::string Hresult(HRESULT hr) {
    char buf[16];
    // The cast prints a failure code as its bit pattern: E_FAIL appears as 0x80004005 and not as a
    // negative number.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

}  // namespace

bool PageCallsExternal(const std::string& window, const std::string& control, const std::string& name,
                       const std::vector<Variant>& args, std::string* why) {
    CWebBrowserUI* browser = ResolveBrowser(window, control, why);
    if (!browser) return false;
    IBrowserEngine* engine = browser->Engine();
    // Only E_NOTIMPL is read as the method not being reachable. Any other result, a failure code
    // included, means the call arrived, and counts as success here.
    if (!engine || engine->PageCallsExternal(Utf8ToWideString(name), args) == E_NOTIMPL)
        return Fail(why, "the page in " + control + " cannot call window.external." + name);
    return true;
}

bool PageFindsNoExternal(const std::string& window, const std::string& control, const std::string& name,
                         const std::vector<Variant>& args, std::string* why) {
    CWebBrowserUI* browser = ResolveBrowser(window, control, why);
    if (!browser) return false;
    // Needed first, because a browser with no page would also make no call, and the check would
    // pass without having tested anything.
    if (!PageDocument(browser)) return Fail(why, control + " shows no document");
    IBrowserEngine* engine = browser->Engine();
    if (engine && engine->PageCallsExternal(Utf8ToWideString(name), args) != E_NOTIMPL)
        return Fail(why, "the page in " + control + " reached window.external." + name);
    return true;
}

bool PageOpensWindow(const std::string& window, const std::string& control, const std::string& url,
                     std::string* why) {
    CWebBrowserUI* browser = ResolveBrowser(window, control, why);
    if (!browser) return false;
    IBrowserEngine* engine = browser->Engine();
    if (!engine || !engine->PageOpensWindow(url))
        return Fail(why, "the page in " + control + " could not ask for a new window");
    return true;
}

bool PageType(const std::string& window, const std::string& control, const std::string& id,
              const std::string& text, std::string* why) {
    std::shared_ptr<IHTMLElement> element = PageElement(window, control, id, why);
    if (!element) return false;
    const HRESULT hr = element->PutValue(Utf8ToWideString(text));
    // Negative values are the failures in an HRESULT; S_FALSE, which is 1, passes.
    if (hr < 0) return Fail(why, "element " + id + " took no value (" + Hresult(hr) + ")");
    return true;
}

bool PageClick(const std::string& window, const std::string& control, const std::string& id, std::string* why) {
    std::shared_ptr<IHTMLElement> element = PageElement(window, control, id, why);
    if (!element) return false;
    const HRESULT hr = element->Click();
    if (hr < 0) return Fail(why, "element " + id + " could not be clicked (" + Hresult(hr) + ")");
    return true;
}

std::optional<bool> PageHasElement(CControlUI* control, const std::string& id, std::string* why) {
    auto* browser = static_cast<CWebBrowserUI*>(control->GetInterface("WebBrowser"));
    if (!browser) {
        Fail(why, control->GetName() + " is not a web browser");
        return std::nullopt;
    }
    std::shared_ptr<IHTMLDocument> document = PageDocument(browser);
    // No document is an answer and not an error, so a caller that polls while a page loads gets
    // false until the element is there. Nullopt is left for a control that is not a browser.
    if (!document) return false;
    std::shared_ptr<IHTMLElementCollection> all = document->GetAll();
    return all && all->Item(Variant::String(Utf8ToWideString(id))) != nullptr;
}

// ------------------------------------------------------------ the model

std::string ControlKind(CControlUI* control) {
    // Most derived first: an option is a button, an edit a label, a rich edit
    // and a combo are containers.
    static const std::pair<const char*, const char*> kinds[] = {
        {"Option", "option"}, {"Button", "button"},     {"RichEdit", "richedit"}, {"Edit", "edit"},
        {"Combo", "combo"},   {"WebBrowser", "browser"}, {"Label", "label"},       {"Container", "layout"},
    };
    // The first interface the control answers to decides, so a new kind must stand before every
    // kind it derives from.
    for (const auto& [iface, kind] : kinds)
        if (control->GetInterface(iface)) return kind;
    return "control";
}

namespace {

// The three helpers fill both forms of a value: quoted and escaped for the transcript, bare for
// comparison. The text a"b is written with the quote escaped in json and unchanged in text;
// booleans and numbers are the same in both.
ControlAttribute StringAttribute(const char* name, const std::string& value) { return {name, JsonQuote(value), value}; }
ControlAttribute BoolAttribute(const char* name, bool value) {
    return {name, value ? "true" : "false", value ? "true" : "false"};
}
ControlAttribute NumberAttribute(const char* name, long long value) {
    return {name, std::to_string(value), std::to_string(value)};
}
std::string Colour(std::uint32_t argb) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%08X", static_cast<unsigned>(argb));
    return buf;
}
// One '*' per character (a surrogate pair is one).
std::string Masked(const std::u16string& text) {
    // Only the second half of a surrogate pair is skipped: "ab" followed by U+1F600 is four units
    // and gives three stars.
    std::string out;
    for (char16_t c : text)
        if (c < 0xDC00 || c > 0xDFFF) out.push_back('*');
    return out;
}

// Must list each name that DescribeControl can give, or IsControlAttributeName will refuse an
// attribute that exists.
const char* const kAttributeNames[] = {"name",    "kind",     "text",     "visible",  "enabled", "tiptext",
                                       "tipcolor", "maxchar", "readonly", "selected", "group",   "items",
                                       "index",   "bkimage",  "tag",      "url"};

}  // namespace

bool IsControlAttributeName(const std::string& name) {
    return std::find(std::begin(kAttributeNames), std::end(kAttributeNames), name) != std::end(kAttributeNames);
}

std::vector<ControlAttribute> DescribeControl(CControlUI* control) {
    const std::string kind = ControlKind(control);
    std::vector<ControlAttribute> out;
    out.push_back(StringAttribute("name", control->GetName()));
    out.push_back(StringAttribute("kind", kind));
    auto* edit = static_cast<CEditUI*>(control->GetInterface("Edit"));
    // Decided before the text is added, so a password leaves this function only in masked form, in
    // json and text alike.
    const bool secret = kind == "edit" && edit && edit->IsPasswordMode();
    out.push_back(StringAttribute("text", secret ? Masked(control->GetText()) : ToUtf8(control->GetText())));
    out.push_back(BoolAttribute("visible", control->IsVisible()));
    out.push_back(BoolAttribute("enabled", control->IsEnabled()));
    if (kind == "edit") {
        out.push_back(StringAttribute("tiptext", ToUtf8(edit->GetTipValue())));
        out.push_back(StringAttribute("tipcolor", Colour(edit->GetTipValueColor())));
        out.push_back(NumberAttribute("maxchar", edit->GetMaxChar()));
        out.push_back(BoolAttribute("readonly", edit->IsReadOnly()));
    } else if (kind == "richedit") {
        auto* rich = static_cast<CRichEditUI*>(control->GetInterface("RichEdit"));
        out.push_back(StringAttribute("tiptext", ToUtf8(rich->GetTipValue())));
        out.push_back(StringAttribute("tipcolor", Colour(rich->GetTipValueColor())));
        out.push_back(NumberAttribute("maxchar", rich->GetMaxChar()));
        out.push_back(BoolAttribute("readonly", rich->IsReadOnly()));
    } else if (kind == "option") {
        auto* option = static_cast<COptionUI*>(control->GetInterface("Option"));
        out.push_back(BoolAttribute("selected", option->IsSelected()));
        out.push_back(StringAttribute("group", option->GetGroup()));
    } else if (kind == "combo") {
        auto* combo = static_cast<CComboUI*>(control->GetInterface("Combo"));
        // Items "A" and "B" give ["A","B"] as json and A|B as text. A combo without items gives []
        // and an empty text.
        std::string json = "[", text;
        for (int i = 0; i < combo->GetCount(); ++i) {
            const std::string item = ToUtf8(combo->GetItemAt(i)->GetText());
            json += (i ? "," : "") + JsonQuote(item);
            text += (i ? "|" : "") + item;
        }
        out.push_back({"items", json + "]", text});
        out.push_back(NumberAttribute("index", combo->GetCurSel()));
    } else if (kind == "control") {
        out.push_back(StringAttribute("bkimage", ToUtf8(control->GetBkImage())));
        out.push_back(NumberAttribute("tag", control->GetTag()));
    } else if (kind == "layout" && !control->GetBkImage().empty()) {
        // A layout showing a picture (a screenshot slot): which one. Layouts
        // without one describe as they always have.
        out.push_back(StringAttribute("bkimage", ToUtf8(control->GetBkImage())));
    } else if (kind == "browser") {
        // The address of the document shown; a browser that never loaded has none
        // (asking would make its engine).
        auto* browser = static_cast<CWebBrowserUI*>(control->GetInterface("WebBrowser"));
        out.push_back(StringAttribute("url", browser->HasEngine() ? browser->GetLocationUrl() : std::string()));
    }
    return out;
}

namespace {

void DumpControls(CControlUI* control, std::string& out) {
    if (!control) return;
    // A control without a name is left out, but its children are still visited and appear at the
    // same level: the dump is one flat list, parents before children.
    if (!control->GetName().empty()) {
        // The text itself tells whether a comma is due: it ends in '[' before the first control
        // and in '}' after each one. The caller must therefore pass a string that ends with the
        // opening bracket.
        out += out.back() == '[' ? "{" : ",{";
        bool first = true;
        for (const ControlAttribute& attribute : DescribeControl(control)) {
            out += (first ? "\"" : ",\"") + attribute.name + "\":" + attribute.json;
            first = false;
        }
        out += "}";
    }
    for (int i = 0; i < control->GetCount(); ++i) DumpControls(control->GetItemAt(i), out);
}

}  // namespace

bool Dump(const std::string& window, std::string* why) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return Fail(why, "no window " + window);
    std::string line = "{\"event\":\"dump\",\"window\":" + JsonQuote(window) +
                       ",\"visible\":" + (wnd->IsVisible() ? "true" : "false") + ",\"controls\":[";
    // A window that is not a WindowImplBase still gets its dump line, with an empty list of
    // controls.
    if (auto* skinned = dynamic_cast<WindowImplBase*>(wnd)) DumpControls(skinned->PaintManager().GetRoot(), line);
    Emit(line + "]}");
    return true;
}

bool Screenshot(const std::string& window, const std::string& name, std::string* why) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return Fail(why, "no window " + window);
    const char* dir = std::getenv("LDX_SCREENSHOT_DIR");
    // Comes after the window lookup, so a wrong window name fails even where no pictures are
    // taken.
    if (!dir || !*dir || !Backend().ShowsWindows()) return true;
    std::error_code ignored;
    // The error is ignored here because a directory that could not be made shows up as a failed
    // save below, which gives the path.
    std::filesystem::create_directories(dir, ignored);
    const std::string path = std::string(dir) + "/" + name + ".png";
    if (!Backend().SavePicture(wnd, path)) return Fail(why, "could not save a picture of " + window + " to " + path);
    return true;
}

// ---------------------------------------------------------------- the loop

bool RunUntil(const std::function<bool()>& condition, int timeoutMs) {
    Runtime& rt = Runtime::Get();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Flushed before dispatching, for changes made since the last pass, and again afterwards,
        // so that the condition sees a transcript that includes what the messages just did.
        FlushVisibility();
        int code = 0;
        if (!DispatchPending(&code)) {
            // Locked only for the store. The lock is not held while messages are dispatched or the
            // condition runs, so other threads can record meanwhile.
            std::lock_guard lock(S().lock);
            S().quitSeen = code;
            return false;
        }
        FlushVisibility();
        if (condition && condition()) return true;
        const auto now = std::chrono::steady_clock::now();
        // Tested after the condition, so a time-out of 0 still gives one dispatch and one check.
        // It also comes before the test for pending messages, so a program that keeps posting to
        // itself cannot outlast the deadline.
        if (now >= deadline) return false;
        if (rt.HasPending()) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // Waits at most 10 ms at a time, so a condition that changes without any window event is
        // still noticed soon. With 3 ms left it waits only those 3.
        Backend().WaitEvents(static_cast<int>(std::min<long long>(left, 10)));
    }
}

// With no condition the loop ends at the deadline, or earlier when the quit message arrives;
// QuitSeen tells the two apart.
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
        // Copied under the lock and called outside it, so a probe that takes its own locks cannot
        // deadlock with a thread that holds them while recording. With no probe set, only the
        // kit's own messages and tasks count.
        probe = S().busyProbe;
    }
    return !(probe && probe());
}

}  // namespace kit::automation
