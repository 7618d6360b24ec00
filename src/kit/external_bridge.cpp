/*
 * Carries the calls a page makes on window.external to the program's IDispatch object. Script
 * builds the page side, which posts each call as JSON; Deliver has Parse turn that text into an
 * ExternalCall, and Call invokes it on the object the event handler offers for the page's address.
 * The handler is asked again on each call. Nothing goes back to the page: its methods return
 * undefined and the Invoke result is dropped.
 */
#include "kit/external_bridge.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "kit/json_owner.h"
#include "text/encoding.h"

namespace kit {

namespace {

// Every property of window.external is a method that posts its name and its
// arguments. The page's own scripts run later and may replace JSON or String:
// the script keeps the originals.
const char* const kScriptHead =
    "(function () {"
    " var stringify = JSON.stringify, text = String, post = ";
// Arguments keep their type only as number, boolean or null; undefined becomes null and the rest
// becomes text. "then" reads as undefined so that promise code does not take the proxy for a
// promise.
const char* const kScriptTail =
    ";"
    " var call = function (name, args) {"
    "  var list = [];"
    "  for (var i = 0; i < args.length; ++i) {"
    "   var a = args[i];"
    "   if (typeof a === 'number' || typeof a === 'boolean' || a === null) list.push(a);"
    "   else if (a === undefined) list.push(null);"
    "   else list.push(text(a));"
    "  }"
    "  post(stringify({name: text(name), args: list}));"
    " };"
    " var external = new Proxy({}, {get: function (target, name) {"
    "  if (typeof name !== 'string' || name === 'then') return undefined;"
    "  return function () { call(name, arguments); };"
    " }});"
    " try { Object.defineProperty(window, 'external', {value: external, configurable: true}); }"
    " catch (e) { window.external = external; }"
    "})();";

std::optional<Variant> ArgumentOf(const cJSON* item) {
    if (cJSON_IsString(item)) return Variant::String(Utf8ToWideString(item->valuestring));
    if (cJSON_IsBool(item)) return Variant::Bool(cJSON_IsTrue(item));
    if (cJSON_IsNull(item)) {
        Variant v;
        v.vt = VarType::Null;
        return v;
    }
    if (cJSON_IsNumber(item)) {
        const double d = item->valuedouble;
        // The range is tested before the cast, which would be undefined for a double outside it.
        // So 3 arrives as an Int, while 3.5 and 3000000000 stay Double.
        const bool whole32 = d >= std::numeric_limits<std::int32_t>::min() &&
                             d <= std::numeric_limits<std::int32_t>::max() && d == std::trunc(d);
        return whole32 ? Variant::Int(static_cast<std::int32_t>(d)) : Variant::Double(d);
    }
    return std::nullopt;
}

}  // namespace

IDispatch* CExternalBridge::Offered(const std::u16string& pageUrl) const {
    CWebBrowserEventHandler* handler = m_control ? m_control->GetWebBrowserEventHandler() : nullptr;
    IDispatch* external = nullptr;
    if (!handler || handler->GetExternalFor(pageUrl, &external) != S_OK) return nullptr;
    return external;
}

// The post argument is JavaScript pasted in unescaped: an expression for a function that takes the
// message string.
std::string CExternalBridge::Script(const std::string& post) { return kScriptHead + post + kScriptTail; }

std::optional<ExternalCall> CExternalBridge::Parse(const std::string& message) {
    const JsonTree root(cJSON_ParseWithLength(message.data(), message.size()));
    if (!cJSON_IsObject(root.get())) return std::nullopt;
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(root.get(), "name");
    const cJSON* args = cJSON_GetObjectItemCaseSensitive(root.get(), "args");
    if (!cJSON_IsString(name) || !cJSON_IsArray(args)) return std::nullopt;
    ExternalCall call{Utf8ToWideString(name->valuestring), {}};
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, args) {
        auto arg = ArgumentOf(item);
        // One nested array or object rejects the whole message, so a call never arrives with
        // arguments missing or shifted.
        if (!arg) return std::nullopt;
        call.args.push_back(std::move(*arg));
    }
    return call;
}

HRESULT CExternalBridge::Deliver(const std::string& message, const std::u16string& pageUrl) const {
    auto call = Parse(message);
    return call ? Call(*call, pageUrl) : E_INVALIDARG;
}

HRESULT CExternalBridge::Call(const ExternalCall& call, const std::u16string& pageUrl) const {
    IDispatch* external = Offered(pageUrl);
    // Reached when there is no control or handler, when the handler declines the page, or when it
    // offers a null object.
    if (!external) return E_NOTIMPL;
    std::vector<DISPID> ids;
    const HRESULT named = external->GetIDsOfNames({call.name}, ids);
    if (named != S_OK) return named;
    // Guards ids[0] below against a lookup that reports success but gives no id.
    if (ids.empty()) return E_FAIL;
    Variant ignored;
    return external->Invoke(ids[0], call.args, &ignored);
}

}  // namespace kit
