// The login window against the real stand-in: the account sign-in's status
// table, the checks before it, the login user, and the keys.

#include "browser/loginwnd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <optional>

#include "appservices/market_session.h"
#include "config/settings.h"
#include "kit/system.h"
#include "kit/webbrowser.h"
#include "support/fake_services.h"
#include "support/http_test_server.h"
#include "support/kit_fixture.h"
#include "support/standin_process.h"
#include "text/encoding.h"
#include "ui/places.h"

namespace {

using kit::automation::Boxes;

class LoginWndTest : public ldxtest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        std::string why;
        ASSERT_TRUE(standin.Start(work.Path(), {}, &why)) << why;
        settings = CSettings::Load(work.Path() + "/ldxconfig.ini");
        ASSERT_TRUE(settings.KeysValid());
        // The account sign-in goes to the stand-in as the real session sends it.
        session.accountSignIn = [this](const std::string& name, const std::string& password,
                                       const CCancelToken* cancel) {
            return CMarketSession(settings).SignInWithAccount(name, password, cancel);
        };
        login = std::make_unique<CLoginWnd>(settings, session, navigator, u"UserLogin.xml", u"XmlWnd");
        login->SetAutomationName("login");
        ASSERT_NE(login->Create(nullptr, u"登录", kit::WS_VISIBLE, 0), nullptr);
    }
    void TearDown() override {
        login.reset();
        KitTest::TearDown();
    }
    void Type(const char* control, const std::string& text) {
        std::string why;
        ASSERT_TRUE(kit::automation::Type("login", control, text, &why)) << why;
    }
    void Click(const char* control) {
        std::string why;
        ASSERT_TRUE(kit::automation::Click("login", control, &why)) << why;
    }
    std::vector<std::string> Opened() {
        std::vector<std::string> urls;
        for (const auto& line : kit::automation::Transcript())
            if (line.find("\"event\":\"open\"") != std::string::npos) urls.push_back(line);
        return urls;
    }
    kit::CEditUI* Edit(const char* name) {
        return static_cast<kit::CEditUI*>(kit::automation::FindControl("login", name)->GetInterface("Edit"));
    }

    ldxtest::CScopedWorkDir work;
    ldxtest::CStandinProcess standin;
    ldxtest::CallLog calls;
    CSettings settings = CSettings::Defaults();
    ldxtest::CFakeSession session{calls};
    ldxtest::CFakeNavigator navigator{calls};
    std::unique_ptr<CLoginWnd> login;
};

// What the seller sees of the window at one moment of a sign-in.
struct LoginLook {
    std::string button;
    bool buttonEnabled;
    bool nameReadOnly;
    bool passwordReadOnly;
    bool busyPointer;
    bool operator==(const LoginLook&) const = default;
};

LoginLook Look(const kit::CWindowWnd& window) {
    auto edit = [](const char* name) {
        return static_cast<kit::CEditUI*>(kit::automation::FindControl("login", name)->GetInterface("Edit"));
    };
    kit::CControlUI* button = kit::automation::FindControl("login", "btn_login");
    return {ToUtf8(button->GetText()), button->IsEnabled(), edit("txt_name")->IsReadOnly(),
            edit("txt_pwd")->IsReadOnly(), window.HasBusyPointer()};
}

const LoginLook kAtRest{"", true, false, false, false};
const LoginLook kSigningIn{"登录中...", false, true, true, true};

const std::vector<std::string> kSignedIn = {"SetUserName:", "MakeToken", "LoadServerAreas", "Show publish"};

