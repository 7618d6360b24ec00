// The DOM look-ups every browser engine shares, over a page held in memory:
// items by index, id or name (first in document order), attributes, the
// descendants of an element, clicks, and what objects kept across a
// navigation do.

#include "kit/dom.h"

#include <gtest/gtest.h>

#include <map>

#include "text/encoding.h"

namespace {

using Node = kit::IDomPrimitives::Node;

// One element of the fake page. There are no parent links: the depth, read together with the
// element's place in the list, gives the tree.
struct FakeElement {
    int depth;  // 0 for the page's top element
    std::map<std::string, std::string> attrs;
    bool clickable = true;
};

// A page as its elements in document order. Numbers are places in the list;
// a navigation empties it, so the old numbers no longer resolve.
class CFakeDom : public kit::IDomPrimitives {
public:
    bool HasDocument() override { return hasDocument; }
    std::string DocumentUrl() override { return url; }
    bool PutCookie(const std::string& cookie) override {
        cookies.push_back(cookie);
        return true;
    }
    // Null means the node no longer resolves, while an empty list means an element with nothing
    // inside; the tests rely on the two staying apart. The document is handled before the check on
    // the number, so an empty page still gives an empty list.
    std::optional<std::vector<Node>> Descendants(Node node) override {
        std::vector<Node> nodes;
        if (node == kDocument) {
            for (std::size_t i = 0; i < page.size(); ++i) nodes.push_back(static_cast<Node>(i));
            return nodes;
        }
        if (!Resolves(node)) return std::nullopt;
        const int depth = page[static_cast<std::size_t>(node)].depth;
        // In document order an element's descendants follow it directly, so the walk ends at the
        // first one that is not deeper. From node 0 at depth 0 it takes nodes 1 to 4, with depths
        // 1, 2, 1, 1, and stops at node 5, which is back at depth 0.
        for (std::size_t i = static_cast<std::size_t>(node) + 1; i < page.size() && page[i].depth > depth;
             ++i)
            nodes.push_back(static_cast<Node>(i));
        return nodes;
    }
    // Gives one value for each node asked about, in the same order. A node that is gone or lacks
    // the attribute still fills its place with null, so the values stay lined up with the nodes.
    std::vector<std::optional<std::string>> Attributes(const std::vector<Node>& nodes,
                                                       const std::string& name) override {
        std::vector<std::optional<std::string>> values;
        for (Node n : nodes) {
            std::optional<std::string> value;
            if (Resolves(n)) {
                const auto& attrs = page[static_cast<std::size_t>(n)].attrs;
                if (auto it = attrs.find(name); it != attrs.end()) value = it->second;
            }
            values.push_back(value);
        }
        return values;
    }
    bool Click(Node node) override {
        if (!Resolves(node) || !page[static_cast<std::size_t>(node)].clickable) return false;
        // Only clicks that succeed are recorded, so an empty list proves that no element was
        // reached.
        clicks.push_back(node);
        return true;
    }

    bool PutValue(Node node, const std::string& value) override {
        if (!Resolves(node)) return false;
        page[static_cast<std::size_t>(node)].attrs["value"] = value;
        return true;
    }

    bool Resolves(Node node) const { return node >= 0 && static_cast<std::size_t>(node) < page.size(); }

    std::vector<FakeElement> page;
    bool hasDocument = true;
    std::string url;
    std::vector<std::string> cookies;
    std::vector<Node> clicks;
};

class DomTest : public ::testing::Test {
protected:
    void SetUp() override {
        dom = std::make_shared<CFakeDom>();
        dom->url = "http://127.0.0.1/dom.html";
        // By depth, the div holds the span and both logouts, and the em lies in the span; the
        // input and the paragraph stand beside the div. "box" and "who" each occur once as an id
        // and once as a name, in opposite orders, to show that place decides and not the kind of
        // attribute. "k" is only a label for Which to read.
        dom->page = {
            {0, {{"id", "box"}, {"k", "div"}}},
            {1, {{"class", "a"}, {"k", "span"}}},
            {2, {{"k", "em"}}, false},
            {1, {{"class", "logout b"}, {"k", "first logout"}}},
            {1, {{"class", "logout c"}, {"name", "box"}, {"k", "second logout"}}},
            {0, {{"name", "who"}, {"value", "v"}, {"k", "input"}}},
            {0, {{"id", "who"}, {"k", "p"}}},
        };
        // The window and the fixture share the fake, so a test can change the page beneath objects
        // it already holds.
        window = kit::CreateHtmlWindow(dom);
    }
    std::shared_ptr<kit::IHTMLDocument> Document() {
        std::shared_ptr<kit::IHTMLDocument> document;
        EXPECT_EQ(window->GetDocument(document), kit::S_OK);
        return document;
    }
    // What the fake calls the element, or "none".
    static std::string Which(const std::shared_ptr<kit::IHTMLElement>& element) {
        if (!element) return "none";
        return ToUtf8(element->GetAttribute(u"k").bstrVal);
    }

