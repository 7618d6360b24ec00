// The browser control on WebKitGTK. The control's events come from WebKit's
// signals: before-navigate from the navigation policy, navigate-complete when
// a load commits, document-complete when the top document finished and, for
// inner frames (which WebKit does not report), from a script in every frame
// that posts its address on "load". That script is given to a view's documents
// from its first navigation after a top document is there, which is where an
// inner frame's load begins; a frame that loads nothing before that (an iframe
// without an address keeps its empty document) is not reported. A page's new
// window goes to the control, which decides; no pop-up window is ever opened.
// window.external is the kit's script (kit/external_bridge.h), whose calls
// come back through a script message handler. Every browser lives in one web
// context; a browser's WebKit view, and with it a web process, is made only
// once the browser needs one, and goes again once the browser has been off the
// screen for a moment; when no browser holds a view, the context and its
// network process go too. The pages run in WebKit's sandbox (gtk_sandbox.h):
// where it cannot start, or a page's web process turns out to be outside it,
// the browser shows no page and the seller is told why, once per showing.

#include <malloc.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "kit/external_bridge.h"
#include "kit/gtk/gtk_backend.h"
#include "kit/gtk/gtk_code_pages.h"
#include "kit/gtk/gtk_internal.h"
#include "kit/gtk/gtk_sandbox.h"
#include "kit/gtk/gtk_webkit.h"
#include "kit/process_owned.h"
#include "kit/system.h"
#include "text/encoding.h"

namespace kit::gtk {

namespace {

const char* const kFrameScript =
    "(function () { if (window === window.top) return;"
    " window.addEventListener('load', function () {"
    "  try { window.webkit.messageHandlers.ldxFrame.postMessage(String(location.href)); } catch (e) {} });"
    "})();";

// How the kit's window.external script reaches the program.
const char* const kExternalPost =
    "function (text) { window.webkit.messageHandlers.ldxExternal.postMessage(text); }";

std::u16string Wide(const char* utf8) { return Utf8ToWideString(utf8 ? utf8 : ""); }

// The empty document a browser holds before its view exists: about:blank as
// WebKit would show it (html, head and body, no attributes). Its element
// numbers lie beyond any a page's table hands out, so they never resolve in a
// page loaded later. Once the browser's view shows a page, a window taken
// here reaches that page, as a window taken from the view would. A browser
// whose view went off the screen keeps its page's address on such a document:
// the page is gone, its address and its document stay for the program.
struct CBlankState {
    WebKitWebView* view = nullptr;  // set once the view holds the document
    std::string url = "about:blank";
};

class CBlankDom : public IDomPrimitives {
public:
    explicit CBlankDom(std::shared_ptr<CBlankState> state) : m_state(std::move(state)) {}

    bool HasDocument() override { return Live() ? Live()->HasDocument() : true; }
    std::string DocumentUrl() override { return Live() ? Live()->DocumentUrl() : m_state->url; }
    // An empty document's cookie is no site's: taking it changes nothing.
    bool PutCookie(const std::string& cookie) override { return Live() ? Live()->PutCookie(cookie) : true; }
    std::optional<std::vector<Node>> Descendants(Node node) override {
        if (Live()) return Live()->Descendants(node);
        if (node == kDocument) return std::vector<Node>{kHtml, kHead, kBody};
        if (node == kHtml) return std::vector<Node>{kHead, kBody};
        if (node == kHead || node == kBody) return std::vector<Node>{};
        return std::nullopt;
    }
    std::vector<std::optional<std::string>> Attributes(const std::vector<Node>& nodes,
                                                       const std::string& name) override {
        if (Live()) return Live()->Attributes(nodes, name);
        return std::vector<std::optional<std::string>>(nodes.size());
    }
    bool Click(Node node) override { return Live() ? Live()->Click(node) : Ours(node); }
    // None of the three elements is a form field.
    bool PutValue(Node node, const std::string& value) override {
        return Live() ? Live()->PutValue(node, value) : false;
    }

private:
    static constexpr Node kHtml = 1 << 30, kHead = kHtml + 1, kBody = kHtml + 2;
    static bool Ours(Node node) { return node == kHtml || node == kHead || node == kBody; }
    IDomPrimitives* Live() {
        if (!m_state->view) {
            m_live.reset();
            return nullptr;
        }
        if (!m_live || m_liveView != m_state->view) {
            m_live = CreateWebKitDom(m_state->view);
            m_liveView = m_state->view;
        }
        return m_live.get();
    }