TEST_F(LoginWndTest, EveryStatusOfTheSignInReply) {
    struct Case {
        const char* account;
        const char* password;
        int answer;             // to the box, when one comes
        const char* caption;    // "" for no box
        const char* text;
        const char* buttons;
        bool opensIdentityPage;
        bool signsIn;
    } cases[] = {
        {"seller01", "lendrix-demo", kit::IDOK, "", "", "", false, true},
        {"seller02", "lendrix-demo", kit::IDOK, "", "", "", false, true},  // status 2 is success too
        {"seller01", "wrong", kit::IDOK, "提示", "账号或密码错误", "OK", false, false},
        {"frozen01", "lendrix-demo", kit::IDOK, "提示", "该账号已被冻结，请联系客服", "OK", false, false},
        {"verify20", "lendrix-demo", kit::IDOK, "友情提示", nullptr, "OKCancel", true, false},
        {"verify20", "lendrix-demo", kit::IDCANCEL, "友情提示", nullptr, "OKCancel", false, false},
        {"verify21", "lendrix-demo", kit::IDOK, "友情提示", nullptr, "OKCancel", true, true},
        {"verify21", "lendrix-demo", kit::IDCANCEL, "友情提示", nullptr, "OKCancel", false, true},
        {"verify22", "lendrix-demo", kit::IDOK, "友情提示", nullptr, "OKCancel", false, false},
        {"verify23", "lendrix-demo", kit::IDOK, "友情提示", nullptr, "OKCancel", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " answer " + std::to_string(c.answer));
        if (!login->GetHWND()) {  // the last case signed in and closed it
            login = std::make_unique<CLoginWnd>(settings, session, navigator, u"UserLogin.xml", u"XmlWnd");
            login->SetAutomationName("login");
            ASSERT_NE(login->Create(nullptr, u"登录", kit::WS_VISIBLE, 0), nullptr);
        }
        kit::automation::ClearTranscript();
        calls.clear();
        kit::automation::QueueAnswer(c.answer);
        Type("txt_name", c.account);
        Type("txt_pwd", c.password);
        Click("btn_login");
        Drain();

        EXPECT_EQ(session.loginUser, c.account);
        const auto boxes = Boxes();
        if (*c.caption) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, c.caption);
            EXPECT_EQ(boxes[0].buttons, c.buttons);
            EXPECT_FALSE(boxes[0].hasOwner);
            if (c.text) {
                EXPECT_EQ(boxes[0].text, c.text);
            } else {
                EXPECT_FALSE(boxes[0].text.empty());
            }
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        const auto opened = Opened();
        ASSERT_EQ(opened.size(), c.opensIdentityPage ? 1u : 0u);
        if (c.opensIdentityPage) {
            EXPECT_NE(opened[0].find(settings.siteSecure + "/member/user/identityauth.html"), std::string::npos);
        }
        if (c.signsIn) {
            auto expected = kSignedIn;
            expected[0] += c.account;
            EXPECT_EQ(calls, expected);
            EXPECT_TRUE(login->IsSignedIn());
            EXPECT_EQ(login->GetHWND(), nullptr);  // closed, and the program goes on
            EXPECT_FALSE(kit::automation::QuitSeen());
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_FALSE(login->IsSignedIn());
            EXPECT_NE(login->GetHWND(), nullptr);
            EXPECT_EQ(ToUtf8(Edit("txt_name")->GetText()), c.account);  // nothing is cleared
        }
    }
}

