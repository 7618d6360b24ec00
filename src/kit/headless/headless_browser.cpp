#include "kit/headless/headless_browser.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "kit/dom.h"
#include "kit/external_bridge.h"
#include "kit/headless/html_page.h"
#include "kit/headless/url.h"
#include "kit/system.h"
#include "text/encoding.h"

namespace kit::headless {

namespace {

std::u16string Wide(const std::string& utf8) { return Utf8ToWideString(utf8); }

bool IsHtmlType(const std::string& type) {
    return type.empty() || type == "text/html" || type == "application/xhtml+xml";
}

// What a finished load shows, and the navigate-error status it ends with (0
// when none).
int ErrorOf(const CPageReply& reply) {
    if (!reply.answered) return reply.error ? reply.error : NAVERR_DOWNLOAD_FAILURE;
    if (reply.status >= 400) return static_cast<int>(reply.status);
    if (!IsHtmlType(reply.contentType)) return NAVERR_DOWNLOAD_FAILURE;
    if (reply.body.empty()) return NAVERR_NO_DATA;
    return 0;
}

// A server's own error page is shown, as browsers do; anything else that went
// wrong leaves an empty document.
bool ShowsBody(const CPageReply& reply) {
    return reply.answered && !IsRedirect(reply) && !reply.body.empty() && IsHtmlType(reply.contentType);
}

constexpr int kTop = -1;

class CBrowserCore : public std::enable_shared_from_this<CBrowserCore> {
public:
    CBrowserCore(CWebBrowserUI* control, std::shared_ptr<CWebContext> context)
        : m_control(control), m_context(std::move(context)) {}

    // The control is going: nothing reaches it any more, loads stop, and DOM
    // objects kept by the program find no document.
    void Detach() {
        m_control = nullptr;
        if (m_cancel) m_cancel->store(true);
        m_page.reset();
    }

    // A navigation of the top document, asked by the program or by the page.
    void Navigate(CPageRequest request) {
        if (!m_control) return;
        auto keep = shared_from_this();
        const std::uint64_t before = m_generation;
        bool cancel = false;
        const std::u16string url = Wide(request.url);
        m_control->OnBeforeNavigate(BrowserFrame{true, url}, url, cancel);
        // A handler that went to another page from here has superseded this one.
        if (!m_control || cancel || m_generation != before) return;
        ++m_generation;
        if (m_cancel) m_cancel->store(true);
        m_cancel = std::make_shared<std::atomic<bool>>(false);
        m_framesPending = 0;
        m_location = request.url;
        Load(kTop, std::move(request), 0);
    }

    std::string Location() const { return m_location; }
    CHtmlPage* Page() const { return m_page.get(); }
    int Base() const { return m_base; }
    CCookieJar& Jar() { return m_context->Jar(); }

    HRESULT CallExternal(const std::u16string& name, const std::vector<Variant>& args) {
        if (!m_control || !m_page) return E_NOTIMPL;
        return CExternalBridge(m_control).Call(ExternalCall{name, args}, Wide(m_page->Url()));
    }

    bool OpenWindow(const std::string& url) {
        if (!m_control || !m_page) return false;
        const std::string page = m_page->Url();
        const std::string target = ResolveUrl(page, url).value_or(url);
        bool cancel = false;
        m_control->OnNewWindow(Wide(target), Wide(page), cancel);
        return true;
    }

