// The marketplace's pages: registration, identity verification, home and the
// QQ sign-in panel of the login window.

#include "standin_fixture.h"

namespace {

using PagesTest = StandinTest;

// Drives the pages over HTTP against a server that the fixture starts anew for each test with an
// in-memory database, so accounts registered in one test are absent from the next. Registration
// and QQ forms are posted as plain fields, while sign-in fields are enciphered one by one with Enc
// and the replies opened with Open. Registration is judged by its effect: a new name must be able
// to sign in through /login/zsLogin, and a refused one must leave the account count alone.
TEST_F(PagesTest, StaticPagesAnswer) {
    for (const char* path : {"/", "/member/user/identityauth.html", "/login/register.html", "/listings",
                             "/Login/qqlogin/type/2/"}) {
        SCOPED_TRACE(path);
        httplib::Result res = Client().Get(path);
        // A Result is false when no HTTP response came back, and it must not be dereferenced then.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(res->body.find("<!DOCTYPE html>"), std::string::npos);
    }
}

TEST_F(PagesTest, RegisteredAccountCanSignIn) {
    httplib::Params form = {{"username", "newseller"}, {"password", "s3cret-pass"}, {"password2", "s3cret-pass"}};
    httplib::Result res = Client().Post("/login/register.html", form);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // Name and password are enciphered separately; the field names and the "&" stay in the clear.
    std::string body = "username=" + Enc("newseller") + "&password=" + Enc("s3cret-pass");
    httplib::Result signin = Client().Post("/login/zsLogin", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(signin);
    CJsonPtr reply = Open(signin->body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(reply.get(), "status")->valueint, 1);
}

TEST_F(PagesTest, RegistrationRefusesBadInputAndChangesNothing) {
    // Taken before the first attempt, so that one comparison after the loop covers all rows.
    std::int64_t before = Server().Store().CountAccounts();
    // Apart from the mismatch row, both passwords agree, so a refusal has to come from the name or
    // from the password itself. The strings with a NUL are built with an explicit length, 8 for
    // "nul\0name", because a plain literal would end at the NUL and test just "nul". "\xc0\xaf" is
    // a two-byte form of "/", which UTF-8 forbids as overlong.
    const httplib::Params cases[] = {
        {{"username", "seller01"}, {"password", "whatever1"}, {"password2", "whatever1"}},  // taken
        {{"username", ""}, {"password", "whatever1"}, {"password2", "whatever1"}},
        {{"username", "has space"}, {"password", "whatever1"}, {"password2", "whatever1"}},
        {{"username", "short"}, {"password", "12345"}, {"password2", "12345"}},
        {{"username", "mismatch"}, {"password", "whatever1"}, {"password2", "whatever2"}},
        {{"username", std::string(33, 'a')}, {"password", "whatever1"}, {"password2", "whatever1"}},
        // Taken ignoring ASCII case.
        {{"username", "SELLER01"}, {"password", "whatever1"}, {"password2", "whatever1"}},
        {{"username", "Seller02"}, {"password", "whatever1"}, {"password2", "whatever1"}},
        // Characters the program's query text is split on could never sign in.
        {{"username", "a&b"}, {"password", "whatever1"}, {"password2", "whatever1"}},
        {{"username", "a=b"}, {"password", "whatever1"}, {"password2", "whatever1"}},
        {{"username", "a?b"}, {"password", "whatever1"}, {"password2", "whatever1"}},
        {{"username", "x'--"}, {"password", "whatever1"}, {"password2", "whatever1"}},
        {{"username", "bad\xff\xfeutf8"}, {"password", "whatever1"}, {"password2", "whatever1"}},
        {{"username", "overlong\xc0\xaf"}, {"password", "whatever1"}, {"password2", "whatever1"}},
        {{"username", std::string("nul\0name", 8)}, {"password", "whatever1"}, {"password2", "whatever1"}},
        {{"username", "nulpass"}, {"password", std::string("what\0ever1", 10)},
         {"password2", std::string("what\0ever1", 10)}},
        {{"username", "ctlpass"}, {"password", "whatever1\x1b"}, {"password2", "whatever1\x1b"}},
        {{"username", "badutf8pass"}, {"password", "whatever\xff"}, {"password2", "whatever\xff"}},
    };
    for (const httplib::Params& form : cases) {
        SCOPED_TRACE(form.find("username")->second);
        httplib::Result res = Client().Post("/login/register.html", form);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        // The status alone is not enough: the page must also show its error element.
        EXPECT_NE(res->body.find("class=\"err\""), std::string::npos);
    }
    EXPECT_EQ(Server().Store().CountAccounts(), before);
    // The taken name still signs in with its own password.
    std::string body = "username=" + Enc("seller01") + "&password=" + Enc(kDemoPassword);
    // The rows above tried this name with another password, so signing in with the old one shows
    // that the stored password was not replaced.
    httplib::Result signin = Client().Post("/login/zsLogin", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(signin);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(Open(signin->body).get(), "status")->valueint, 1);
}

// The page hands the program an envelope: enciphered {"status":"1","content":user}.
TEST_F(PagesTest, QqPanelReportsTheBoundAccountThroughWindowExternal) {
    // This QQ number is bound to seller01, the name expected inside the envelope below.
    httplib::Params form = {{"u", "20230001"}, {"p", "demo-pass-1"}};
    httplib::Result res = Client().Post("/Login/qqlogin/type/2/", form);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const std::string call = "window.external.QQAccountLogin(\"";
    std::size_t at = res->body.find(call);
    ASSERT_NE(at, std::string::npos) << res->body;
    std::size_t start = at + call.size();
    // The searched text ends with the opening quote, so start is the first character of the
    // envelope, and the next quote closes it.
    std::string envelope = res->body.substr(start, res->body.find('"', start) - start);
    CJsonPtr reply = Open(envelope);
    ASSERT_TRUE(reply);
    // Status is a string in this envelope, whereas the sign-in reply carries it as a number read
    // through valueint.
    EXPECT_EQ(Str(reply.get(), "status"), "1");
    EXPECT_EQ(Str(reply.get(), "content"), "seller01");
    // The page may make only one of the two calls; the test for an unbound number checks the
    // reverse.
    EXPECT_EQ(res->body.find("QQLoginFailed"), std::string::npos);
}

TEST_F(PagesTest, QqPanelReportsAnUnboundQq) {
    // The number and password are accepted here, but no marketplace account belongs to them. That
    // is reported to the program through its own callback, unlike a wrong password, which calls
    // nothing.
    httplib::Params form = {{"u", "20230003"}, {"p", "demo-pass-3"}};
    httplib::Result res = Client().Post("/Login/qqlogin/type/2/", form);
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("window.external.QQLoginFailed()"), std::string::npos);
    EXPECT_EQ(res->body.find("QQAccountLogin"), std::string::npos);
}

TEST_F(PagesTest, QqPanelWithWrongPasswordCallsNothing) {
    httplib::Params form = {{"u", "20230001"}, {"p", "nope"}};
    httplib::Result res = Client().Post("/Login/qqlogin/type/2/", form);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    // Searching for the bare object name rules out both callbacks at once.
    EXPECT_EQ(res->body.find("window.external"), std::string::npos);
}

// Names of letters, digits, "_-.@" and Chinese characters are taken, and a
// name registered in one case blocks every other casing of it.
TEST_F(PagesTest, RegistrationTakesPlainNamesOnceIgnoringCase) {
    for (const char* name : {"张三.seller_1", "New-Seller@x"}) {
        SCOPED_TRACE(name);
        httplib::Params form = {{"username", name}, {"password", "s3cret-pass"}, {"password2", "s3cret-pass"}};
        httplib::Result res = Client().Post("/login/register.html", form);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        // Signing in with the same spelling shows that the name, Chinese characters included,
        // survives both the form and the cipher unchanged.
        std::string body = "username=" + Enc(name) + "&password=" + Enc("s3cret-pass");
        httplib::Result signin = Client().Post("/login/zsLogin", body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(signin);
        EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(Open(signin->body).get(), "status")->valueint, 1);
    }
    // Differs from "New-Seller@x", registered in the loop, only in the case of its letters.
    httplib::Params again = {{"username", "new-seller@X"}, {"password", "s3cret-pass"}, {"password2", "s3cret-pass"}};
    httplib::Result res = Client().Post("/login/register.html", again);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    // The message says that the account is already registered. Checking it tells this refusal from
    // the other causes of a 400.
    EXPECT_NE(res->body.find("该账号已被注册"), std::string::npos);
    // The store itself refuses a second casing too, whoever asks it.
    EXPECT_FALSE(Server().Store().AddAccount(CAccountRecord{"NEW-SELLER@X"}, "s3cret-pass"));
}

}  // namespace