    std::shared_ptr<CBlankState> m_state;
    std::shared_ptr<IDomPrimitives> m_live;
    WebKitWebView* m_liveView = nullptr;
};

class CWebKitEngine;
// The browsers' engines, ended with the backend (ForgetBrowserEngines). An
// engine a program's static window still holds then leaves it after main
// has returned, and finds the list again.
CProcessOwned<std::set<CWebKitEngine*>> g_liveEngines;

std::set<CWebKitEngine*>& LiveEngines() { return g_liveEngines.Get(); }

WebKitWebContext* g_context = nullptr;
bool g_contextMade = false;  // whether a context ever ran, so helpers may be about
bool g_collecting = false;   // a context's cookies are being read before it goes

// How long a browser off the screen keeps its view: a window hidden and shown
// again at once keeps its page.
constexpr guint kViewGraceMs = 1000;

void ReleaseContextWhenUnused();

bool IsBlank(const std::string& url) { return url == "about:blank"; }

// A browser's engine. Its widget is a box that takes the WebKit view when the
// browser first needs one: when the box is shown on the screen, or when a
// page other than about:blank is asked for. Until then about:blank is an
// empty document of the engine's own, with the same events, in the same
// order, that WebKit gives for it; no web process runs for it.
class CWebKitEngine : public IBrowserEngine {
public:
    explicit CWebKitEngine(CWebBrowserUI* control) : m_control(control), m_external(control) {
        m_box = Sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
        g_signal_connect(m_box.get(), "map", G_CALLBACK(OnMap), this);
        g_signal_connect(m_box.get(), "unmap", G_CALLBACK(OnUnmap), this);
        gtk_widget_show(m_box.get());
        LiveEngines().insert(this);
    }

    ~CWebKitEngine() override {
        LiveEngines().erase(this);
        if (m_later) g_source_remove(m_later);
        if (m_releaseTimer) g_source_remove(m_releaseTimer);
        DropView(false);
        g_signal_handlers_disconnect_by_data(m_box.get(), this);
        if (GtkWidget* parent = gtk_widget_get_parent(m_box.get()))
            gtk_container_remove(GTK_CONTAINER(parent), m_box.get());
    }

    GtkWidget* Widget() const { return m_box.get(); }
    WebKitWebView* View() const { return m_view.get(); }

    void Navigate(const std::string& url) override {
        m_parkedPage = false;
        if (!m_viewInUse && IsBlank(url)) {
            NavigateBlank(url);
            return;
        }
        if (!StartView()) return;
        RefreshScripts(Wide(url.c_str()));
        webkit_web_view_load_uri(m_view.get(), url.c_str());
    }
    void SetSilent(bool silent) override { m_silent = silent; }

