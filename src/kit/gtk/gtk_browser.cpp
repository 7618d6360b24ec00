// The browser control on WebKitGTK. The control's events come from WebKit's
// signals: before-navigate from the navigation policy, navigate-complete when
// a load commits, document-complete when the top document finished and, for
// inner frames (which WebKit does not report), from a script in every frame
// that posts its address on "load". A page's new window goes to the control,
// which decides; no pop-up window is ever opened. window.external is the kit's
// script (kit/external_bridge.h), whose calls come back through a script
// message handler.

#include <vector>

#include "kit/external_bridge.h"
#include "kit/gtk/gtk_internal.h"
#include "kit/gtk/gtk_webkit.h"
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

class CWebKitEngine : public IBrowserEngine {
public:
    explicit CWebKitEngine(CWebBrowserUI* control) : m_control(control), m_external(control) {
        m_view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        g_object_ref_sink(m_view);
        WebKitSettings* settings = webkit_web_view_get_settings(m_view);
        webkit_settings_set_enable_javascript(settings, TRUE);
        // Pages' own window.open must reach the control, which opens it in place.
        webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
        m_content = webkit_web_view_get_user_content_manager(m_view);
        g_signal_connect(m_content, "script-message-received::ldxFrame", G_CALLBACK(OnFrameLoaded), this);
        g_signal_connect(m_content, "script-message-received::ldxExternal", G_CALLBACK(OnExternalCall), this);
        webkit_user_content_manager_register_script_message_handler(m_content, "ldxFrame");
        webkit_user_content_manager_register_script_message_handler(m_content, "ldxExternal");
        g_signal_connect(m_view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
        g_signal_connect(m_view, "load-changed", G_CALLBACK(OnLoadChanged), this);
        g_signal_connect(m_view, "load-failed", G_CALLBACK(OnLoadFailed), this);
        g_signal_connect(m_view, "create", G_CALLBACK(OnCreate), this);
        g_signal_connect(m_view, "context-menu", G_CALLBACK(OnContextMenu), this);
        g_signal_connect(m_view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
        RefreshScripts(u"");
        gtk_widget_show(GTK_WIDGET(m_view));
    }

    ~CWebKitEngine() override {
        g_signal_handlers_disconnect_by_data(m_content, this);
        g_signal_handlers_disconnect_by_data(m_view, this);
        webkit_web_view_stop_loading(m_view);
        if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(m_view)))
            gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(m_view));
        g_object_unref(m_view);
    }

    GtkWidget* Widget() const { return GTK_WIDGET(m_view); }

    void Navigate(const std::string& url) override {
        RefreshScripts(Wide(url.c_str()));
        webkit_web_view_load_uri(m_view, url.c_str());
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
        JSCValue* value = EvaluateScript(m_view, "(function () { var x = window.external;"
                                                 " if (!x || typeof x[" + method + "] !== 'function') return 0;"
                                                 " x[" + method + "](" + list + "); return 1; })()");
        const bool called = value && jsc_value_is_number(value) && jsc_value_to_int32(value) == 1;
        if (value) g_object_unref(value);
        return called ? S_OK : E_NOTIMPL;
    }
    bool PageOpensWindow(const std::string& url) override {
        JSCValue* value =
            EvaluateScript(m_view, "(function () { window.open(" + JsString(url) + "); return 1; })()");
        const bool ran = value != nullptr;
        if (value) g_object_unref(value);
        return ran;
    }
    std::shared_ptr<IHTMLWindow> GetHtmlWindow() override {
        if (!webkit_web_view_get_uri(m_view)) return nullptr;
        return CreateDomWindow(m_view);
    }
    std::string GetLocationUrl() override {
        const char* uri = webkit_web_view_get_uri(m_view);
        return uri ? uri : "";
    }

private:
    // The scripts a new document gets: the frame reporter always, the external
    // object only while the handler offers one to the page being loaded.
    void RefreshScripts(const std::u16string& url) {
        // Scripts reach the web process asynchronously: change them only when
        // needed, so a document never starts between a removal and an addition.
        const bool external = m_external.Offered(url) != nullptr;
        if (m_scriptsSet && external == m_externalScript) return;
        m_scriptsSet = true;
        m_externalScript = external;
        webkit_user_content_manager_remove_all_scripts(m_content);
        auto add = [&](const char* source) {
            WebKitUserScript* script =
                webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(m_content, script);
            webkit_user_script_unref(script);
        };
        add(kFrameScript);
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
            g_object_ref(decision);
            webkit_policy_decision_ignore(decision);
            g_object_unref(decision);
            bool cancel = false;
            engine->m_control->OnNewWindow(url, Wide(webkit_web_view_get_uri(engine->m_view)), cancel);
            return TRUE;
        }
        bool cancel = false;
        // WebKit does not say which frame navigates; the events are reported
        // as the top-level browser's, which is what the handlers look at.
        engine->m_control->OnBeforeNavigate(BrowserFrame{true, url}, url, cancel);
        if (cancel) {
            webkit_policy_decision_ignore(decision);
        } else {
            engine->RefreshScripts(url);
            webkit_policy_decision_use(decision);
        }
        return TRUE;
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
        auto* engine = static_cast<CWebKitEngine*>(self);
        const std::u16string url = Wide(webkit_web_view_get_uri(view));
        if (event == WEBKIT_LOAD_COMMITTED) engine->m_control->OnNavigateComplete(BrowserFrame{true, url}, url);
        else if (event == WEBKIT_LOAD_FINISHED) engine->m_control->OnDocumentComplete(BrowserFrame{true, url}, url);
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
        gchar* href = jsc_value_to_string(value);
        const std::u16string url = Wide(href);
        g_free(href);
        engine->m_control->OnDocumentComplete(BrowserFrame{false, url}, url);
    }

    // The page's call arrives as text; the kit reads and runs it.
    static void OnExternalCall(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
        auto* engine = static_cast<CWebKitEngine*>(self);
        JSCValue* message = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(message)) return;
        gchar* text = jsc_value_to_string(message);
        const std::string call = text ? text : "";
        g_free(text);
        // WebKit does not say which frame posted; the page shown is the one
        // the handler must trust.
        engine->m_external.Deliver(call, Wide(webkit_web_view_get_uri(engine->m_view)));
    }

    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
        // Reached only when a new-window request slipped past the policy.
        auto* engine = static_cast<CWebKitEngine*>(self);
        bool cancel = false;
        const std::u16string url = Wide(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        engine->m_control->OnNewWindow(url, Wide(webkit_web_view_get_uri(engine->m_view)), cancel);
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
    WebKitWebView* m_view = nullptr;
    WebKitUserContentManager* m_content = nullptr;
    bool m_silent = false;
    bool m_scriptsSet = false;
    bool m_externalScript = false;
};

}  // namespace

std::unique_ptr<IBrowserEngine> CreateWebKitEngine(CWebBrowserUI* control) {
    return std::make_unique<CWebKitEngine>(control);
}

GtkWidget* BrowserWidget(CWebBrowserUI* control) {
    auto* engine = dynamic_cast<CWebKitEngine*>(control->Engine());
    return engine ? engine->Widget() : nullptr;
}

}  // namespace kit::gtk
