/*
 * Walks from a browser window to its document, on to an element and its descendants, and converts
 * text on the way. FindDescendantByAttribute builds on FindElementById, which builds on
 * GetWindowDocument and GetCollectionItem. Results come back through reference parameters, and
 * S_OK alone does not prove that an element was found.
 */
#include "browser/dom_helpers.h"

#include "text/encoding.h"

kit::HRESULT GetWindowDocument(const std::shared_ptr<kit::IHTMLWindow>& window,
                               std::shared_ptr<kit::IHTMLDocument>& document) {
    if (!window) return kit::E_FAIL;
    std::shared_ptr<kit::IHTMLDocument> found;
    if (window->GetDocument(found) == kit::S_OK && found) {
        document = std::move(found);
        return kit::S_OK;
    }
    const kit::HRESULT hr = window->GetBrowserDocument(found);
    // The caller's pointer is replaced even when hr is a failure, possibly by null, so both the
    // result and the pointer need testing.
    if (found != document) document = std::move(found);
    return hr;
}

kit::HRESULT FindElementById(const std::shared_ptr<kit::IHTMLWindow>& window, const kit::Variant& id,
                             std::shared_ptr<kit::IHTMLElement>& element) {
    std::shared_ptr<kit::IHTMLDocument> document;
    const kit::HRESULT hr = GetWindowDocument(window, document);
    // The lookup's own result is dropped. Without a document, element keeps what the caller passed
    // in, so pass an empty pointer.
    if (hr == kit::S_OK && document) GetCollectionItem(document->GetAll(), id, element);
    return hr;
}

kit::HRESULT GetCollectionItem(const std::shared_ptr<kit::IHTMLElementCollection>& collection,
                               const kit::Variant& name, std::shared_ptr<kit::IHTMLElement>& element) {
    if (!collection || name.vt == kit::VarType::Empty || name.vt == kit::VarType::Null) return kit::E_FAIL;
    // S_OK says only that the lookup ran; the item may still be null.
    element = collection->Item(name);
    return kit::S_OK;
}

kit::HRESULT FindDescendantByAttribute(const std::shared_ptr<kit::IHTMLWindow>& window,
                                       const kit::Variant& containerId, const std::u16string& attribute,
                                       const std::u16string& text, std::shared_ptr<kit::IHTMLElement>& element) {
    // Converted once, before the loop; each attribute value goes through the same conversion, so
    // both sides compare as the same kind of bytes.
    const std::string wanted = WideToNarrow(text, kCodePage936);
    std::shared_ptr<kit::IHTMLElement> container;
    if (FindElementById(window, containerId, container) != kit::S_OK || !container) return kit::E_FAIL;
    const auto descendants = container->GetAll();
    if (!descendants) return kit::E_FAIL;
    const long length = descendants->GetLength();
    for (long i = 0; i < length; ++i) {
        const auto item = descendants->Item(kit::Variant::Int(static_cast<std::int32_t>(i)));
        if (!item) continue;
        const kit::Variant value = item->GetAttribute(attribute);
        if (value.vt != kit::VarType::BStr) continue;
        // A substring is enough: "login-out" also matches the value "login-out lnk-normal".
        if (WideToNarrow(value.bstrVal, kCodePage936).find(wanted) == std::string::npos) continue;
        element = item;
        return kit::S_OK;
    }
    return kit::E_FAIL;
}

std::u16string NarrowToBstr(const std::string& narrow) {
    std::u16string wide;
    AnsiToWide(narrow.data(), narrow.size(), wide);
    return wide;
}

kit::Variant NarrowToVariant(const std::string& narrow) { return kit::Variant::String(NarrowToBstr(narrow)); }

std::string WideToNarrow(const std::u16string& wide, int codePage) {
    std::string narrow;
    // Any code page other than 65001 takes the GBK branch, not just 936.
    if (codePage == kCodePageUtf8)
        WideToUtf8(wide.data(), wide.size(), narrow);
    else
        WideToGbk(wide.data(), wide.size(), narrow);
    return narrow;
}
