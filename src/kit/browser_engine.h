#pragma once
// The automation objects a page offers (window.external, the DOM), and what a
// backend's browser engine does for one web-browser control
// (kit/webbrowser.h): the part of the browser the backend interface names.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/types.h"

namespace kit {

using DISPID = std::int32_t;
constexpr DISPID DISPID_UNKNOWN = -1;

enum class VarType { Empty, Null, I4, R8, Bool, BStr, Dispatch };

class IDispatch;

// An automation value: empty, a 32-bit integer, a double, a boolean, a string
// or an object.
struct Variant {
    VarType vt = VarType::Empty;
    std::int32_t lVal = 0;
    double dblVal = 0;
    bool boolVal = false;
    std::u16string bstrVal;
    IDispatch* pdispVal = nullptr;

    static Variant Int(std::int32_t v) { Variant r; r.vt = VarType::I4; r.lVal = v; return r; }
    static Variant String(std::u16string s) { Variant r; r.vt = VarType::BStr; r.bstrVal = std::move(s); return r; }
    static Variant Bool(bool b) { Variant r; r.vt = VarType::Bool; r.boolVal = b; return r; }
    static Variant Double(double d) { Variant r; r.vt = VarType::R8; r.dblVal = d; return r; }
};

// An object scripts can call: names are resolved to ids, then invoked with
// positional arguments (in script order, first argument first).
class IDispatch {
public:
    virtual ~IDispatch() = default;
    virtual HRESULT GetIDsOfNames(const std::vector<std::u16string>& names, std::vector<DISPID>& ids) = 0;
    virtual HRESULT Invoke(DISPID id, const std::vector<Variant>& args, Variant* result) = 0;
};

// The page's DOM, as far as the program reaches into it. Objects are shared
// so every pointer handed out carries its own reference.
class IHTMLElement;
class IHTMLElementCollection {
public:
    virtual ~IHTMLElementCollection() = default;
    virtual long GetLength() = 0;
    // By index, or by an element's id or name (first match).
    virtual std::shared_ptr<IHTMLElement> Item(const Variant& nameOrIndex) = 0;
};

class IHTMLElement {
public:
    virtual ~IHTMLElement() = default;
    // An attribute's value; "className" reads the class attribute. Empty variant
    // when the element has no such attribute.
    virtual Variant GetAttribute(const std::u16string& name) = 0;
    virtual std::shared_ptr<IHTMLElementCollection> GetAll() = 0;  // all descendants
    virtual HRESULT Click() = 0;
    // Sets a form field's value, as a person typing into it would.
    virtual HRESULT PutValue(const std::u16string& value) = 0;
};

class IHTMLDocument {
public:
    virtual ~IHTMLDocument() = default;
    virtual std::shared_ptr<IHTMLElementCollection> GetAll() = 0;
    virtual HRESULT PutCookie(const std::u16string& cookie) = 0;
    virtual std::u16string GetUrl() = 0;
};

class IHTMLWindow {
public:
    virtual ~IHTMLWindow() = default;
    // S_OK with the document, or an error (a frame of another site refuses).
    virtual HRESULT GetDocument(std::shared_ptr<IHTMLDocument>& document) = 0;
    // The document reached through the window's browser service instead.
    virtual HRESULT GetBrowserDocument(std::shared_ptr<IHTMLDocument>& document) = 0;
};

class CWebBrowserUI;

// What a backend's browser engine does for one control.
class IBrowserEngine {
public:
    virtual ~IBrowserEngine() = default;
    virtual void Navigate(const std::string& url) = 0;
    virtual void SetSilent(bool silent) = 0;
    // The current top document's window, or null when there is no document.
    virtual std::shared_ptr<IHTMLWindow> GetHtmlWindow() = 0;
    virtual std::string GetLocationUrl() = 0;

    // What the page itself could do, for automation: call one of
    // window.external's methods (through the page's script where the engine
    // runs scripts, so the real bridge is crossed), and ask for a new window
    // (window.open). E_NOTIMPL / false when there is no page to act from.
    virtual HRESULT PageCallsExternal(const std::u16string& /*name*/, const std::vector<Variant>& /*args*/) {
        return E_NOTIMPL;
    }
    virtual bool PageOpensWindow(const std::string& /*url*/) { return false; }
};

}  // namespace kit
