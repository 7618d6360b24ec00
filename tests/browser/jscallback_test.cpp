/*
 * Drives the callback object handed to the page's script through its two entry points, turning a
 * name into an id and invoking an id with arguments, and checks what the seller would then see.
 * The fixture wires the object to a fake session and a fake navigator that write into one shared
 * call log, so a test can compare the order of steps across both. Message boxes are read from the
 * kit's automation record instead. Sign-in envelopes are enciphered here and deciphered by a real
 * market session built on the fixture's settings, so the reply format is exercised too.
 */
#include "browser/jscallback.h"

#include <gtest/gtest.h>

#include "appservices/market_session.h"
#include "config/settings.h"
#include "cipher/cipher.h"
#include "kit/system.h"
#include "support/fake_services.h"
#include "support/kit_fixture.h"
#include "text/encoding.h"
#include "ui/places.h"

namespace {

// Envelope() enciphers with this key and SetUp() puts the same one into the settings; if the two
// differed, the session could not read the envelopes.
const std::string kKey = "T7k#pQ2m";

// Widened because the script argument is passed as a UTF-16 string.
std::u16string Envelope(const std::string& json) { return Utf8ToWideString(*EncryptText(json, kKey)); }

class JsCallbackTest : public ldxtest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        settings.transportKey = kKey;
        settings.siteSecure = "https://market.example";
        publish.SetAutomationName("publish");
        // The window must exist before its handle is registered with the navigator below. A fatal
        // failure here also keeps the test body from running.
        ASSERT_NE(publish.Create(nullptr, u"publish", kit::WS_VISIBLE, 0), nullptr);
        navigator.windows[places::kPublish] = publish.GetHWND();
        // The session reads the envelope as the real one does.
        session.qqSignIn = [this](const std::string& envelope) {
            // The market session is built at each call, so it sees the settings as they are then,
            // including the key set above.
            return CMarketSession(settings).SignInWithQQ(envelope);
        };
    }
    // Flattens each box to "owner|caption|text", in order; a box without an owner therefore starts
    // with "|".
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : kit::automation::Boxes()) texts.push_back(box.owner + "|" + box.caption + "|" + box.text);
        return texts;
    }

    // Declared ahead of the two fakes, which are constructed from it; likewise the callback comes
    // last because it takes the settings, session and navigator.
    ldxtest::CallLog calls;
    CSettings settings = CSettings::Defaults();
    ldxtest::CFakeSession session{calls};
    ldxtest::CFakeNavigator navigator{calls};
    ldxtest::CTextSkinWnd publish{R"(<Window size="100,100"><VerticalLayout/></Window>)"};
    CJsCallback callback{settings, session, navigator};
};

TEST_F(JsCallbackTest, NamesResolveOnlyOneAtATimeAndExactly) {
    struct Case {
        std::vector<std::u16string> names;
        kit::HRESULT hr;
        kit::DISPID id;
    } cases[] = {
        {{u"QQAccountLogin"}, kit::S_OK, 1},
        {{u"QQLoginFailed"}, kit::S_OK, 2},
        {{u"qqaccountlogin"}, kit::E_NOTIMPL, -1},
        {{u"QQAccountLogin "}, kit::E_NOTIMPL, -1},
        {{u"toString"}, kit::E_NOTIMPL, -1},
        {{u"QQAccountLogin", u"QQLoginFailed"}, kit::E_NOTIMPL, -1},
        {{}, kit::E_NOTIMPL, -1},
    };
    for (const Case& c : cases) {
        std::vector<kit::DISPID> ids;
        EXPECT_EQ(callback.GetIDsOfNames(c.names, ids), c.hr);
        // An id of -1 in the table means that the output list must stay empty, not that -1 is
        // returned in it.
        if (c.id >= 0) {
            ASSERT_EQ(ids.size(), 1u);
            EXPECT_EQ(ids[0], c.id);
        } else {
            EXPECT_TRUE(ids.empty());
        }
    }
}

