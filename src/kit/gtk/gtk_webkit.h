#pragma once
// WebKitGTK pieces shared by the browser engine, its DOM and the cookie store.

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/dom.h"
#include "kit/gtk/gtk_owned.h"
#include "kit/webbrowser.h"

namespace kit::gtk {

// Runs a script in the page's main world and waits (bounded) for its value.
// Null on failure.
GRef<JSCValue> EvaluateScript(WebKitWebView* view, const std::string& script, int timeoutMs = 5000);

// The DOM of the page a view shows, reached through script evaluation.
std::shared_ptr<IDomPrimitives> CreateWebKitDom(WebKitWebView* view);
std::shared_ptr<IHTMLWindow> CreateDomWindow(WebKitWebView* view);

// The one web context every browser and the cookie store share.
WebKitWebContext* BrowserContext();

// A string as a JavaScript literal.
std::string JsString(const std::string& utf8);

}  // namespace kit::gtk