TEST_F(LoginWndTest, EmptyFieldsTurnTheirTipRedAndSendNothing) {
    Click("btn_login");
    Drain();
    EXPECT_EQ(Edit("txt_name")->GetTipValue(), u"请输入账号");
    EXPECT_EQ(Edit("txt_name")->GetTipValueColor(), 0xFFFF0000u);
    EXPECT_EQ(Edit("txt_pwd")->GetTipValue(), u"请输入密码");  // the skin's own tip: the check stopped at the name
    EXPECT_EQ(Edit("txt_pwd")->GetTipValueColor(), 0xFFCDCDCDu);

    Type("txt_name", "seller01");
    std::string why;
    ASSERT_TRUE(kit::automation::Key("login", "Enter", &why)) << why;
    Drain();
    EXPECT_EQ(Edit("txt_pwd")->GetTipValueColor(), 0xFFFF0000u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(session.loginUser, "");  // nothing was sent, so no login user either
}

TEST_F(LoginWndTest, EnterSignsInAndEscapeLeavesTheWindowOpen) {
    std::string why;
    ASSERT_TRUE(kit::automation::Key("login", "Escape", &why)) << why;
    Drain();
    EXPECT_NE(login->GetHWND(), nullptr);
    Type("txt_name", "seller01");
    Type("txt_pwd", "lendrix-demo");
    ASSERT_TRUE(kit::automation::Key("login", "Enter", &why)) << why;
    Drain();
    EXPECT_TRUE(login->IsSignedIn());
}

TEST_F(LoginWndTest, AnAreaListFailureIsToldAndTheSellerIsStillSignedIn) {
    session.areasLoad = false;
    Type("txt_name", "seller01");
    Type("txt_pwd", "lendrix-demo");
    Click("btn_login");
    Drain();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "获取区服信息失败");
    EXPECT_EQ(calls.back(), "Show publish");
    EXPECT_TRUE(login->IsSignedIn());
}

// The program ends while the area list is on its way: nothing more is shown,
// and the window neither closes nor counts the seller as signed in.
TEST_F(LoginWndTest, ASignInDuringTheEndShowsNothing) {
    session.duringAreas = [this] { kit::PostMessage(login->GetHWND(), kit::WM_QUIT, 0, 0); };
    Type("txt_name", "seller01");
    Type("txt_pwd", "lendrix-demo");
    Click("btn_login");
    const std::vector<std::string> expected = {"SetUserName:seller01", "MakeToken", "LoadServerAreas"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(login->IsSignedIn());
    EXPECT_NE(login->GetHWND(), nullptr);
    EXPECT_FALSE(Drain());  // the quit message is posted again for the outer loop
}

TEST_F(LoginWndTest, ARegisteredNameOfBlanksIsSentAsTyped) {
    // Blanks are a name like any other; the marketplace answers for it.
    Type("txt_name", "  ");
    Type("txt_pwd", "x");
    Click("btn_login");
    Drain();
    EXPECT_EQ(session.loginUser, "  ");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "账号或密码错误");
}

TEST_F(LoginWndTest, TheRegisterButtonOpensTheSessionsRegistrationPage) {
    session.registerPage = "http://market.example/login/register.html?from=assistant";
    Click("btn_register");
    const auto opened = Opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("\"http://market.example/login/register.html?from=assistant\""), std::string::npos);
}

// The QQ panel, opened by its button (which the layout keeps hidden; shown
// here as code could show it): the account panel goes, the browser panel
// comes, the client area becomes 500 x 450 in the middle of the screen, and
// the marketplace's QQ sign-in page loads in it.
TEST_F(LoginWndTest, TheQqButtonOpensTheQqPanelOnTheMarketplacesSignInPage) {
    ldxtest::CTextSkinWnd hero{R"(<Window size="100,100"><VerticalLayout/></Window>)"};
    ASSERT_NE(hero.Create(nullptr, u"hero", kit::WS_VISIBLE, 0), nullptr);
    navigator.windows[places::kHero] = hero.GetHWND();
    kit::CControlUI* button = kit::automation::FindControl("login", "qq_login");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->IsVisible());
    const kit::RECT before = login->GetWindowRect();
    button->SetVisible(true);
    Click("qq_login");
    EXPECT_FALSE(kit::automation::FindControl("login", "verNormal")->IsVisible());
    EXPECT_TRUE(kit::automation::FindControl("login", "verQQ")->IsVisible());
    const kit::RECT opened = login->GetWindowRect();
    EXPECT_EQ(opened.Width(), 500);
    EXPECT_EQ(opened.Height(), 450);
    EXPECT_NE(opened.left, before.left);
    login->CenterWindow();  // already centred: it stays where it is
    EXPECT_EQ(login->GetWindowRect().left, opened.left);
    EXPECT_EQ(login->GetWindowRect().top, opened.top);

    auto* ie = static_cast<kit::CWebBrowserUI*>(
        kit::automation::FindControl("login", "ie")->GetInterface("WebBrowser"));
    ASSERT_NE(ie, nullptr);
    EXPECT_EQ(ie->GetLocationUrl(), settings.site + "/Login/qqlogin/type/2/");
    std::string why;
    EXPECT_TRUE(kit::automation::RunUntil(
        [&] { return kit::automation::PageHasElement(ie, "login_button", &why).value_or(false); }, 10000))
        << why;
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(Boxes().empty());

    // The end of a QQ sign-in in this panel is the hero-info window's to hear.
    const std::u16string callback = Utf8ToWideString(settings.qqCallback);
    ie->OnDocumentComplete(kit::BrowserFrame{true, callback}, callback);
    Drain();
    EXPECT_EQ(hero.messages, std::vector<kit::UINT>{UM_QQ_CALLBACK});
}

