#include "browser/dom_helpers.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A page as a tree of elements with attributes; collections list elements in
// document order, as the browser's do.
class FakeElement;
using Elements = std::vector<std::shared_ptr<FakeElement>>;

class FakeCollection : public kit::IHTMLElementCollection {
public:
    explicit FakeCollection(Elements items) : m_items(std::move(items)) {}
    long GetLength() override { return static_cast<long>(m_items.size()); }
    std::shared_ptr<kit::IHTMLElement> Item(const kit::Variant& nameOrIndex) override;

private:
    Elements m_items;
};

class FakeElement : public kit::IHTMLElement, public std::enable_shared_from_this<FakeElement> {
public:
    explicit FakeElement(std::map<std::u16string, kit::Variant> attributes) : m_attributes(std::move(attributes)) {}
    kit::Variant GetAttribute(const std::u16string& name) override {
        const auto it = m_attributes.find(name);
        return it == m_attributes.end() ? kit::Variant{} : it->second;
    }
    std::shared_ptr<kit::IHTMLElementCollection> GetAll() override {
        Elements all;
        Collect(all);
        return std::make_shared<FakeCollection>(std::move(all));
    }
    kit::HRESULT Click() override {
        ++clicks;
        return kit::S_OK;
    }
    kit::HRESULT PutValue(const std::u16string& value) override {
        m_attributes[u"value"] = kit::Variant::String(value);
        return kit::S_OK;
    }
    std::shared_ptr<FakeElement> Add(std::map<std::u16string, kit::Variant> attributes) {
        auto child = std::make_shared<FakeElement>(std::move(attributes));
        children.push_back(child);
        return child;
    }
    void Collect(Elements& out) {
        for (auto& child : children) {
            out.push_back(child);
            child->Collect(out);
        }
    }

    Elements children;
    int clicks = 0;

private:
    std::map<std::u16string, kit::Variant> m_attributes;
};

std::shared_ptr<kit::IHTMLElement> FakeCollection::Item(const kit::Variant& nameOrIndex) {
    if (nameOrIndex.vt == kit::VarType::I4) {
        if (nameOrIndex.lVal < 0 || nameOrIndex.lVal >= GetLength()) return nullptr;
        return m_items[static_cast<std::size_t>(nameOrIndex.lVal)];
    }
    for (auto& item : m_items) {
        for (const char16_t* key : {u"id", u"name"}) {
            const kit::Variant v = item->GetAttribute(key);
            if (v.vt == kit::VarType::BStr && v.bstrVal == nameOrIndex.bstrVal) return item;
        }
    }
    return nullptr;
}

class FakeDocument : public kit::IHTMLDocument {
public:
    std::shared_ptr<kit::IHTMLElementCollection> GetAll() override { return root->GetAll(); }
    kit::HRESULT PutCookie(const std::u16string&) override { return kit::S_OK; }
    std::u16string GetUrl() override { return u"http://game.example/"; }
    std::shared_ptr<FakeElement> root = std::make_shared<FakeElement>(std::map<std::u16string, kit::Variant>{});
};

// A window whose document may be refused (a frame of another site) but is
// still reached through its browser.
class FakeWindow : public kit::IHTMLWindow {
public:
    kit::HRESULT GetDocument(std::shared_ptr<kit::IHTMLDocument>& document) override {
        if (refuse) return static_cast<kit::HRESULT>(0x80070005u);  // access denied
        document = this->document;
        return kit::S_OK;
    }
    kit::HRESULT GetBrowserDocument(std::shared_ptr<kit::IHTMLDocument>& document) override {
        document = this->document;
        return kit::S_OK;
    }
    bool refuse = false;
    std::shared_ptr<FakeDocument> document = std::make_shared<FakeDocument>();
};

kit::Variant S(const char16_t* text) { return kit::Variant::String(text); }

class DomHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        menu = window->document->root->Add({{u"id", S(u"menu")}});
        first = menu->Add({{u"className", S(u"nav logout-link")}});
        menu->Add({{u"className", kit::Variant::Int(7)}});  // not a string: skipped
        nested = menu->Add({});
        second = nested->Add({{u"className", S(u"logout")}});
        window->document->root->Add({{u"id", S(u"empty")}});
        window->document->root->Add({{u"className", S(u"logout outside")}});
    }
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::shared_ptr<FakeElement> menu, first, nested, second;
};