    // Automation acts through the page's own script, so a call crosses the
    // same bridge a page's call does.
    HRESULT PageCallsExternal(const std::u16string& name, const std::vector<Variant>& args) override {
        std::string list;
        for (const Variant& arg : args) {
            if (!list.empty()) list += ",";
            switch (arg.vt) {
            case VarType::BStr: list += JsString(ToUtf8(arg.bstrVal)); break;
            case VarType::I4: list += std::to_string(arg.lVal); break;
            case VarType::R8: list += std::to_string(arg.dblVal); break;
            case VarType::Bool: list += arg.boolVal ? "true" : "false"; break;
            default: list += "null"; break;
            }
        }
        const std::string method = JsString(ToUtf8(name));
        if (!m_viewInUse) {
            // The empty document has window.external when it was offered to
            // it; the call is posted as the page's script posts it.
            if (m_blankUrl.empty() || !m_blankExternal) return E_NOTIMPL;
            const std::string message = "{\"name\":" + method + ",\"args\":[" + list + "]}";
            Later([this, message] { m_external.Deliver(message, Wide(m_blankUrl.c_str())); });
            return S_OK;
        }
        const GRef<JSCValue> value = EvaluateScript(m_view.get(), "(function () { var x = window.external;"
                                                                  " if (!x || typeof x[" + method + "] !== 'function') return 0;"
                                                                  " x[" + method + "](" + list + "); return 1; })()");
        const bool called = value && jsc_value_is_number(value.get()) && jsc_value_to_int32(value.get()) == 1;
        return called ? S_OK : E_NOTIMPL;
    }
    bool PageOpensWindow(const std::string& url) override {
        if (!m_viewInUse) {
            if (m_blankUrl.empty()) return false;
            // The request reaches the control as a page's new window does.
            Later([this, url] {
                bool cancel = false;
                m_control->OnNewWindow(Wide(url.c_str()), Wide(m_blankUrl.c_str()), cancel);
            });
            return true;
        }
        return EvaluateScript(m_view.get(), "(function () { window.open(" + JsString(url) + "); return 1; })()") !=
               nullptr;
    }
    std::shared_ptr<IHTMLWindow> GetHtmlWindow() override {
        if (!m_viewInUse) return m_blankUrl.empty() ? nullptr : CreateHtmlWindow(std::make_shared<CBlankDom>(m_blank));
        if (!webkit_web_view_get_uri(m_view.get())) return nullptr;
        return CreateDomWindow(m_view.get());
    }
    std::string GetLocationUrl() override {
        if (!m_viewInUse) return m_blankUrl;
        const char* uri = webkit_web_view_get_uri(m_view.get());
        return uri ? uri : "";
    }

    // Gives up the view (and with it the page and its web process); at the
    // end of the program the view is destroyed even if others still hold it.
    void DropView(bool destroy) {
        if (!m_view) return;
        m_blank->view = nullptr;
        GtkWidget* view = GTK_WIDGET(m_view.get());
        g_signal_handlers_disconnect_by_data(m_content.get(), this);
        g_signal_handlers_disconnect_by_data(view, this);
        webkit_web_view_stop_loading(m_view.get());
        if (GtkWidget* parent = gtk_widget_get_parent(view)) gtk_container_remove(GTK_CONTAINER(parent), view);
        if (destroy) gtk_widget_destroy(view);
        m_view.reset();
        m_content.reset();
        m_viewInUse = false;
        m_scriptsSet = false;
        m_frameReporter = m_frameScript = m_topCommitted = false;
    }

private:
    // Makes the view; a browser made while another has one shares that one's
    // web process. False when no page may be shown: the page asked for is not
    // loaded, and the seller hears why.
    bool StartView() {
        // A view kept from before may be one whose web process was found
        // outside the sandbox: WebKit would start the next one the same way.
        if (std::optional<std::u16string> why = SandboxProblem()) {
            TellNoPages(*why);
            return false;
        }
        if (!m_view) MakeView();
        if (!m_viewInUse) {
            m_viewInUse = true;
            m_blank->view = m_view.get();
            // The empty document's events still to come are the view's now.
            ++m_blankGeneration;
        }
        return true;
    }

    // Once per showing of the browser, from the loop: the page was asked for
    // from the window's own code, which is not to be held up by a box.
    void TellNoPages(const std::u16string& why) {
        if (m_toldNoPages) return;
        m_toldNoPages = true;
        Later([this, why] {
            IControlManager* manager = m_control->GetManager();
            const HWND owner = manager && manager->GetWindow() ? manager->GetWindow()->GetHWND() : nullptr;
            kit::MessageBox(owner, why, u"提示", MB_OK);
        });
    }

    // A page's web process is up outside the sandbox: it ends at once, and the
    // view goes once the signal that told of it is over.
    void RefusePage(const std::u16string& why) {
        g_signal_handlers_disconnect_by_data(m_view.get(), this);
        webkit_web_view_terminate_web_process(m_view.get());
        Later([this] {
            DropView(true);
            ReleaseContextWhenUnused();
        });
        TellNoPages(why);
    }