    // What a click on the element does to the browser.
    bool Click(int index) {
        if (!m_page) return false;
        ClickAction action = m_page->Click(index);
        if (action.kind == ClickAction::Kind::Navigate) Navigate(std::move(action.request));
        else if (action.kind == ClickAction::Kind::NewWindow) OpenWindow(action.request.url);
        return true;
    }

private:
    // One request of a load: of the top document (frame kTop) or of the
    // page's frame number frame. The reply comes back through Arrived.
    void Load(int frame, CPageRequest request, int hops) {
        std::weak_ptr<CBrowserCore> weak = weak_from_this();
        const std::uint64_t generation = m_generation;
        if (!IsWebUrl(request.url)) {
            // about:blank and its kind are empty documents; other schemes are
            // not ours to load. Either way the result comes later, as a load's.
            CPageReply reply;
            if (StartsWithNoCase(request.url, "about:")) {
                reply.answered = true;
                reply.status = 200;
                reply.contentType = "text/html";
                reply.body = "<html><head></head><body></body></html>";
            } else {
                reply.error = NAVERR_INVALID_URL;
            }
            PostToUi([weak, generation, frame, request, hops, reply] {
                if (auto core = weak.lock()) core->Arrived(generation, frame, request, hops, reply, nullptr);
            });
            return;
        }
        auto cancel = m_cancel;
        auto context = m_context;
        const bool parse = frame == kTop;
        const bool started = context->Run(cancel, [weak, generation, frame, request, hops, cancel, context, parse] {
            CPageReply reply = FetchPage(context->Jar(), request, *cancel, context->limits);
            std::shared_ptr<CHtmlPage> page;
            if (parse && ShowsBody(reply)) page = CHtmlPage::Parse(request.url, reply.body, reply.charset);
            if (cancel->load()) return;
            PostToUi([weak, generation, frame, request, hops, reply = std::move(reply), page] {
                if (auto core = weak.lock()) core->Arrived(generation, frame, request, hops, reply, page);
            });
        });
        if (!started) {
            CPageReply failed;
            failed.error = NAVERR_DOWNLOAD_FAILURE;
            PostToUi([weak, generation, frame, request, hops, failed] {
                if (auto core = weak.lock()) core->Arrived(generation, frame, request, hops, failed, nullptr);
            });
        }
    }

    // Whether the load of that generation may go on after a handler ran.
    bool Current(std::uint64_t generation) const { return m_control && generation == m_generation; }

    BrowserFrame FrameInfo(int frame, const std::string& url) const {
        return BrowserFrame{frame == kTop, Wide(url)};
    }

    void Arrived(std::uint64_t generation, int frame, const CPageRequest& request, int hops, const CPageReply& reply,
                 const std::shared_ptr<CHtmlPage>& page) {
        if (!Current(generation)) return;
        auto keep = shared_from_this();
        if (IsRedirect(reply)) {
            if (hops >= kMaxRedirects) {
                CPageReply failed;
                failed.error = NAVERR_REDIRECT_FAILED;
                return Finish(generation, frame, request.url, failed, nullptr);
            }
            CPageRequest next = request;
            next.url = reply.redirect;
            // See Other, and the older redirects after a form post, fetch with GET.
            if (reply.status == 303 || ((reply.status == 301 || reply.status == 302) && request.post)) {
                next.post = false;
                next.body.clear();
            }
            bool cancel = false;
            const std::u16string url = Wide(next.url);
            m_control->OnBeforeNavigate(FrameInfo(frame, next.url), url, cancel);
            if (!Current(generation)) return;
            if (cancel) {
                // The load stops here; the browser stays on the page it shows.
                if (frame == kTop) m_location = m_page ? m_page->Url() : std::string();
                else FrameEnded(generation);
                return;
            }
            if (frame == kTop) m_location = next.url;
            return Load(frame, std::move(next), hops + 1);
        }
        Finish(generation, frame, request.url, reply, page);
    }

