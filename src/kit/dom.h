#pragma once
// The page's DOM as the program reaches into it: the document, its elements by
// index, id or name, an element's descendants and attributes, a click. The
// look-ups are written here once, over the few primitives a browser engine
// gives, so every engine answers them alike.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/webbrowser.h"

namespace kit {

// What a browser engine gives for the DOM look-ups, on the UI thread. Elements
// are numbers the engine hands out for the page it shows now; a number of a
// page the browser has left no longer resolves, so objects kept across a
// navigation fail instead of touching the new page. Texts are UTF-8.
class IDomPrimitives {
public:
    using Node = std::int32_t;
    // The document itself: its descendants are all the page's elements.
    static constexpr Node kDocument = -1;

    virtual ~IDomPrimitives() = default;
    // Whether the browser shows a document the program may reach into.
    virtual bool HasDocument() = 0;
    virtual std::string DocumentUrl() = 0;
    // Assigns the text to the document's cookie property.
    virtual bool PutCookie(const std::string& cookie) = 0;
    // The elements below a node, in document order; nullopt when the node no
    // longer resolves.
    virtual std::optional<std::vector<Node>> Descendants(Node node) = 0;
    // One attribute of each node, as the page holds it; nullopt where a node
    // lacks it or no longer resolves. Many nodes at once, because each call may
    // be a round trip into the page.
    virtual std::vector<std::optional<std::string>> Attributes(const std::vector<Node>& nodes,
                                                               const std::string& name) = 0;
    // The element's click method; false when it has none or no longer resolves.
    virtual bool Click(Node node) = 0;
    // Sets the element's value property (a form field); false when it no
    // longer resolves.
    virtual bool PutValue(Node node, const std::string& value) = 0;
};

// The window of the page an engine shows, its look-ups running over the
// engine's primitives.
std::shared_ptr<IHTMLWindow> CreateHtmlWindow(std::shared_ptr<IDomPrimitives> dom);

}  // namespace kit
