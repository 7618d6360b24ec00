// window.external calls as every browser engine hands them to the kit: the
// posted text read into a name and typed arguments, the name resolved on the
// handler's object asked for at call time, the call invoked with its
// arguments as they came, and what is reported when any step fails.

#include "kit/external_bridge.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the calling page wherever a test does not care which page calls. It must differ
// from the address that TheHandlerDecidesForThePageThatCalls refuses, since that test uses both.
const std::u16string kPage = u"http://page.example/";

// Resolves two names the way the login window's script object does (one name
// at a time, case included) and accepts only their own argument lists.
class CStrictExternal : public kit::IDispatch {
public:
    kit::HRESULT GetIDsOfNames(const std::vector<std::u16string>& names,
                               std::vector<kit::DISPID>& ids) override {
        // Recorded before any check, so refused lookups count too. A batch of two names would fail
        // on the next line, which is how a bridge that resolved several names together would show
        // up.
        asked.push_back(names);
        if (names.size() != 1) return kit::E_NOTIMPL;
        if (names[0] == u"QQAccountLogin")
            ids = {1};
        else if (names[0] == u"QQLoginFailed")
            ids = {2};
        else if (names[0] == u"Nameless")
            ids = {};  // claims success but gives no id
        else
            return kit::E_NOTIMPL;
        return kit::S_OK;
    }
    kit::HRESULT Invoke(kit::DISPID id, const std::vector<kit::Variant>& args, kit::Variant*) override {
        // The call is logged before it is judged, so a test can tell arguments the object refused
        // from a name that never reached it; both end in E_NOTIMPL.
        invoked.push_back({id, args});
        if (id == 1 && args.size() == 1 && args[0].vt == kit::VarType::BStr) return kit::S_OK;
        if (id == 2 && args.empty()) return kit::S_OK;
        return kit::E_NOTIMPL;
    }
    std::vector<std::vector<std::u16string>> asked;
    std::vector<std::pair<kit::DISPID, std::vector<kit::Variant>>> invoked;
};

// Hands out whatever external points at when asked, and counts two things apart: pages gets each
// address passed to GetExternalFor, while asked grows only when GetExternal runs, which a refused
// page never reaches.
class CHandler : public kit::CWebBrowserEventHandler {
public:
    kit::HRESULT GetExternal(kit::IDispatch** out) override {
        ++asked;
        // With no object set the base class answers instead, so the tests see the kit's own
        // default result, expected to come out of Deliver as E_NOTIMPL.
        if (!external) return kit::CWebBrowserEventHandler::GetExternal(out);
        *out = external;
        return kit::S_OK;
    }
    // Pages are asked about by their address; a refused one gets nothing.
    kit::HRESULT GetExternalFor(const std::u16string& pageUrl, kit::IDispatch** out) override {
        pages.push_back(pageUrl);
        if (pageUrl == refused) {
            *out = nullptr;
            return kit::E_NOTIMPL;
        }
        return GetExternal(out);
    }
    kit::IDispatch* external = nullptr;
    int asked = 0;
    std::vector<std::u16string> pages;
    std::u16string refused;
};

// Wires the chain the bridge walks: bridge to browser, browser to handler, handler to external,
// each held by plain pointer. The bridge is built from the browser's address, so browser has to be
// declared ahead of it.
class ExternalBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        handler.external = &external;
        browser.SetWebBrowserEventHandler(&handler);
    }
    kit::CWebBrowserUI browser;
    CHandler handler;
    CStrictExternal external;
    kit::CExternalBridge bridge{&browser};
};