    void Finish(std::uint64_t generation, int frame, const std::string& url, const CPageReply& reply,
                const std::shared_ptr<CHtmlPage>& parsed) {
        const int error = ErrorOf(reply);
        if (frame != kTop) {
            if (error) m_control->OnNavigateError(FrameInfo(frame, url), Wide(url), error);
            if (!Current(generation)) return;
            const std::u16string wide = Wide(url);
            m_control->OnDocumentComplete(FrameInfo(frame, url), wide);
            if (!Current(generation)) return;
            return FrameEnded(generation);
        }
        // The new document replaces the old one: numbers handed out for the
        // old one no longer resolve.
        std::shared_ptr<CHtmlPage> page = parsed;
        if (!page || !ShowsBody(reply)) page = CHtmlPage::Empty(url);
        const long long next = static_cast<long long>(m_base) + (m_page ? m_page->Count() : 0) + 1;
        m_base = next + page->Count() > INT_MAX ? 0 : static_cast<int>(next);
        m_page = std::move(page);
        m_location = url;
        const std::u16string wide = Wide(url);
        if (error) {
            m_control->OnNavigateError(BrowserFrame{true, wide}, wide, error);
            if (!Current(generation)) return;
        }
        m_control->OnNavigateComplete(BrowserFrame{true, wide}, wide);
        if (!Current(generation)) return;
        // The page's frames load next (one level); the top document completes
        // after the last of them.
        m_topUrl = url;
        const std::vector<std::string> frames = m_page->FrameSources();
        m_framesPending = 1;  // the loop's own hold, so no frame completes the page early
        for (std::size_t i = 0; i < frames.size(); ++i) {
            bool cancel = false;
            const std::u16string address = Wide(frames[i]);
            m_control->OnBeforeNavigate(BrowserFrame{false, address}, address, cancel);
            if (!Current(generation)) return;
            if (cancel) continue;
            ++m_framesPending;
            Load(static_cast<int>(i), CPageRequest{frames[i], false, {}, url}, 0);
        }
        FrameEnded(generation);
    }

    // One frame is done (or the frames' start is): the top document completes
    // when none is left.
    void FrameEnded(std::uint64_t generation) {
        if (--m_framesPending > 0) return;
        const std::u16string wide = Wide(m_topUrl);
        if (Current(generation)) m_control->OnDocumentComplete(BrowserFrame{true, wide}, wide);
    }

    CWebBrowserUI* m_control;
    std::shared_ptr<CWebContext> m_context;
    std::uint64_t m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::string m_location;
    std::string m_topUrl;
    int m_framesPending = 0;
    std::shared_ptr<CHtmlPage> m_page;
    int m_base = 0;
};

// The DOM primitives over the page the browser shows now. An element's number
// is its place in that page plus the page's base, which moves past every
// number of the page before, so numbers of a page that was left resolve to
// nothing.
class CHeadlessDom : public IDomPrimitives {
public:
    explicit CHeadlessDom(std::weak_ptr<CBrowserCore> core) : m_core(std::move(core)) {}

    bool HasDocument() override {
        auto core = m_core.lock();
        return core && core->Page();
    }
    std::string DocumentUrl() override {
        auto core = m_core.lock();
        return core && core->Page() ? core->Page()->Url() : std::string();
    }
    bool PutCookie(const std::string& cookie) override {
        auto core = m_core.lock();
        if (!core || !core->Page()) return false;
        core->Jar().SetFromDocument(core->Page()->Url(), cookie);
        return true;
    }
    std::optional<std::vector<Node>> Descendants(Node node) override {
        auto core = m_core.lock();
        if (!core || !core->Page()) return std::nullopt;
        const CHtmlPage& page = *core->Page();
        int first = 0, end = page.Count();
        if (node != kDocument) {
            const int index = Index(*core, node);
            if (index < 0) return std::nullopt;
            first = index + 1;
            end = page.End(index);
        }
        std::vector<Node> nodes;
        nodes.reserve(static_cast<std::size_t>(end - first));
        for (int i = first; i < end; ++i) nodes.push_back(core->Base() + i);
        return nodes;
    }
    std::vector<std::optional<std::string>> Attributes(const std::vector<Node>& nodes,
                                                       const std::string& name) override {
        std::vector<std::optional<std::string>> values(nodes.size());
        auto core = m_core.lock();
        if (!core || !core->Page()) return values;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const int index = Index(*core, nodes[i]);
            if (index >= 0) values[i] = core->Page()->Attribute(index, name);
        }
        return values;
    }
    bool Click(Node node) override {
        auto core = m_core.lock();
        if (!core) return false;
        const int index = Index(*core, node);
        return index >= 0 && core->Click(index);
    }
    bool PutValue(Node node, const std::string& value) override {
        auto core = m_core.lock();
        if (!core) return false;
        const int index = Index(*core, node);
        return index >= 0 && core->Page()->SetValue(index, value);
    }

private:
    // The element's place in the page shown now, or -1.
    static int Index(const CBrowserCore& core, Node node) {
        if (!core.Page() || node < core.Base()) return -1;
        const long long index = static_cast<long long>(node) - core.Base();
        return index < core.Page()->Count() ? static_cast<int>(index) : -1;
    }

