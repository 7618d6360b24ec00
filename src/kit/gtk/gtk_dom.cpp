// The page's DOM for the program's look-ups (document, element by id or name,
// descendants, attributes, click), carried out by script in the page. Elements
// and collections live in a table inside the page; the objects here hold their
// index. A page that has navigated away no longer has the table, so stale
// objects fail instead of touching the new page.

#include <memory>

#include "kit/automation.h"
#include "kit/gtk/gtk_internal.h"
#include "kit/gtk/gtk_webkit.h"
#include "text/encoding.h"

namespace kit::gtk {

namespace {

// Defines the table once per page and evaluates to it.
const char* const kTable =
    "(window.__ldxDom || (window.__ldxDom = {items: [], put: function (o) {"
    " if (o === null || o === undefined) return -1; var i = this.items.indexOf(o);"
    " if (i < 0) { this.items.push(o); i = this.items.length - 1; } return i; }}))";

struct ViewRef {
    explicit ViewRef(WebKitWebView* v) : view(WEBKIT_WEB_VIEW(g_object_ref(v))) {}
    ~ViewRef() { g_object_unref(view); }
    ViewRef(const ViewRef&) = delete;
    ViewRef& operator=(const ViewRef&) = delete;
    WebKitWebView* view;
};

struct PendingScript {
    bool done = false;
    JSCValue* value = nullptr;
};

std::optional<int> EvalInt(WebKitWebView* view, const std::string& body) {
    JSCValue* value = EvaluateScript(view, "(function (t) { " + body + " })(" + kTable + ")");
    if (!value) return std::nullopt;
    std::optional<int> result;
    if (jsc_value_is_number(value)) result = jsc_value_to_int32(value);
    g_object_unref(value);
    return result;
}

std::optional<std::string> EvalString(WebKitWebView* view, const std::string& body) {
    JSCValue* value = EvaluateScript(view, "(function (t) { " + body + " })(" + kTable + ")");
    if (!value) return std::nullopt;
    std::optional<std::string> result;
    if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        result = text ? text : "";
        g_free(text);
    }
    g_object_unref(value);
    return result;
}

// The script expression that finds an item of collection `c` by a variant.
std::string ItemLookup(const Variant& key) {
    if (key.vt == VarType::I4) return "c[" + std::to_string(key.lVal) + "]";
    if (key.vt == VarType::BStr) {
        const std::string name = JsString(ToUtf8(key.bstrVal));
        return "Array.prototype.find.call(c, function (e) { return e.id === " + name +
               " || e.getAttribute('name') === " + name + "; })";
    }
    return "null";
}

class CDomElement;

class CDomCollection : public IHTMLElementCollection {
public:
    CDomCollection(std::shared_ptr<ViewRef> view, int handle) : m_view(std::move(view)), m_handle(handle) {}
    long GetLength() override {
        auto n = EvalInt(m_view->view, "var c = t.items[" + std::to_string(m_handle) + "]; return c ? c.length : 0;");
        return n.value_or(0);
    }
    std::shared_ptr<IHTMLElement> Item(const Variant& key) override;

private:
    std::shared_ptr<ViewRef> m_view;
    int m_handle;
};

class CDomElement : public IHTMLElement {
public:
    CDomElement(std::shared_ptr<ViewRef> view, int handle) : m_view(std::move(view)), m_handle(handle) {}
    Variant GetAttribute(const std::u16string& name) override {
        const std::string attr = name == u"className" ? "class" : ToUtf8(name);
        auto value = EvalString(m_view->view, "var e = t.items[" + std::to_string(m_handle) +
                                                  "]; if (!e || !e.getAttribute) return null; return e.getAttribute(" +
                                                  JsString(attr) + ");");
        return value ? Variant::String(Utf8ToWideString(*value)) : Variant{};
    }
    std::shared_ptr<IHTMLElementCollection> GetAll() override {
        auto handle = EvalInt(m_view->view, "var e = t.items[" + std::to_string(m_handle) +
                                                "]; return e ? t.put(e.getElementsByTagName('*')) : -1;");
        if (!handle || *handle < 0) return nullptr;
        return std::make_shared<CDomCollection>(m_view, *handle);
    }
    HRESULT Click() override {
        auto ok = EvalInt(m_view->view, "var e = t.items[" + std::to_string(m_handle) +
                                            "]; if (!e || !e.click) return 0; e.click(); return 1;");
        return ok && *ok == 1 ? S_OK : E_FAIL;
    }

private:
    std::shared_ptr<ViewRef> m_view;
    int m_handle;
};

std::shared_ptr<IHTMLElement> CDomCollection::Item(const Variant& key) {
    auto handle = EvalInt(m_view->view, "var c = t.items[" + std::to_string(m_handle) + "]; if (!c) return -1; return t.put(" +
                                            ItemLookup(key) + ");");
    if (!handle || *handle < 0) return nullptr;
    return std::make_shared<CDomElement>(m_view, *handle);
}

class CDomDocument : public IHTMLDocument {
public:
    explicit CDomDocument(std::shared_ptr<ViewRef> view) : m_view(std::move(view)) {}
    std::shared_ptr<IHTMLElementCollection> GetAll() override {
        auto handle = EvalInt(m_view->view, "return t.put(document.getElementsByTagName('*'));");
        if (!handle || *handle < 0) return nullptr;
        return std::make_shared<CDomCollection>(m_view, *handle);
    }
    HRESULT PutCookie(const std::u16string& cookie) override {
        auto ok = EvalInt(m_view->view, "document.cookie = " + JsString(ToUtf8(cookie)) + "; return 1;");
        return ok ? S_OK : E_FAIL;
    }
    std::u16string GetUrl() override {
        return Utf8ToWideString(EvalString(m_view->view, "return document.URL;").value_or(""));
    }

private:
    std::shared_ptr<ViewRef> m_view;
};

class CDomWindow : public IHTMLWindow {
public:
    explicit CDomWindow(WebKitWebView* view) : m_view(std::make_shared<ViewRef>(view)) {}
    HRESULT GetDocument(std::shared_ptr<IHTMLDocument>& document) override {
        // Script reaches the top document whatever site its frames come from.
        if (!EvalInt(m_view->view, "return document ? 1 : 0;").value_or(0)) return E_FAIL;
        document = std::make_shared<CDomDocument>(m_view);
        return S_OK;
    }
    HRESULT GetBrowserDocument(std::shared_ptr<IHTMLDocument>& document) override { return GetDocument(document); }

private:
    std::shared_ptr<ViewRef> m_view;
};

}  // namespace

std::string JsString(const std::string& utf8) { return automation::JsonQuote(utf8); }

JSCValue* EvaluateScript(WebKitWebView* view, const std::string& script, int timeoutMs) {
    auto pending = std::make_shared<PendingScript>();
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* keep = static_cast<std::shared_ptr<PendingScript>*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) g_error_free(error);
            (*keep)->value = value;
            (*keep)->done = true;
            // A caller that gave up waiting no longer wants the value.
            if (keep->use_count() == 1 && value) g_object_unref(value);
            delete keep;
        },
        new std::shared_ptr<PendingScript>(pending));
    if (!WaitNested([&] { return pending->done; }, timeoutMs)) {
        return nullptr;
    }
    return pending->value;
}

std::shared_ptr<IHTMLWindow> CreateDomWindow(WebKitWebView* view) { return std::make_shared<CDomWindow>(view); }

}  // namespace kit::gtk