    void MakeView() {
        WebKitWebView* related = nullptr;
        for (CWebKitEngine* other : LiveEngines())
            if (other != this && other->m_view) related = other->m_view.get();
        m_content.reset(webkit_user_content_manager_new());
        if (related)
            m_view = Sink(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                       "user-content-manager", m_content.get(), nullptr)));
        else
            m_view = Sink(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", BrowserContext(),
                                                       "user-content-manager", m_content.get(), nullptr)));
        WebKitSettings* settings = webkit_web_view_get_settings(m_view.get());
        webkit_settings_set_enable_javascript(settings, TRUE);
        // Pages' own window.open must reach the control, which opens it in place.
        webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
        WebKitUserContentManager* content = m_content.get();
        g_signal_connect(content, "script-message-received::ldxFrame", G_CALLBACK(OnFrameLoaded), this);
        g_signal_connect(content, "script-message-received::ldxExternal", G_CALLBACK(OnExternalCall), this);
        webkit_user_content_manager_register_script_message_handler(content, "ldxFrame");
        webkit_user_content_manager_register_script_message_handler(content, "ldxExternal");
        WebKitWebView* view = m_view.get();
        g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
        g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
        g_signal_connect(view, "create", G_CALLBACK(OnCreate), this);
        g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), this);
        g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
        RefreshScripts(u"");
        gtk_box_pack_start(GTK_BOX(m_box.get()), GTK_WIDGET(view), TRUE, TRUE, 0);
        gtk_widget_show(GTK_WIDGET(view));
    }

    // The box went on the screen: the browser shows a view from now on. An
    // empty document stays the engine's own until a page is asked for; a page
    // whose view went while the box was off the screen is loaded again.
    static void OnMap(GtkWidget*, gpointer self) {
        auto* engine = static_cast<CWebKitEngine*>(self);
        if (engine->m_releaseTimer) {
            g_source_remove(engine->m_releaseTimer);
            engine->m_releaseTimer = 0;
        }
        // An empty view is a white page, which the sandbox must allow too.
        if (!engine->m_view && !SandboxProblem()) engine->MakeView();
        if (engine->m_parkedPage) {
            const unsigned generation = engine->m_blankGeneration;
            engine->Later([engine, generation] {
                if (engine->m_parkedPage && generation == engine->m_blankGeneration) engine->Navigate(engine->m_blankUrl);
            });
        }
    }

    // Off the screen: unless it comes back soon, the view and its page go, so
    // no web process runs for a page nobody sees. The timer, not the signal,
    // drops it: a page's own handler may be what hid the window. A nested wait
    // may be waiting on the view (a script's value, cookies): not while one runs.
    static void OnUnmap(GtkWidget*, gpointer self) {
        auto* engine = static_cast<CWebKitEngine*>(self);
        engine->m_toldNoPages = false;
        if (engine->m_releaseTimer || !engine->m_view) return;
        engine->m_releaseTimer = g_timeout_add(kViewGraceMs, [](gpointer self) -> gboolean {
            auto* engine = static_cast<CWebKitEngine*>(self);
            if (InputHeld()) return G_SOURCE_CONTINUE;
            engine->m_releaseTimer = 0;
            engine->ReleaseView();
            return G_SOURCE_REMOVE;
        }, engine);
    }

    // The browser keeps the address of the page it showed, on a document of its
    // own, with no event: for the program the browser still holds that page.
    void ReleaseView() {
        if (!m_view || gtk_widget_get_mapped(m_box.get())) return;
        if (m_viewInUse) {
            const char* uri = webkit_web_view_get_uri(m_view.get());
            SetBlankUrl(uri ? uri : "");
            m_blankExternal = false;
            m_parkedPage = !m_blankUrl.empty() && !IsBlank(m_blankUrl);
            // Events the empty document still had to give are no longer due.
            ++m_blankGeneration;
        }
        DropView(true);
        ReleaseContextWhenUnused();
    }

    void SetBlankUrl(const std::string& url) {
        m_blankUrl = url;
        m_blank->url = url.empty() ? "about:blank" : url;
    }

    // about:blank without a view: before-navigate, which may cancel, then
    // navigate-complete and document-complete, each from the loop as WebKit's
    // come. A newer navigation drops what is left of an older one.
    void NavigateBlank(const std::string& url) {
        const unsigned generation = ++m_blankGeneration;
        const std::string previous = m_blankUrl;
        SetBlankUrl(url);
        Later([this, generation, url, previous] {
            if (generation != m_blankGeneration) return;
            const std::u16string wide = Wide(url.c_str());
            bool cancel = false;
            m_control->OnBeforeNavigate(BrowserFrame{true, wide}, wide, cancel);
            if (generation != m_blankGeneration) return;
            if (cancel) {
                SetBlankUrl(previous);
                return;
            }
            m_blankExternal = m_external.Offered(wide) != nullptr;
            m_control->OnNavigateComplete(BrowserFrame{true, wide}, wide);
            Later([this, generation, wide] {
                if (generation == m_blankGeneration) m_control->OnDocumentComplete(BrowserFrame{true, wide}, wide);
            });
        });
    }

    // Runs the work from the loop, after what is queued before it.
    void Later(std::function<void()> work) {
        m_pending.push_back(std::move(work));
        if (m_later) return;
        m_later = g_idle_add([](gpointer self) -> gboolean {
            auto* engine = static_cast<CWebKitEngine*>(self);
            engine->m_later = 0;
            std::vector<std::function<void()>> now;
            now.swap(engine->m_pending);
            // Work may destroy the engine (a handler closing the window): the
            // engine is looked up again after each piece.
            for (auto& work : now) {
                if (!LiveEngines().count(engine)) return G_SOURCE_REMOVE;
                work();
            }
            return G_SOURCE_REMOVE;
        }, this);
    }

    // The scripts a new document gets: the frame reporter once the view may
    // load an inner frame, the external object only while the handler offers
    // one to the page being loaded.
    void RefreshScripts(const std::u16string& url) {
        // Scripts reach the web process asynchronously: change them only when
        // needed, so a document never starts between a removal and an addition.
        const bool external = m_external.Offered(url) != nullptr;
        if (m_scriptsSet && external == m_externalScript && m_frameReporter == m_frameScript) return;
        m_scriptsSet = true;
        m_externalScript = external;
        m_frameScript = m_frameReporter;
        webkit_user_content_manager_remove_all_scripts(m_content.get());
        auto add = [&](const char* source) {
            const Owned<WebKitUserScript, webkit_user_script_unref> script(
                webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
            webkit_user_content_manager_add_script(m_content.get(), script.get());
        };
        if (m_frameScript) add(kFrameScript);
        if (external) add(CExternalBridge::Script(kExternalPost).c_str());
    }

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
        auto* engine = static_cast<CWebKitEngine*>(self);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // WebKit shows a server's error page as any other: the control
            // hears of the error first.
            auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
            const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
            if (status >= 400 && webkit_response_policy_decision_is_main_frame_main_resource(responseDecision)) {
                const std::u16string url = Wide(webkit_uri_response_get_uri(response));
                engine->m_control->OnNavigateError(BrowserFrame{true, url}, url, static_cast<int>(status));
            }
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::u16string url = Wide(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // No pop-up window ever opens; the control may navigate itself to it.
            {
                // Held while it is answered.
                const GRef<WebKitPolicyDecision> held(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
                webkit_policy_decision_ignore(decision);
            }
            bool cancel = false;
            engine->m_control->OnNewWindow(url, Wide(webkit_web_view_get_uri(engine->m_view.get())), cancel);
            return TRUE;
        }
        bool cancel = false;
        // WebKit does not say which frame navigates; the events are reported
        // as the top-level browser's, which is what the handlers look at.
        engine->m_control->OnBeforeNavigate(BrowserFrame{true, url}, url, cancel);
        if (cancel) {
            webkit_policy_decision_ignore(decision);
        } else {
            // Once the top document is there, a navigation may be an inner
            // frame's (WebKit does not say): from now on every document gets
            // the frame reporter, this one included, as the scripts reach the
            // web process before the decision does. A page without frames
            // runs no script of ours, so one without scripts of its own
            // never starts the engine's JavaScript.
            if (engine->m_topCommitted) engine->m_frameReporter = true;
            engine->RefreshScripts(url);
            webkit_policy_decision_use(decision);
        }
        return TRUE;
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
        auto* engine = static_cast<CWebKitEngine*>(self);
        const std::u16string url = Wide(webkit_web_view_get_uri(view));
        if (event == WEBKIT_LOAD_STARTED) engine->m_topCommitted = false;
        if (event == WEBKIT_LOAD_COMMITTED) {
            if (std::optional<std::u16string> why = SandboxEscaped()) {
                engine->RefusePage(*why);
                return;
            }
            engine->m_topCommitted = true;
            engine->m_control->OnNavigateComplete(BrowserFrame{true, url}, url);
        } else if (event == WEBKIT_LOAD_FINISHED) {
            engine->m_control->OnDocumentComplete(BrowserFrame{true, url}, url);
            // A page is up and the seller reads it: what this process freed on
            // the way there (start-up, the sign-in, the window and the view
            // set up) goes back to the system, once the loop is idle.
            g_idle_add_full(G_PRIORITY_LOW, [](gpointer) -> gboolean {
                malloc_trim(0);
                return G_SOURCE_REMOVE;
            }, nullptr, nullptr);
        }
    }

    // A load that failed reaches the control's navigate-error path; WebKit then
    // shows its error page and finishes the load as usual. A load stopped for
    // a newer one, or by the policy, is no error.
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer self) {
        auto* engine = static_cast<CWebKitEngine*>(self);
        if (!error || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
            return FALSE;
        // WebKit passes the network library's own errors on for most failures.
        int status = NAVERR_DOWNLOAD_FAILURE;
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED) ||
            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE) ||
            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE) ||
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT))
            status = NAVERR_CANNOT_CONNECT;
        else if (error->domain == G_RESOLVER_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND))
            status = NAVERR_HOST_NOT_FOUND;
        else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            status = NAVERR_TIMEOUT;
        else if (error->domain == G_TLS_ERROR)
            status = NAVERR_SECURITY_PROBLEM;
        else if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL))
            status = NAVERR_INVALID_URL;
        else if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST))
            status = NAVERR_HOST_NOT_FOUND;
        const std::u16string url = Wide(failingUri);
        engine->m_control->OnNavigateError(BrowserFrame{true, url}, url, status);
        return FALSE;
    }

    static void OnFrameLoaded(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
        auto* engine = static_cast<CWebKitEngine*>(self);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value)) return;
        const GText href(jsc_value_to_string(value));
        const std::u16string url = Wide(href.get());
        engine->m_control->OnDocumentComplete(BrowserFrame{false, url}, url);
    }

    // The page's call arrives as text; the kit reads and runs it.
    static void OnExternalCall(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
        auto* engine = static_cast<CWebKitEngine*>(self);
        JSCValue* message = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(message)) return;
        const GText text(jsc_value_to_string(message));
        const std::string call = text ? text.get() : "";
        // WebKit does not say which frame posted; the page shown is the one
        // the handler must trust.
        engine->m_external.Deliver(call, Wide(webkit_web_view_get_uri(engine->m_view.get())));
    }

    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
        // Reached only when a new-window request slipped past the policy.
        auto* engine = static_cast<CWebKitEngine*>(self);
        bool cancel = false;
        const std::u16string url = Wide(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        engine->m_control->OnNewWindow(url, Wide(webkit_web_view_get_uri(engine->m_view.get())), cancel);
        return nullptr;
    }

    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer self) {
        auto* engine = static_cast<CWebKitEngine*>(self);
        CWebBrowserEventHandler* handler = engine->m_control->GetWebBrowserEventHandler();
        // S_OK means the host handled the menu: the browser shows none.
        const HRESULT hr = handler ? handler->ShowContextMenu() : S_OK;
        return hr == S_OK ? TRUE : FALSE;
    }

    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
        auto* engine = static_cast<CWebKitEngine*>(self);
        if (!engine->m_silent) return FALSE;
        if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM ||
            webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    }

    CWebBrowserUI* m_control;
    CExternalBridge m_external;
    GRef<GtkWidget> m_box;
    GRef<WebKitWebView> m_view;
    GRef<WebKitUserContentManager> m_content;
    // Whether the view holds the browser's document (else the empty one).
    bool m_viewInUse = false;
    std::shared_ptr<CBlankState> m_blank = std::make_shared<CBlankState>();
    std::string m_blankUrl;  // the empty document's address; empty when none
    bool m_blankExternal = false;
    unsigned m_blankGeneration = 0;
    std::vector<std::function<void()>> m_pending;
    guint m_later = 0;
    guint m_releaseTimer = 0;
    // The empty document stands for a page whose view went off the screen.
    bool m_parkedPage = false;
    bool m_silent = false;
    bool m_scriptsSet = false;
    bool m_externalScript = false;
    // Whether new documents are to get the frame reporter, and whether the
    // view's scripts hold it.
    bool m_frameReporter = false;
    bool m_frameScript = false;
    bool m_topCommitted = false;  // the top document of the current load is there
    bool m_toldNoPages = false;   // the seller heard that no page is shown, since the browser was shown
};