    std::weak_ptr<CBrowserCore> m_core;
};

class CHeadlessBrowserEngine : public IBrowserEngine {
public:
    CHeadlessBrowserEngine(CWebBrowserUI* control, std::shared_ptr<CWebContext> context)
        : m_core(std::make_shared<CBrowserCore>(control, std::move(context))),
          m_dom(std::make_shared<CHeadlessDom>(m_core)) {}
    ~CHeadlessBrowserEngine() override { m_core->Detach(); }
    CHeadlessBrowserEngine(const CHeadlessBrowserEngine&) = delete;
    CHeadlessBrowserEngine& operator=(const CHeadlessBrowserEngine&) = delete;

    void Navigate(const std::string& url) override { m_core->Navigate(CPageRequest{url, false, {}, {}}); }
    // No script runs, so there is no script dialog to keep quiet.
    void SetSilent(bool) override {}
    std::shared_ptr<IHTMLWindow> GetHtmlWindow() override {
        return m_core->Page() ? CreateHtmlWindow(m_dom) : nullptr;
    }
    std::string GetLocationUrl() override { return m_core->Location(); }
    HRESULT PageCallsExternal(const std::u16string& name, const std::vector<Variant>& args) override {
        return m_core->CallExternal(name, args);
    }
    bool PageOpensWindow(const std::string& url) override { return m_core->OpenWindow(url); }

private:
    std::shared_ptr<CBrowserCore> m_core;
    std::shared_ptr<CHeadlessDom> m_dom;
};

}  // namespace

namespace {

// The loads still running. When the process ends, libcurl's TLS library
// cleans up after itself: the loads are stopped before that (their cancel
// flags set), and the exit waits a little for them.
struct CRunningLoads {
    std::mutex lock;
    std::condition_variable ended;
    std::list<std::shared_ptr<std::atomic<bool>>> cancels;

    static CRunningLoads& Get() {
        // Owned by this file for the life of the process, and never ended:
        // a load's worker is detached and holds it to the last, and one the
        // exit stopped waiting for (above) may still finish after the kit
        // has ended.
        static auto* loads = new CRunningLoads;
        return *loads;
    }
    static void StopAll() {
        CRunningLoads& loads = Get();
        std::unique_lock guard(loads.lock);
        for (auto& cancel : loads.cancels) cancel->store(true);
        loads.ended.wait_for(guard, std::chrono::seconds(2), [&] { return loads.cancels.empty(); });
    }
};

}  // namespace

CWebContext::CWebContext() {
    // libcurl wants its global set-up done once, before any worker uses it;
    // this runs on the UI thread when the backend starts. (libxml2 is set up
    // where it is loaded, on the first page that needs parsing.) The stop at
    // exit is registered after libcurl's set-up, so it runs before the
    // clean-up that set-up registered.
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        std::atexit(&CRunningLoads::StopAll);
    });
}

bool CWebContext::Run(const std::shared_ptr<std::atomic<bool>>& cancel, std::function<void()> task) {
    CRunningLoads& loads = CRunningLoads::Get();
    std::list<std::shared_ptr<std::atomic<bool>>>::iterator entry;
    {
        std::lock_guard guard(loads.lock);
        entry = loads.cancels.insert(loads.cancels.end(), cancel);
    }
    try {
        // The worker holds everything it touches; a control that goes away
        // meanwhile only cancels it.
        std::thread([task = std::move(task), entry, &loads] {
            task();
            std::lock_guard guard(loads.lock);
            loads.cancels.erase(entry);
            loads.ended.notify_all();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        std::lock_guard guard(loads.lock);
        loads.cancels.erase(entry);
        return false;
    }
}

std::unique_ptr<IBrowserEngine> CreateHeadlessBrowserEngine(CWebBrowserUI* control,
                                                            std::shared_ptr<CWebContext> context) {
    return std::make_unique<CHeadlessBrowserEngine>(control, std::move(context));
}

}  // namespace kit::headless
