#pragma once
// WebKitGTK pieces shared by the browser engine, its DOM and the cookie store.

#include <webkit2/webkit2.h>

#include <functional>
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

// The one web context every browser and the cookie store share, made when
// first needed (with the cookies kept from the one before it).
WebKitWebContext* BrowserContext();
// The context if one runs now, else null: no helper process runs for it then.
WebKitWebContext* RunningBrowserContext();

// Carrying the cookies from one context to the next (gtk_cookies.cpp): every
// cookie of the context, to done with whether the program changed none of them
// since the call (from the loop, once the cookie manager's reply is gone); the cookies kept while no context runs, replaced by a copy of
// these; and the kept ones handed to a new context (waiting, bounded, until it
// has them).
void CollectCookies(WebKitWebContext* context, std::function<void(GList* cookies, bool current)> done);
void KeepCookies(GList* cookies);
void RestoreCookies(WebKitWebContext* context);

// A string as a JavaScript literal.
std::string JsString(const std::string& utf8);

}  // namespace kit::gtk