    std::shared_ptr<CFakeDom> dom;
    std::shared_ptr<kit::IHTMLWindow> window;
};

TEST_F(DomTest, TheDocumentsItemsAreFoundByIndexOrByTheFirstIdOrNameInDocumentOrder) {
    auto all = Document()->GetAll();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->GetLength(), 7);
    kit::Variant empty, null;
    null.vt = kit::VarType::Null;
    struct {
        kit::Variant key;
        const char* expected;
    } cases[] = {
        {kit::Variant::Int(0), "div"},
        {kit::Variant::Int(5), "input"},
        {kit::Variant::Int(6), "p"},
        {kit::Variant::Int(7), "none"},
        {kit::Variant::Int(-1), "none"},
        // The div's id comes before the later element's name.
        {kit::Variant::String(u"box"), "div"},
        // The input's name comes before the paragraph's id.
        {kit::Variant::String(u"who"), "input"},
        {kit::Variant::String(u"BOX"), "none"},
        {kit::Variant::String(u"missing"), "none"},
        {kit::Variant::String(u""), "none"},
        {kit::Variant::Bool(true), "none"},
        {empty, "none"},
        {null, "none"},
    };
    for (const auto& c : cases) {
        // Only the field that matches the key's type is read; the result merely labels a failure.
        const std::string key = c.key.vt == kit::VarType::BStr ? ToUtf8(c.key.bstrVal)
                                : c.key.vt == kit::VarType::I4 ? std::to_string(c.key.lVal)
                                                               : "another type";
        EXPECT_EQ(Which(all->Item(c.key)), c.expected) << key;
    }
}

TEST_F(DomTest, AnElementsAttributesAndDescendants) {
    // Node 4 is named "box" too, but the div comes first. Had the later one been found, there
    // would be no descendants to look at.
    auto box = Document()->GetAll()->Item(kit::Variant::String(u"box"));
    ASSERT_TRUE(box);
    auto inside = box->GetAll();
    ASSERT_TRUE(inside);
    // Grandchildren are descendants too; the elements after the box are not.
    ASSERT_EQ(inside->GetLength(), 4);
    const char* expected[] = {"span", "em", "first logout", "second logout"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Which(inside->Item(kit::Variant::Int(i))), expected[i]);
    // "who" is on the page but outside the div, so a look-up by name must keep to the collection
    // it is asked of.
    EXPECT_EQ(Which(inside->Item(kit::Variant::String(u"who"))), "none");

    auto logout = inside->Item(kit::Variant::Int(2));
    // The fake stores this attribute as "class" only, so the look-up layer has to translate the
    // script name "className".
    kit::Variant cls = logout->GetAttribute(u"className");
    EXPECT_EQ(cls.vt, kit::VarType::BStr);
    EXPECT_EQ(cls.bstrVal, u"logout b");
    EXPECT_EQ(logout->GetAttribute(u"class").bstrVal, u"logout b");
    // A missing attribute gives an empty variant, not a string of length zero.
    EXPECT_EQ(logout->GetAttribute(u"title").vt, kit::VarType::Empty);

    auto em = inside->Item(kit::Variant::Int(1));
    auto none = em->GetAll();
    // An element without descendants gives a collection of length 0, not null, which is kept for
    // elements that are gone.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetLength(), 0);
    EXPECT_FALSE(none->Item(kit::Variant::Int(0)));
}

TEST_F(DomTest, ClicksReachTheElementThatHasAClickMethod) {
    auto inside = Document()->GetAll()->Item(kit::Variant::String(u"box"))->GetAll();
    // Indexes count within the div, whose descendants begin at node 1: index 2 is node 3, the
    // number recorded below, and index 1 is node 2, the em that cannot be clicked.
    EXPECT_EQ(inside->Item(kit::Variant::Int(2))->Click(), kit::S_OK);
    EXPECT_EQ(inside->Item(kit::Variant::Int(1))->Click(), kit::E_FAIL);
    EXPECT_EQ(dom->clicks, std::vector<Node>{3});
}

TEST_F(DomTest, ObjectsKeptAcrossANavigationFailInsteadOfTouchingTheNewPage) {
    auto all = Document()->GetAll();
    auto box = all->Item(kit::Variant::String(u"box"));
    auto logout = box->GetAll()->Item(kit::Variant::Int(2));
    // Stands for the navigation. The objects above were taken first and still hold numbers such as
    // 0 and 3, which no longer resolve in an empty page.
    dom->page.clear();

    EXPECT_FALSE(box->GetAll());
    EXPECT_EQ(logout->GetAttribute(u"className").vt, kit::VarType::Empty);
    EXPECT_EQ(logout->Click(), kit::E_FAIL);
    EXPECT_TRUE(dom->clicks.empty());
    // The document's own collection was also taken before the page went, and must not find the
    // input that used to be there.
    EXPECT_FALSE(all->Item(kit::Variant::String(u"who")));
    // The new page is reached afresh.
    dom->page = {{0, {{"id", "fresh"}, {"k", "new"}}}};
    EXPECT_EQ(Which(Document()->GetAll()->Item(kit::Variant::String(u"fresh"))), "new");
}

TEST_F(DomTest, TheWindowGivesItsDocumentOnlyWhenThereIsOne) {
    auto document = Document();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->GetUrl(), u"http://127.0.0.1/dom.html");
    EXPECT_EQ(document->PutCookie(u""), kit::S_OK);
    EXPECT_EQ(document->PutCookie(u"a=登录"), kit::S_OK);
    // Text reaches the engine as UTF-8 and in call order, and an empty cookie is passed on, not
    // dropped.
    EXPECT_EQ(dom->cookies, (std::vector<std::string>{"", "a=登录"}));

    dom->hasDocument = false;
    std::shared_ptr<kit::IHTMLDocument> none;
    EXPECT_EQ(window->GetDocument(none), kit::E_FAIL);
    EXPECT_EQ(window->GetBrowserDocument(none), kit::E_FAIL);
    // Both calls failed, and neither may leave a document in the caller's pointer.
    EXPECT_FALSE(none);
    dom->hasDocument = true;
    EXPECT_EQ(window->GetBrowserDocument(none), kit::S_OK);
    EXPECT_TRUE(none);
}

}  // namespace