// Once no browser holds a view, the context goes, and with it the network
// process and the cookies it holds: they are read first and kept by the
// program. A view made meanwhile, or a change to the cookies, keeps the
// context (for another try once the view has gone again).
void ReleaseContextWhenUnused() {
    if (!g_context || g_collecting) return;
    for (CWebKitEngine* engine : LiveEngines())
        if (engine->View()) return;
    g_collecting = true;
    WebKitWebContext* context = g_context;
    CollectCookies(context, [context](GList* cookies, bool current) {
        g_collecting = false;
        if (g_context != context) return;
        for (CWebKitEngine* engine : LiveEngines())
            if (engine->View()) return;
        if (InputHeld()) {
            // A nested wait may be reading this context's cookies.
            g_timeout_add(kViewGraceMs, [](gpointer) -> gboolean {
                ReleaseContextWhenUnused();
                return G_SOURCE_REMOVE;
            }, nullptr);
            return;
        }
        if (!current) {
            ReleaseContextWhenUnused();
            return;
        }
        KeepCookies(cookies);
        g_clear_object(&g_context);
        // What the pages' engine freed in this process goes back to the
        // system, and so do the pages of its code it ran here.
        malloc_trim(0);
        GiveBackFilePages({"libwebkit2gtk-", "libjavascriptcoregtk-"});
    });
}

}  // namespace