TEST(ExternalCallText, ArgumentsKeepTheirTypesAndOrder) {
    auto call = kit::CExternalBridge::Parse(
        R"({"name":"Report","args":["登录","\u767b\u5f55 😀",42,-7,1.5,3000000000,2147483647,-2147483648,)"
        R"(2147483648,-0,1e2,true,false,null]})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, u"Report");
    // Only the column that fits vt is compared, and Bool borrows whole, with 1 for true. A
    // number's value picks its type, not its spelling: -0 and 1e2 come out as I4 0 and 100, while
    // 2147483648, one past the largest 32-bit value, becomes R8.
    struct {
        kit::VarType vt;
        std::u16string text;
        std::int32_t whole;
        double real;
    } expected[] = {
        {kit::VarType::BStr, u"登录", 0, 0},
        {kit::VarType::BStr, u"登录 😀", 0, 0},
        {kit::VarType::I4, u"", 42, 0},
        {kit::VarType::I4, u"", -7, 0},
        {kit::VarType::R8, u"", 0, 1.5},
        {kit::VarType::R8, u"", 0, 3000000000.0},  // whole, but no 32-bit value
        {kit::VarType::I4, u"", 2147483647, 0},
        {kit::VarType::I4, u"", -2147483647 - 1, 0},
        {kit::VarType::R8, u"", 0, 2147483648.0},
        {kit::VarType::I4, u"", 0, 0},
        {kit::VarType::I4, u"", 100, 0},
        {kit::VarType::Bool, u"", 1, 0},
        {kit::VarType::Bool, u"", 0, 0},
        {kit::VarType::Null, u"", 0, 0},
    };
    // Stops the test on a wrong count, since the loop below indexes call->args by the length of
    // the table.
    ASSERT_EQ(call->args.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const kit::Variant& arg = call->args[i];
        SCOPED_TRACE(i);
        // The switch reads the field chosen by arg.vt, so a wrong type ends the test here instead
        // of comparing a field that was not set.
        ASSERT_EQ(arg.vt, expected[i].vt);
        switch (arg.vt) {
            case kit::VarType::BStr:
                EXPECT_EQ(arg.bstrVal, expected[i].text);
                break;
            case kit::VarType::I4:
                EXPECT_EQ(arg.lVal, expected[i].whole);
                break;
            case kit::VarType::R8:
                EXPECT_DOUBLE_EQ(arg.dblVal, expected[i].real);
                break;
            case kit::VarType::Bool:
                EXPECT_EQ(arg.boolVal, expected[i].whole == 1);
                break;
            // Null carries no value, so its type, checked above, is all there is to compare.
            default:
                break;
        }
    }
    auto none = kit::CExternalBridge::Parse(R"({"name":"QQLoginFailed","args":[]})");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->args.empty());
}

// Each text breaks one rule: valid JSON, an object at the top, a string name, an args array
// present, and plain values inside it. The last lacks its closing brace. Deliver must answer
// E_INVALIDARG before it turns to the handler, so asked stays 0.
TEST_F(ExternalBridgeTest, TextThatIsNoCallIsRefusedWithoutAskingForTheObject) {
    const char* refused[] = {
        "",
        "not json",
        R"(["QQLoginFailed"])",
        R"({"args":[]})",
        R"({"name":7,"args":[]})",
        R"({"name":"QQLoginFailed"})",
        R"({"name":"QQLoginFailed","args":"x"})",
        R"({"name":"QQAccountLogin","args":[{"s":"x"}]})",
        R"({"name":"QQAccountLogin","args":[["x"]]})",
        R"({"name":"QQLoginFailed","args":[])",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(kit::CExternalBridge::Parse(text)) << text;
        EXPECT_EQ(bridge.Deliver(text, kPage), kit::E_INVALIDARG) << text;
    }
    EXPECT_EQ(handler.asked, 0);
    EXPECT_TRUE(external.invoked.empty());
}

