#pragma once
// What the seller does, acting on the model as a person would: typing,
// clicking, choosing, pressing keys, closing and navigating; what another
// program could do to a window; and what the page in a browser could do.
//
// Each returns false with a reason when it cannot be done at all (no such
// window or control); a hidden or disabled control ignores the action, as it
// would for a person, and that is not an error.

#include <optional>
#include <string>
#include <vector>

#include "kit/types.h"
#include "kit/webbrowser.h"
#include "kit/window.h"

namespace kit::automation {

CWindowWnd* FindWindow(const std::string& name);
// The same, with "no window NAME" in why when there is none.
CWindowWnd* FindWindow(const std::string& name, std::string* why);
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

// What the seller brings from elsewhere: files dropped from a file manager on
// control C, the picture of a file put on the clipboard and pasted with Ctrl+V
// in the window, and text put on the clipboard and pasted with Ctrl+V into
// edit C. Each goes through the backend's own drag-and-drop and clipboard;
// each fails when the backend cannot do it (a file that holds no picture it
// can put on the clipboard, say).
bool DropFiles(const std::string& window, const std::string& control, const std::vector<std::string>& paths,
               std::string* why);
bool PasteImage(const std::string& window, const std::string& path, std::string* why);
bool PasteText(const std::string& window, const std::string& control, const std::string& text, std::string* why);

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

}  // namespace kit::automation