WebKitWebContext* BrowserContext() {
    if (!g_context) {
        g_context = webkit_web_context_new();
        // Before the context's first process.
        EnableSandbox(g_context);
        g_contextMade = true;
        RestoreCookies(g_context);
    }
    return g_context;
}

WebKitWebContext* RunningBrowserContext() { return g_context; }

std::unique_ptr<IBrowserEngine> CreateWebKitEngine(CWebBrowserUI* control) {
    return std::make_unique<CWebKitEngine>(control);
}

GtkWidget* BrowserWidget(CWebBrowserUI* control) {
    auto* engine = dynamic_cast<CWebKitEngine*>(control->Engine());
    return engine ? engine->Widget() : nullptr;
}

GtkWidget* BrowserView(CWebBrowserUI* control) {
    auto* engine = control->HasEngine() ? dynamic_cast<CWebKitEngine*>(control->Engine()) : nullptr;
    return engine && engine->View() ? GTK_WIDGET(engine->View()) : nullptr;
}

void EndBrowserEngine(int timeoutMs) {
    const std::set<CWebKitEngine*> engines = LiveEngines();
    for (CWebKitEngine* engine : engines) engine->DropView(true);
    // Without a context no helper was ever asked for.
    g_clear_object(&g_context);
    if (!g_contextMade) return;
    // The helpers see their pages and their context go and end; the program
    // waits (bounded) so none outlives it. A helper the engine was launching
    // runs this program's image until it execs, and a launch under way when
    // the context went may still start one: the wait ends only once nothing
    // of the kind has been seen for a little while. Helpers are every process
    // below the program's bubblewrap, D-Bus proxy and WebKit children.
    const auto busy = [] { return !HelperProcesses("").empty(); };
    constexpr auto kQuiet = std::chrono::milliseconds(250);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto lastSeen = std::chrono::steady_clock::now();
    for (auto now = lastSeen; now < deadline; now = std::chrono::steady_clock::now()) {
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
        if (busy())
            lastSeen = now;
        else if (now - lastSeen >= kQuiet)
            break;
        g_usleep(10000);
    }
}

void ForgetBrowserEngines() { g_liveEngines.End(); }

}  // namespace kit::gtk
