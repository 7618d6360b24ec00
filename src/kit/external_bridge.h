#pragma once
// window.external: what a page's scripts reach of the browser handler's
// automation object. The kit forms the script that gives every document the
// object, reads the calls it posts, resolves their names and invokes them; a
// browser engine only injects the script and carries the posted text back
// (or, an engine without scripts, hands in the call it has in hand). A call
// returns nothing to the page.

#include <optional>
#include <string>
#include <vector>

#include "kit/webbrowser.h"

namespace kit {

// One call a page made: the method's name and its arguments in script order.
struct ExternalCall {
    std::u16string name;
    std::vector<Variant> args;
};

class CExternalBridge {
public:
    explicit CExternalBridge(CWebBrowserUI* control) : m_control(control) {}

    // The object the control's handler offers now to the page at pageUrl;
    // null when none, and that page then gets no window.external.
    IDispatch* Offered(const std::u16string& pageUrl) const;

    // A script defining window.external, to run at the start of every
    // document. post is a script expression of a function that takes the
    // call's text and carries it to Deliver.
    static std::string Script(const std::string& post);

    // The call's text as the script posts it: a JSON object with the method's
    // name and its arguments (strings, numbers, booleans, null). Numbers that
    // are whole 32-bit values become integers, other numbers doubles. nullopt
    // when the text is no such call.
    static std::optional<ExternalCall> Parse(const std::string& message);

    // Runs a call posted by the page at pageUrl (the engine says which page
    // that is; the page's own text is not trusted for it): E_INVALIDARG when
    // it cannot be read, otherwise what Call gives.
    HRESULT Deliver(const std::string& message, const std::u16string& pageUrl) const;
    // Runs a call on the object offered at this moment to that page, as the
    // page reaches it: E_NOTIMPL when none is offered, the name look-up's
    // failure when the name is unknown, otherwise the result of the invocation.
    HRESULT Call(const ExternalCall& call, const std::u16string& pageUrl) const;

private:
    CWebBrowserUI* m_control;
};

}  // namespace kit
