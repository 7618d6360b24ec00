#pragma once
// The headless backend's browser engine: a small browser of our own. Pages
// load with libcurl on worker threads and come back to the UI thread, every
// redirect hop reported to the control; the DOM is the page as libxml2's HTML
// parser reads it; cookies live in one store for every browser of the process.
// Scripts do not run: what a page's script would do, automation asks of the
// engine (PageCallsExternal, PageOpensWindow).

#include <atomic>
#include <functional>
#include <memory>

#include "kit/headless/cookie_jar.h"
#include "kit/headless/page_fetch.h"
#include "kit/webbrowser.h"

namespace kit::headless {

// What every headless browser of the process shares: the cookie store, and the
// way loads get to a worker.
class CWebContext {
public:
    CWebContext();
    CCookieJar& Jar() { return m_jar; }
    // Runs a load on a worker thread of its own; false when none could start.
    // cancel is the load's stop flag, which the end of the process sets too.
    bool Run(const std::shared_ptr<std::atomic<bool>>& cancel, std::function<void()> task);
    FetchLimits limits;

private:
    CCookieJar m_jar;
};

// At most this many redirects lead to one page.
constexpr int kMaxRedirects = 20;

std::unique_ptr<IBrowserEngine> CreateHeadlessBrowserEngine(CWebBrowserUI* control,
                                                            std::shared_ptr<CWebContext> context);

}  // namespace kit::headless
