#pragma once
// Reaching into the page an embedded browser shows: a window's document, an
// element by id, the first descendant of a container whose attribute holds a
// text; and the conversions between the program's narrow text (code page
// 936) and the browser's strings.

#include <memory>
#include <string>

#include "kit/webbrowser.h"

inline constexpr int kCodePage936 = 936;
inline constexpr int kCodePageUtf8 = 65001;

// The window's document; when the window refuses it (a frame of another
// site), the document of the browser that shows the window.
kit::HRESULT GetWindowDocument(const std::shared_ptr<kit::IHTMLWindow>& window,
                               std::shared_ptr<kit::IHTMLDocument>& document);
// The element whose id or name is id, looked up in the document's elements.
// Returns the result of getting the document; element is set only when one
// was found, so callers test it.
kit::HRESULT FindElementById(const std::shared_ptr<kit::IHTMLWindow>& window, const kit::Variant& id,
                             std::shared_ptr<kit::IHTMLElement>& element);
// The collection's item of that name or index; E_FAIL without a collection or
// with an empty or null name.
kit::HRESULT GetCollectionItem(const std::shared_ptr<kit::IHTMLElementCollection>& collection,
                               const kit::Variant& name, std::shared_ptr<kit::IHTMLElement>& element);
// The first descendant of the container, in document order, whose attribute
// is a string containing text (byte-wise in code page 936, case-sensitive; an
// empty text matches any value). S_OK with the element, or E_FAIL.
kit::HRESULT FindDescendantByAttribute(const std::shared_ptr<kit::IHTMLWindow>& window,
                                       const kit::Variant& containerId, const std::u16string& attribute,
                                       const std::u16string& text, std::shared_ptr<kit::IHTMLElement>& element);

// Narrow text of code page 936 as a browser string, and as a string variant.
std::u16string NarrowToBstr(const std::string& narrow);
kit::Variant NarrowToVariant(const std::string& narrow);
// Wide text as narrow text of codePage (936 or 65001); characters the code
// page lacks become "?".
std::string WideToNarrow(const std::u16string& wide, int codePage);