// Replies the stand-in never gives: a transfer that fails, and an answer that
// does not decipher.
TEST_F(LoginWndTest, AFailedTransferIsSilentAndAnUnreadableReplyFails) {
    ldxtest::CHttpTestServer server;
    server.Post("/login/zsLogin", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("not hex at all", "text/plain");
    });
    server.Post("/down", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    ASSERT_TRUE(server.Start());
    std::ofstream(work.Path() + "/ldxconfig.ini") << "[ldx]\nlogin=" << server.Url("/down") << "\n";
    Type("txt_name", "seller01");
    Type("txt_pwd", "lendrix-demo");
    Click("btn_login");
    Drain();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_NE(login->GetHWND(), nullptr);

    settings.site = server.Url("");
    std::ofstream(work.Path() + "/ldxconfig.ini") << "[ldx]\n";  // the default address now
    Click("btn_login");
    Drain();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "登录失败");
    EXPECT_TRUE(calls.empty());
}

// While the request is out the window says so and takes nothing from the
// seller (typing and a second click go nowhere); every outcome gives it back
// as it was.
TEST_F(LoginWndTest, WhileTheSignInIsOutTheWindowSaysSoAndEveryOutcomeGivesItBack) {
    using Kind = SignInReply::Kind;
    struct Case {
        const char* what;
        SignInReply reply;
        const char* box;  // nullptr for none
    } cases[] = {
        {"refused", {Kind::Answered, 0, "no"}, "no"},
        {"unreadable", {Kind::NotEnciphered, -1, ""}, "登录失败"},
        {"failed transfer", {Kind::NotSent, -1, ""}, nullptr},
        {"signed in", {Kind::Answered, 1, ""}, nullptr},  // last: the window closes
    };
    Type("txt_name", "seller01");
    Type("txt_pwd", "lendrix-demo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::automation::ClearTranscript();
        std::optional<LoginLook> during;
        int requests = 0;
        session.accountSignIn = [&](const std::string&, const std::string&, const CCancelToken*) {
            ++requests;
            std::promise<void> seen;
            kit::PostToUi([&] {
                during = Look(*login);
                std::string why;
                EXPECT_TRUE(kit::automation::Type("login", "txt_name", "someone", &why)) << why;
                EXPECT_TRUE(kit::automation::Click("login", "btn_login", &why)) << why;
                seen.set_value();
            });
            seen.get_future().wait();
            return c.reply;
        };
        Click("btn_login");
        Drain();
        EXPECT_EQ(requests, 1);
        EXPECT_EQ(during, std::optional<LoginLook>(kSigningIn));
        if (c.reply.status == 1) {
            EXPECT_TRUE(login->IsSignedIn());
            continue;
        }
        EXPECT_EQ(Look(*login), kAtRest);
        EXPECT_EQ(ToUtf8(Edit("txt_name")->GetText()), "seller01");
        ASSERT_EQ(Boxes().size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(Boxes()[0].text, c.box);
        }
    }
}

}  // namespace