TEST_F(JsCallbackTest, WrongArgumentsRunNothing) {
    // A valid, successful envelope, so a refusal below can only come from the id or the number of
    // arguments, not from the content.
    const kit::Variant text = kit::Variant::String(Envelope(R"({"status":"1","content":"seller01"})"));
    struct Case {
        const char* what;
        kit::DISPID id;
        std::vector<kit::Variant> args;
    } cases[] = {
        {"login with a number", 1, {kit::Variant::Int(1)}},
        {"login with two strings", 1, {text, text}},
        {"login with nothing", 1, {}},
        {"failed with an argument", 2, {text}},
        {"unknown id", 3, {}},
        {"unknown id with a string", 0, {text}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(callback.Invoke(c.id, c.args, nullptr), kit::E_NOTIMPL);
    }
    // Delivers anything that was posted, so that a delayed effect would show up in the checks that
    // follow.
    Drain();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(kit::automation::Boxes().empty());
    EXPECT_TRUE(publish.messages.empty());
}

TEST_F(JsCallbackTest, ABoundAccountSignsTheSellerInAndShowsThePublishWindow) {
    ASSERT_EQ(callback.Invoke(1, {kit::Variant::String(Envelope(R"({"status":"1","content":"卖家01"})"))}, nullptr),
              kit::S_OK);
    const std::vector<std::string> expected = {"SignInWithQQ", "SetUserName:卖家01", "MakeToken",
                                               "LoadServerAreas", "Hide login", "Show publish"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(session.token, "token-of-卖家01");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"publish|提示|登录成功"});
}

TEST_F(JsCallbackTest, AnAreaListFailureIsToldAndTheSignInGoesOn) {
    session.areasLoad = false;
    ASSERT_EQ(callback.Invoke(1, {kit::Variant::String(Envelope(R"({"status":"1","content":"seller01"})"))}, nullptr),
              kit::S_OK);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"|提示|获取区服信息失败", "publish|提示|登录成功"}));
    EXPECT_EQ(calls.back(), "Show publish");
}

TEST_F(JsCallbackTest, ASignInTheMarketplaceDidNotVouchForChangesNothing) {
    // Replaces the fixture's handler with one that yields no account; the fake still logs the call
    // itself.
    session.qqSignIn = [](const std::string&) { return std::nullopt; };
    ASSERT_EQ(callback.Invoke(1, {kit::Variant::String(u"whatever the page said")}, nullptr), kit::S_OK);
    EXPECT_EQ(calls, std::vector<std::string>{"SignInWithQQ"});
    EXPECT_EQ(session.userName, "");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"publish|提示|登录失败"});
}

// The program ends while the area list is on its way: as the account
// sign-in, the QQ sign-in then shows nothing, neither a box nor a window.
TEST_F(JsCallbackTest, ASignInDuringTheEndShowsNothing) {
    // Both rounds share one fixture, hence the clearing of the log and transcript at the top of
    // each.
    for (bool areasLoad : {true, false}) {
        SCOPED_TRACE(areasLoad ? "the list came" : "the list failed");
        calls.clear();
        kit::automation::ClearTranscript();
        session.areasLoad = areasLoad;
        session.duringAreas = [this] { kit::PostMessage(publish.GetHWND(), kit::WM_QUIT, 0, 0); };
        ASSERT_EQ(
            callback.Invoke(1, {kit::Variant::String(Envelope(R"({"status":"1","content":"seller01"})"))}, nullptr),
            kit::S_OK);
        const std::vector<std::string> expected = {"SignInWithQQ", "SetUserName:seller01", "MakeToken",
                                                   "LoadServerAreas"};
        EXPECT_EQ(calls, expected);
        EXPECT_TRUE(BoxTexts().empty());
        EXPECT_FALSE(Drain());  // the quit message is posted again for the outer loop
    }
}

TEST_F(JsCallbackTest, AnUnboundAccountIsToldWhereToBindItAndTheProgramEnds) {
    ASSERT_EQ(callback.Invoke(2, {}, nullptr), kit::S_OK);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"|提示|系统检测您的QQ账号未绑定Lendrix账号，请去官网绑定!"});
    const auto transcript = kit::automation::Transcript();
    bool opened = false;
    // The quotes are part of the search, so only the bare site root matches, not a longer address
    // that begins with it.
    for (const auto& line : transcript) opened = opened || line.find("\"https://market.example/\"") != std::string::npos;
    EXPECT_TRUE(opened);
    EXPECT_FALSE(Drain());  // the quit message, posted to the main window
}

}  // namespace