TEST_F(ExternalBridgeTest, NamesAreResolvedOneAtATimeAndCallsInvokedWithTheirArguments) {
    // Zero can mean "not invoked" because CStrictExternal gives out only the ids 1 and 2. Nameless
    // expects E_FAIL, not E_NOTIMPL: the lookup itself succeeds but leaves no id to call.
    struct {
        const char* text;
        kit::HRESULT result;
        kit::DISPID invokedId;  // 0: not invoked
        std::size_t argCount;
    } cases[] = {
        {R"({"name":"QQAccountLogin","args":["reply"]})", kit::S_OK, 1, 1},
        {R"({"name":"QQLoginFailed","args":[]})", kit::S_OK, 2, 0},
        // Wrong counts and types reach the object, which refuses them.
        {R"({"name":"QQAccountLogin","args":["reply","more"]})", kit::E_NOTIMPL, 1, 2},
        {R"({"name":"QQAccountLogin","args":[]})", kit::E_NOTIMPL, 1, 0},
        {R"({"name":"QQAccountLogin","args":[5]})", kit::E_NOTIMPL, 1, 1},
        {R"({"name":"QQLoginFailed","args":[null]})", kit::E_NOTIMPL, 2, 1},
        // Unknown names, the case included, are never invoked.
        {R"({"name":"qqaccountlogin","args":["reply"]})", kit::E_NOTIMPL, 0, 0},
        {R"({"name":"Unknown","args":[]})", kit::E_NOTIMPL, 0, 0},
        {R"({"name":"Nameless","args":[]})", kit::E_FAIL, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        external.asked.clear();
        external.invoked.clear();
        EXPECT_EQ(bridge.Deliver(c.text, kPage), c.result);
        // One delivery makes exactly one lookup, also when the name is unknown; a retry with
        // another spelling would show here as a second entry.
        ASSERT_EQ(external.asked.size(), 1u);
        EXPECT_EQ(external.asked[0].size(), 1u);
        if (c.invokedId == 0) {
            EXPECT_TRUE(external.invoked.empty());
            continue;
        }
        ASSERT_EQ(external.invoked.size(), 1u);
        EXPECT_EQ(external.invoked[0].first, c.invokedId);
        EXPECT_EQ(external.invoked[0].second.size(), c.argCount);
    }
    // Call takes a name and arguments already read, skipping the text, and must reach the same
    // object with the same result.
    EXPECT_EQ(bridge.Call(kit::ExternalCall{u"QQLoginFailed", {}}, kPage), kit::S_OK);
}

// One bridge is used throughout while the handler's object is absent, then set, then the handler
// itself removed. Each answer follows the current state, so a bridge that kept the object from an
// earlier call would fail.
TEST_F(ExternalBridgeTest, TheObjectIsAskedForAtCallTime) {
    const std::string call = R"({"name":"QQLoginFailed","args":[]})";
    handler.external = nullptr;
    EXPECT_FALSE(bridge.Offered(kPage));
    EXPECT_EQ(bridge.Deliver(call, kPage), kit::E_NOTIMPL);

    handler.external = &external;
    EXPECT_EQ(bridge.Offered(kPage), &external);
    EXPECT_EQ(bridge.Deliver(call, kPage), kit::S_OK);
    EXPECT_EQ(external.invoked.size(), 1u);

    browser.SetWebBrowserEventHandler(nullptr);
    EXPECT_FALSE(bridge.Offered(kPage));
    EXPECT_EQ(bridge.Deliver(call, kPage), kit::E_NOTIMPL);
    // Still 1 from the earlier call: the object is alive, but without a handler nothing leads to
    // it.
    EXPECT_EQ(external.invoked.size(), 1u);
}

TEST_F(ExternalBridgeTest, TheHandlerDecidesForThePageThatCalls) {
    const std::string call = R"({"name":"QQLoginFailed","args":[]})";
    handler.refused = u"http://elsewhere.example/";
    EXPECT_EQ(bridge.Offered(u"http://elsewhere.example/"), nullptr);
    EXPECT_EQ(bridge.Deliver(call, u"http://elsewhere.example/"), kit::E_NOTIMPL);
    EXPECT_TRUE(external.invoked.empty());
    EXPECT_EQ(bridge.Deliver(call, kPage), kit::S_OK);
    EXPECT_EQ(external.invoked.size(), 1u);
    // Offered and Deliver each ask once, with the address passed through unchanged: two entries
    // for the refused page, then one for kPage.
    const std::vector<std::u16string> pages = {u"http://elsewhere.example/", u"http://elsewhere.example/", kPage};
    EXPECT_EQ(handler.pages, pages);
}

}  // namespace
