// The DOM primitives on WebKitGTK, carried out by script in the page. Elements
// live in a table inside the page and the numbers handed out are their places
// in it; a page that has navigated away no longer has the table, so its
// numbers no longer resolve. The look-ups themselves are the kit's (kit/dom.h).

#include <memory>

#include "kit/dom.h"
#include "kit/gtk/gtk_internal.h"
#include "kit/gtk/gtk_webkit.h"
#include "kit/json_quote.h"

namespace kit::gtk {

namespace {

// Defines the table once per page and evaluates to it.
const char* const kTable =
    "(window.__ldxDom || (window.__ldxDom = {items: [], index: new Map(), put: function (o) {"
    " var i = this.index.get(o);"
    " if (i === undefined) { i = this.items.push(o) - 1; this.index.set(o, i); } return i; }}))";

// An owned reference to a script's value.
using JscPtr = GRef<JSCValue>;

// The items of a script array; empty when the value is no array.
std::vector<JscPtr> ArrayItems(JSCValue* array) {
    std::vector<JscPtr> items;
    if (!array || !jsc_value_is_array(array)) return items;
    JscPtr length(jsc_value_object_get_property(array, "length"));
    const int count = jsc_value_to_int32(length.get());
    for (int i = 0; i < count; ++i)
        items.emplace_back(jsc_value_object_get_property_at_index(array, static_cast<guint>(i)));
    return items;
}

std::string Joined(const std::vector<IDomPrimitives::Node>& nodes) {
    std::string list;
    for (IDomPrimitives::Node n : nodes) list += (list.empty() ? "" : ",") + std::to_string(n);
    return "[" + list + "]";
}

class CWebKitDom : public IDomPrimitives {
public:
    explicit CWebKitDom(WebKitWebView* view) : m_view(WEBKIT_WEB_VIEW(g_object_ref(view))) {}
    CWebKitDom(const CWebKitDom&) = delete;
    CWebKitDom& operator=(const CWebKitDom&) = delete;

    // Script reaches the top document whatever site its frames come from.
    bool HasDocument() override {
        JscPtr value = Run("return document ? 1 : 0;");
        return value && jsc_value_is_number(value.get()) && jsc_value_to_int32(value.get()) == 1;
    }
    std::string DocumentUrl() override { return Text(Run("return document.URL;").get()).value_or(""); }
    bool PutCookie(const std::string& cookie) override {
        return Run("document.cookie = " + JsString(cookie) + "; return 1;") != nullptr;
    }
    std::optional<std::vector<Node>> Descendants(Node node) override {
        const std::string root = node == kDocument ? "document" : "t.items[" + std::to_string(node) + "]";
        JscPtr value = Run("var r = " + root + "; if (!r || !r.getElementsByTagName) return null;"
                           " return Array.prototype.map.call(r.getElementsByTagName('*'),"
                           " function (e) { return t.put(e); });");
        if (!value || !jsc_value_is_array(value.get())) return std::nullopt;
        std::vector<Node> nodes;
        for (const JscPtr& item : ArrayItems(value.get())) nodes.push_back(jsc_value_to_int32(item.get()));
        return nodes;
    }
    std::vector<std::optional<std::string>> Attributes(const std::vector<Node>& nodes,
                                                       const std::string& name) override {
        JscPtr value = Run("return " + Joined(nodes) + ".map(function (h) { var e = t.items[h];"
                           " return e && e.getAttribute ? e.getAttribute(" + JsString(name) + ") : null; });");
        std::vector<std::optional<std::string>> values(nodes.size());
        auto items = ArrayItems(value.get());
        for (std::size_t i = 0; i < values.size() && i < items.size(); ++i) values[i] = Text(items[i].get());
        return values;
    }
    bool Click(Node node) override {
        JscPtr value = Run("var e = t.items[" + std::to_string(node) +
                           "]; if (!e || !e.click) return 0; e.click(); return 1;");
        return value && jsc_value_is_number(value.get()) && jsc_value_to_int32(value.get()) == 1;
    }
    bool PutValue(Node node, const std::string& text) override {
        // The page hears it as typing: an input event follows the new value.
        JscPtr value = Run("var e = t.items[" + std::to_string(node) + "]; if (!e || !('value' in e)) return 0;"
                           " e.value = " + JsString(text) + ";"
                           " e.dispatchEvent(new Event('input', {bubbles: true})); return 1;");
        return value && jsc_value_is_number(value.get()) && jsc_value_to_int32(value.get()) == 1;
    }

private:
    // Runs a function body with the page's table as t.
    JscPtr Run(const std::string& body) {
        return EvaluateScript(m_view.get(), "(function (t) { " + body + " })(" + kTable + ")");
    }
    static std::optional<std::string> Text(JSCValue* value) {
        if (!value || !jsc_value_is_string(value)) return std::nullopt;
        const GText text(jsc_value_to_string(value));
        return std::string(text ? text.get() : "");
    }

    GRef<WebKitWebView> m_view;
};

struct PendingScript {
    bool done = false;
    GRef<JSCValue> value;
};

}  // namespace

std::string JsString(const std::string& utf8) { return JsonQuote(utf8); }

GRef<JSCValue> EvaluateScript(WebKitWebView* view, const std::string& script, int timeoutMs) {
    auto pending = std::make_shared<PendingScript>();
    StartAsync(
        pending,
        [&](GAsyncReadyCallback reply, gpointer state) {
            webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, reply, state);
        },
        // A caller that gave up waiting no longer wants the value: it goes
        // with the last holder of the pending state.
        [](GObject* source, GAsyncResult* result, std::shared_ptr<PendingScript>& pending) {
            GError* error = nullptr;
            pending->value.reset(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
            const GErrorOwned failure(error);
            pending->done = true;
        });
    if (!WaitNested([&] { return pending->done; }, timeoutMs)) {
        return nullptr;
    }
    return std::move(pending->value);
}

std::shared_ptr<IDomPrimitives> CreateWebKitDom(WebKitWebView* view) { return std::make_shared<CWebKitDom>(view); }

std::shared_ptr<IHTMLWindow> CreateDomWindow(WebKitWebView* view) { return CreateHtmlWindow(CreateWebKitDom(view)); }

}  // namespace kit::gtk
