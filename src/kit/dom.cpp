/*
 * Answers the program's page look-ups with calls to IDomPrimitives. CreateHtmlWindow makes the
 * window, which hands out a document; a document or element lists the nodes below it as a
 * collection, and an item of that is an element again. All of them share one primitives object
 * through shared_ptr, so any one of them keeps it alive. They hold node numbers rather than page
 * content, and convert between the program's UTF-16 and the primitives' UTF-8.
 */
#include "kit/dom.h"

#include "text/encoding.h"

namespace kit {

namespace {

using Node = IDomPrimitives::Node;

// Only a node number and the primitives, so it is cheap to make and asks the page anew on each
// call. Any call can therefore fail once the node no longer resolves.
class CDomElement : public IHTMLElement {
public:
    CDomElement(std::shared_ptr<IDomPrimitives> dom, Node node) : m_dom(std::move(dom)), m_node(node) {}

    Variant GetAttribute(const std::u16string& name) override {
        // Scripts spell the class attribute "className", as the property is named.
        const std::string attr = name == u"className" ? "class" : ToUtf8(name);
        auto values = m_dom->Attributes({m_node}, attr);
        // An empty list and a missing attribute both give a default Variant; an attribute that is
        // present but empty gives an empty string.
        if (values.empty() || !values[0]) return Variant{};
        return Variant::String(Utf8ToWideString(*values[0]));
    }
    std::shared_ptr<IHTMLElementCollection> GetAll() override;
    HRESULT Click() override { return m_dom->Click(m_node) ? S_OK : E_FAIL; }
    HRESULT PutValue(const std::u16string& value) override {
        return m_dom->PutValue(m_node, ToUtf8(value)) ? S_OK : E_FAIL;
    }

private:
    std::shared_ptr<IDomPrimitives> m_dom;
    Node m_node;
};

// The elements as they stood when the collection was taken.
class CDomCollection : public IHTMLElementCollection {
public:
    CDomCollection(std::shared_ptr<IDomPrimitives> dom, std::vector<Node> nodes)
        : m_dom(std::move(dom)), m_nodes(std::move(nodes)) {}

    long GetLength() override { return static_cast<long>(m_nodes.size()); }

    std::shared_ptr<IHTMLElement> Item(const Variant& key) override {
        if (key.vt == VarType::I4) {
            // With three nodes the indexes 0 to 2 are valid; others give null.
            if (key.lVal < 0 || static_cast<std::size_t>(key.lVal) >= m_nodes.size()) return nullptr;
            return Element(m_nodes[static_cast<std::size_t>(key.lVal)]);
        }
        // No element is named by the empty text.
        if (key.vt != VarType::BStr || key.bstrVal.empty()) return nullptr;
        // The first element in document order whose id or name is the key.
        const std::string name = ToUtf8(key.bstrVal);
        // Fetches each attribute for all nodes in one call, since a call per node could mean a
        // round trip for each.
        const auto ids = m_dom->Attributes(m_nodes, "id");
        const auto names = m_dom->Attributes(m_nodes, "name");
        for (std::size_t i = 0; i < m_nodes.size(); ++i) {
            // The size checks cover an answer shorter than the node list. A missing attribute is a
            // nullopt, which never equals the name.
            const bool byId = i < ids.size() && ids[i] == name;
            const bool byName = i < names.size() && names[i] == name;
            if (byId || byName) return Element(m_nodes[i]);
        }
        return nullptr;
    }

private:
    std::shared_ptr<IHTMLElement> Element(Node node) { return std::make_shared<CDomElement>(m_dom, node); }

    std::shared_ptr<IDomPrimitives> m_dom;
    std::vector<Node> m_nodes;
};

std::shared_ptr<IHTMLElementCollection> AllBelow(const std::shared_ptr<IDomPrimitives>& dom, Node node) {
    auto nodes = dom->Descendants(node);
    // Null means the node no longer resolves; a node with nothing below it gives an empty
    // collection instead.
    if (!nodes) return nullptr;
    return std::make_shared<CDomCollection>(dom, std::move(*nodes));
}

std::shared_ptr<IHTMLElementCollection> CDomElement::GetAll() { return AllBelow(m_dom, m_node); }

class CDomDocument : public IHTMLDocument {
public:
    explicit CDomDocument(std::shared_ptr<IDomPrimitives> dom) : m_dom(std::move(dom)) {}
    std::shared_ptr<IHTMLElementCollection> GetAll() override {
        return AllBelow(m_dom, IDomPrimitives::kDocument);
    }
    HRESULT PutCookie(const std::u16string& cookie) override {
        return m_dom->PutCookie(ToUtf8(cookie)) ? S_OK : E_FAIL;
    }
    std::u16string GetUrl() override { return Utf8ToWideString(m_dom->DocumentUrl()); }

private:
    std::shared_ptr<IDomPrimitives> m_dom;
};

class CDomWindow : public IHTMLWindow {
public:
    explicit CDomWindow(std::shared_ptr<IDomPrimitives> dom) : m_dom(std::move(dom)) {}
    HRESULT GetDocument(std::shared_ptr<IHTMLDocument>& document) override {
        // On failure the out parameter is left as it was, so callers must test the result before
        // using it.
        if (!m_dom->HasDocument()) return E_FAIL;
        document = std::make_shared<CDomDocument>(m_dom);
        return S_OK;
    }
    // The program's own engines reach the top document whatever site its
    // frames come from, so the browser's route gives the same document.
    HRESULT GetBrowserDocument(std::shared_ptr<IHTMLDocument>& document) override {
        return GetDocument(document);
    }

private:
    std::shared_ptr<IDomPrimitives> m_dom;
};

}  // namespace

std::shared_ptr<IHTMLWindow> CreateHtmlWindow(std::shared_ptr<IDomPrimitives> dom) {
    return std::make_shared<CDomWindow>(std::move(dom));
}

}  // namespace kit