TEST_F(DomHelpersTest, TheFirstDescendantInDocumentOrderWins) {
    struct Case {
        const char16_t* container;
        const char16_t* text;
        kit::HRESULT hr;
        const char* found;  // "first", "second", "nested" or ""
    } cases[] = {
        {u"menu", u"logout", kit::S_OK, "first"},
        {u"menu", u"logout-", kit::S_OK, "first"},
        {u"menu", u"nav", kit::S_OK, "first"},
        {u"menu", u"LOGOUT", kit::E_FAIL, ""},     // case counts
        {u"menu", u"", kit::S_OK, "first"},        // any value of the attribute
        {u"menu", u"outside", kit::E_FAIL, ""},    // not inside the container
        {u"empty", u"logout", kit::E_FAIL, ""},    // no descendants
        {u"nowhere", u"logout", kit::E_FAIL, ""},  // no container
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.found) + " " + std::to_string(c.hr));
        std::shared_ptr<kit::IHTMLElement> element;
        EXPECT_EQ(FindDescendantByAttribute(window, S(c.container), u"className", c.text, element), c.hr);
        const std::shared_ptr<kit::IHTMLElement> expected = std::string(c.found) == "first" ? first : nullptr;
        EXPECT_EQ(element, expected);
    }
    first.reset();
    menu->children.erase(menu->children.begin());
    std::shared_ptr<kit::IHTMLElement> element;
    EXPECT_EQ(FindDescendantByAttribute(window, S(u"menu"), u"className", u"logout", element), kit::S_OK);
    EXPECT_EQ(element, second);
    EXPECT_EQ(element->Click(), kit::S_OK);
    EXPECT_EQ(second->clicks, 1);
}

TEST_F(DomHelpersTest, AFrameOfAnotherSiteIsReachedThroughItsBrowser) {
    window->refuse = true;
    std::shared_ptr<kit::IHTMLDocument> document;
    EXPECT_EQ(GetWindowDocument(window, document), kit::S_OK);
    EXPECT_EQ(document, window->document);
    std::shared_ptr<kit::IHTMLElement> element;
    EXPECT_EQ(FindDescendantByAttribute(window, S(u"menu"), u"className", u"logout", element), kit::S_OK);
    EXPECT_EQ(element, first);
}

TEST_F(DomHelpersTest, LookUpsByIdReportTheDocumentAndSetOnlyWhatTheyFind) {
    std::shared_ptr<kit::IHTMLElement> element;
    EXPECT_EQ(FindElementById(window, kit::Variant{}, element), kit::S_OK);  // the document was there
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(FindElementById(window, S(u"menu"), element), kit::S_OK);
    EXPECT_EQ(element, menu);
    EXPECT_EQ(FindElementById(nullptr, S(u"menu"), element), kit::E_FAIL);

    EXPECT_EQ(GetCollectionItem(nullptr, S(u"menu"), element), kit::E_FAIL);
    kit::Variant null;
    null.vt = kit::VarType::Null;
    EXPECT_EQ(GetCollectionItem(window->document->GetAll(), null, element), kit::E_FAIL);
}

TEST(DomConversions, NarrowTextIsCodePage936) {
    const std::string gbk("\xD6\xD0\xCE\xC4 abc", 8);  // "中文 abc"
    EXPECT_EQ(NarrowToBstr(gbk), u"中文 abc");
    const kit::Variant v = NarrowToVariant(gbk);
    EXPECT_EQ(v.vt, kit::VarType::BStr);
    EXPECT_EQ(v.bstrVal, u"中文 abc");
    EXPECT_EQ(WideToNarrow(u"中文 abc", kCodePage936), gbk);
    EXPECT_EQ(WideToNarrow(u"中文", kCodePageUtf8), "中文");
    EXPECT_EQ(WideToNarrow(u"한", kCodePage936), "?");  // not in the code page
    EXPECT_EQ(NarrowToBstr(""), u"");
}

}  // namespace
