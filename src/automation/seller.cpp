/*
 * Carries out scenario actions on the live windows, their controls and the pages in browser
 * controls. An action on a control goes through Resolve, which finds it by name, then asks
 * GetInterface whether it is of the right kind, and only then acts. Nothing is kept between calls:
 * windows and controls are looked up by name each time. The page actions go one step further, from
 * the browser control to its engine or to the document it shows. Failures leave through Fail or a
 * null pointer with the reason in why.
 */
#include "automation/seller.h"

#include <cstdio>
#include <memory>

#include "kit/webbrowser.h"
#include "kit/system.h"
#include "kit/transfer.h"
#include "text/encoding.h"

namespace kit::automation {

namespace {

// Returns false in every case, so a caller can set the reason and leave in one statement; a null
// why drops the text.
bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

}  // namespace

CWindowWnd* FindWindow(const std::string& name) {
    // Where two windows share a name, the first in the order of LiveWindows wins.
    for (CWindowWnd* window : LiveWindows())
        if (window->GetAutomationName() == name) return window;
    return nullptr;
}

CWindowWnd* FindWindow(const std::string& name, std::string* why) {
    CWindowWnd* window = FindWindow(name);
    if (!window) Fail(why, "no window " + name);
    return window;
}

namespace {

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        // On the last part slash is npos, and substr cuts the oversized count at the end of the
        // text. pic2/close gives pic2 and close; a/ gives a and an empty part.
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// Whether the names before the last are ancestors of the control, each one
// further up than the one after it.
bool UnderPath(const CControlUI* control, const std::vector<std::string>& parts) {
    const CControlUI* at = control->GetParent();
    // Starts at the name before the last, since the last is the control's own, and works back to
    // the first. For a/b/close, b is sought upwards from the parent of close, then a above that b.
    // Taking the nearest match is enough, as it leaves the most ancestors for the names still to
    // come.
    for (std::size_t i = parts.size() - 1; i-- > 0;) {
        while (at && at->GetName() != parts[i]) at = at->GetParent();
        if (!at) return false;
        // Moves past the match so that one ancestor cannot stand for two names: a/a/close needs
        // two ancestors named a.
        at = at->GetParent();
    }
    return true;
}

}  // namespace

bool IsControlPath(const std::string& control) {
    // SplitPath returns at least one part, so an empty text is refused too, like /a, a/ and a//b.
    for (const std::string& part : SplitPath(control))
        if (part.empty()) return false;
    return true;
}

CControlUI* FindControl(const std::string& window, const std::string& control) {
    // The cast gives null both when there is no such window and when the window is not a
    // WindowImplBase, which has no control tree to search here.
    auto* wnd = dynamic_cast<WindowImplBase*>(FindWindow(window));
    if (!wnd) return nullptr;
    const std::vector<std::string> parts = SplitPath(control);
    if (parts.size() == 1) return wnd->PaintManager().FindControl(control);
    // An empty part would otherwise be compared with the ancestors' names and could match one that
    // has none.
    if (!IsControlPath(control)) return nullptr;
    for (CControlUI* candidate : wnd->PaintManager().FindControls(parts.back()))
        if (UnderPath(candidate, parts)) return candidate;
    return nullptr;
}

namespace {

CControlUI* Resolve(const std::string& window, const std::string& control, std::string* why) {
    // Asked separately so that the reason tells a missing window from a missing control;
    // FindControl returns null for both.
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
    // Comes before the question of kind, so a hidden or disabled control that is no edit gives
    // true here, whereas Click and Select check the kind first.
    if (!Reachable(window, c)) return true;
    // The interface name and the class in the cast must belong together, since static_cast checks
    // nothing at run time.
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
    // Indexes count from 0: a combo of three items takes 0 to 2. A wrong index fails even when the
    // combo is hidden, because the range is checked before Reachable.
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
    // An unknown key has already failed by now, whether or not the window is visible; a known key
    // for a hidden window is dropped and counts as done.
    if (wnd->IsVisible()) wnd->SendMessage(WM_KEYDOWN, code, 0);
    return true;
}

bool CaptionDoubleClick(const std::string& window, std::string* why) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return Fail(why, "no window " + window);
    // WM_NCLBUTTONDBLCLK carries the hit-test code of the place clicked as its first parameter; 2
    // is HTCAPTION, the title bar.
    constexpr LPARAM kHitCaption = 2;
    if (wnd->IsVisible()) wnd->SendMessage(WM_NCLBUTTONDBLCLK, kHitCaption, 0);
    return true;
}

bool Reveal(const std::string& window, const std::string& control, std::string* why) {
    CControlUI* c = Resolve(window, control, why);
    if (!c) return false;
    // The control was found in a skinned window's tree.
    static_cast<WindowImplBase*>(FindWindow(window))->PaintManager().ControlChanged(c, Change::Reveal);
    return true;
}

bool Close(const std::string& window, std::string* why) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return Fail(why, "no window " + window);
    // Visibility is not asked, so a hidden window is told to close as well.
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

bool DropFiles(const std::string& window, const std::string& control, const std::vector<std::string>& paths,
               std::string* why) {
    CControlUI* c = Resolve(window, control, why);
    if (!c) return false;
    FilePaths wide;
    for (const std::string& path : paths) wide.push_back(Utf8ToWideString(path));
    // The qualifier picks the kit's function over this one of the same name. Resolve has just
    // found the window, so looking it up again gives the pointer the kit needs.
    return kit::DropFiles(FindWindow(window), c, wide, why);
}

bool PasteImage(const std::string& window, const std::string& path, std::string* why) {
    CWindowWnd* wnd = FindWindow(window, why);
    // The order protects the clipboard: without a window it is not touched, and Ctrl+V is pressed
    // only once the picture is on it. The step that fails gives the reason.
    return wnd && PutImageOnClipboard(path, why) && PressPaste(wnd, nullptr, why);
}

bool PasteText(const std::string& window, const std::string& control, const std::string& text, std::string* why) {
    CControlUI* c = Resolve(window, control, why);
    if (!c) return false;
    // Checked before the clipboard is written, so a wrong control leaves its contents as they
    // were.
    if (!c->GetInterface("Edit") && !c->GetInterface("RichEdit")) return Fail(why, control + " is not an edit");
    return PutTextOnClipboard(Utf8ToWideString(text), why) && PressPaste(FindWindow(window), c, why);
}

bool Post(const std::string& window, UINT message, std::string* why) {
    CWindowWnd* wnd = FindWindow(window);
    if (!wnd) return Fail(why, "no window " + window);
    // PostMessage only queues the message, so true does not mean that the window has handled it
    // yet.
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
    // Drops whatever the failed first call may have left, so that the second starts from null.
    // S_OK with a null document counts as none in both calls.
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
    // A document without a collection ends in the same reason as a missing element.
    std::shared_ptr<IHTMLElement> element = all ? all->Item(Variant::String(Utf8ToWideString(id))) : nullptr;
    if (!element) Fail(why, "the page in " + control + " has no element " + id);
    return element;
}

std::string Hresult(HRESULT hr) {
    char buf[16];
    // The text takes 11 of the 16 bytes with its NUL. E_NOTIMPL, negative as an HRESULT, prints as
    // 0x80004001.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

}  // namespace

bool PageCallsExternal(const std::string& window, const std::string& control, const std::string& name,
                       const std::vector<Variant>& args, std::string* why) {
    CWebBrowserUI* browser = ResolveBrowser(window, control, why);
    if (!browser) return false;
    IBrowserEngine* engine = browser->Engine();
    // Only E_NOTIMPL means that the page could not make the call. Any other result, an error
    // included, came from a call that got through and so counts as done.
    if (!engine || engine->PageCallsExternal(Utf8ToWideString(name), args) == E_NOTIMPL)
        return Fail(why, "the page in " + control + " cannot call window.external." + name);
    return true;
}

bool PageFindsNoExternal(const std::string& window, const std::string& control, const std::string& name,
                         const std::vector<Variant>& args, std::string* why) {
    CWebBrowserUI* browser = ResolveBrowser(window, control, why);
    if (!browser) return false;
    // Asked first because the test below passes when there is no engine; a browser without a page
    // must not count as one whose page was refused.
    if (!PageDocument(browser)) return Fail(why, control + " shows no document");
    IBrowserEngine* engine = browser->Engine();
    // The call is really made, so when it gets through, its effects have already happened by the
    // time this fails.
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
    // Failure codes are negative HRESULTs; S_FALSE, which is 1, counts as success.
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
    // A plain false rather than nullopt: the question can be decided, and asking again after a
    // page has come may give true.
    if (!document) return false;
    std::shared_ptr<IHTMLElementCollection> all = document->GetAll();
    return all && all->Item(Variant::String(Utf8ToWideString(id))) != nullptr;
}

}  // namespace kit::automation
