// The marketplace stand-in through its HTTP interface: settings, sign-in,
// areas, and every refusal of a bad request.

#include <vector>

#include "standin_fixture.h"

namespace {

using MarketTest = StandinTest;

TEST_F(MarketTest, CommonSettingGivesTimeAndAcceptedVersions) {
    // Taken before the request, so the server's stamp has to lie between this moment and the check
    // below, with no tolerance needed.
    std::time_t before = std::time(nullptr);
    CJsonPtr reply = BusinessJson("GetCommonSetting");
    ASSERT_TRUE(reply);
    EXPECT_EQ(Str(reply.get(), "status"), "1");
    const cJSON* content = cJSON_GetObjectItemCaseSensitive(reply.get(), "content");
    // The stamp travels as text, and stoll throws if it is not a number.
    long long stamp = std::stoll(Str(content, "timestamp"));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, std::time(nullptr));
    // A search and not a comparison, since the member may list several accepted versions.
    EXPECT_NE(Str(content, "tessversion").find("1.0.0.8"), std::string::npos);
}

class OutdatedMarketTest : public StandinTest {
    void Adjust(CStandinOptions& options) override { options.acceptedVersions = "1.0.0.9"; }
};

TEST_F(OutdatedMarketTest, AcceptedVersionsComeFromTheOption) {
    // The settings can be read without a version, so an outdated program still learns which one is
    // accepted.
    CJsonPtr settings = BusinessJson("GetCommonSetting");
    ASSERT_TRUE(settings);
    EXPECT_EQ(Str(cJSON_GetObjectItemCaseSensitive(settings.get(), "content"), "tessversion"), "1.0.0.9");
    // And a request of the outdated version is refused.
    CJsonPtr areas = BusinessJson(SellerQuery("getWzryServer", "seller01"));
    ASSERT_TRUE(areas);
    EXPECT_EQ(Str(areas.get(), "status"), "0");
    EXPECT_EQ(Str(areas.get(), "content"), "当前版本不可用，请到官网下载最新版本！");
}

// Name and password are std::string and not C strings, because some cases contain a NUL that has
// to reach the server with everything behind it.
struct SigninCase {
    std::string name;
    std::string password;
    int status;
    const char* message;  // "" = any
};

TEST_F(MarketTest, SigninAnswersEachDemoAccountsStatus) {
    const std::string nul(1, '\0');
    // A wrong password and an unknown name get the same message, so the reply does not tell which
    // accounts exist. Only the frozen account, given with its right password, is answered
    // differently. The cases with a NUL use a valid name or password in front of it, so cutting
    // the text there would sign the user in.
    const SigninCase cases[] = {
        {"seller01", kDemoPassword, 1, ""},
        {"seller02", kDemoPassword, 2, ""},
        {"frozen01", kDemoPassword, 0, "该账号已被冻结，请联系客服"},
        {"verify20", kDemoPassword, 20181220, ""},
        {"verify21", kDemoPassword, 20181221, ""},
        {"verify22", kDemoPassword, 20181222, ""},
        {"verify23", kDemoPassword, 20181223, ""},
        {"seller01", "wrong-password", 0, "账号或密码错误"},
        {"nobody", kDemoPassword, 0, "账号或密码错误"},
        {"seller01' OR '1'='1", kDemoPassword, 0, "账号或密码错误"},
        {"seller01", "' OR '1'='1' --", 0, "账号或密码错误"},
        // A NUL or another control byte names no account, whatever precedes it.
        {"seller01" + nul + "junk", kDemoPassword, 0, "账号或密码错误"},
        {"seller01" + nul, kDemoPassword, 0, "账号或密码错误"},
        {"seller01", kDemoPassword + nul + "junk", 0, "账号或密码错误"},
        {"seller01\n", kDemoPassword, 0, "账号或密码错误"},
        {"seller01", std::string(kDemoPassword) + "\t", 0, "账号或密码错误"},
    };
    for (const SigninCase& c : cases) {
        // PrintToString writes control bytes as escapes, so the cases with a NUL or a tab can be
        // told apart in a failure message.
        SCOPED_TRACE(::testing::PrintToString(c.name) + " / " + ::testing::PrintToString(c.password));
        // The two values are enciphered separately, while the field names and the ampersand stay
        // readable.
        std::string body = "username=" + Enc(c.name) + "&password=" + Enc(c.password);
        httplib::Result res = Client().Post("/login/zsLogin", body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        CJsonPtr reply = Open(res->body);
        ASSERT_TRUE(reply);
        const cJSON* status = cJSON_GetObjectItemCaseSensitive(reply.get(), "status");
        // valueint means something only for a JSON number, so the type is asserted first.
        ASSERT_TRUE(cJSON_IsNumber(status)) << "the sign-in status travels as a JSON number";
        EXPECT_EQ(status->valueint, c.status);
        EXPECT_NE(Str(reply.get(), "message"), "<missing>");
        // An empty expected message leaves the wording open; that there is a message at all has
        // just been checked.
        if (*c.message) {
            EXPECT_EQ(Str(reply.get(), "message"), c.message);
        }
    }
}

TEST_F(MarketTest, SigninRefusesMalformedBodies) {
    // None of these can be deciphered at all: a field is missing, or its value is not pairs of
    // hexadecimal digits. Dropping one digit from a good value is enough for that.
    const std::string cases[] = {
        "",
        "username=" + Enc("seller01"),
        "username=" + Enc("seller01") + "&password=not-hex",
        "username=" + Enc("seller01") + "&password=" + Enc(kDemoPassword).substr(1),  // odd length
        "username=seller01&password=lendrix-demo",
    };
    for (const std::string& body : cases) {
        SCOPED_TRACE(body);
        httplib::Result res = Client().Post("/login/zsLogin", body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        // The refusal is plain text, so the body is searched directly and not passed through Open.
        EXPECT_NE(res->body.find("bad request"), std::string::npos);
    }
}

TEST_F(MarketTest, SigninWithAnotherKeyIsUnreadable) {
    // Another key still gives well-formed hexadecimal, so this passes the check on form that the
    // bodies above fail. The answer is an ordinary reply under the usual key, with status 0.
    std::string body = "username=" + Enc("seller01", "OtherKey") + "&password=" + Enc(kDemoPassword, "OtherKey");
    httplib::Result res = Client().Post("/login/zsLogin", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    CJsonPtr reply = Open(res->body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(reply.get(), "status")->valueint, 0);
}

TEST_F(MarketTest, AreasListGroupsWithCatalogueAddressFourth) {
    CJsonPtr reply = BusinessJson(SellerQuery("getWzryServer", "seller01"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(Str(reply.get(), "status"), "1");
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(reply.get(), "list");
    ASSERT_TRUE(cJSON_IsObject(list));
    // Asserted before index 3 is used. cJSON keeps members in the order of the text, so a position
    // within an object can be relied on.
    ASSERT_GE(cJSON_GetArraySize(list), 5);
    // The program reads the catalogue address at the fourth member and groups elsewhere.
    const cJSON* fourth = cJSON_GetArrayItem(list, 3);
    EXPECT_STREQ(fourth->string, "down_url");
    EXPECT_EQ(Str(list, "down_url"), Server().HttpBase() + "/lendrix/heroskinlist0419.txt");

    std::vector<int> android, ios;
    const cJSON* group = nullptr;
    // The macro walks the children of an object as well as those of an array; each child's name is
    // in its string member.
    cJSON_ArrayForEach(group, list) {
        if (std::string(group->string) == "down_url") continue;
        ASSERT_TRUE(cJSON_IsArray(group));
        ASSERT_GT(cJSON_GetArraySize(group), 0) << "an empty group would end the program's reading";
        const cJSON* area = nullptr;
        cJSON_ArrayForEach(area, group) {
            // The number itself tells the system: up to 2000 is Android, above that iOS. With
            // areas counted from 1011 and 2011, this holds for up to 990 Android areas.
            int id = std::stoi(Str(area, "serverid"));
            EXPECT_NE(Str(area, "servername"), "<missing>");
            (id <= 2000 ? android : ios).push_back(id);
        }
    }
    // Each system's areas run on from 1011 / 2011 without gaps, in list order.
    ASSERT_FALSE(android.empty());
    // Without this check an empty list would pass, since the loop below would compare nothing.
    ASSERT_FALSE(ios.empty());
    // A gap or a swapped pair shows at its own index: 1011, 1013 fails at i = 1, where 1012 is
    // expected.
    for (std::size_t i = 0; i < android.size(); ++i) EXPECT_EQ(android[i], 1011 + static_cast<int>(i));
    for (std::size_t i = 0; i < ios.size(); ++i) EXPECT_EQ(ios[i], 2011 + static_cast<int>(i));
}

TEST_F(MarketTest, TokenOfYesterdayStillHoldsButNotOlder) {
    std::string yesterday = LocalDateText(std::time(nullptr) - 86400);
    // Three days back is clearly too old; the test says nothing about a token that is two days
    // old.
    std::string older = LocalDateText(std::time(nullptr) - 3 * 86400);
    CJsonPtr ok = BusinessJson("getWzryServer?uname=seller01&version=1.0.0.8&token=" + TokenFor("seller01", yesterday));
    ASSERT_TRUE(ok);
    EXPECT_EQ(Str(ok.get(), "status"), "1");
    CJsonPtr stale = BusinessJson("getWzryServer?uname=seller01&version=1.0.0.8&token=" + TokenFor("seller01", older));
    ASSERT_TRUE(stale);
    EXPECT_EQ(Str(stale.get(), "status"), "0");
}

// The query is kept in clear and enciphered when it is sent; what only labels the case in a
// failure message.
struct RefusalCase {
    const char* what;
    std::string query;
    const char* reason;
};

TEST_F(MarketTest, SellerRequestsCheckVersionTokenAndAccount) {
    const std::string today = Today();
    // Each case breaks one thing and keeps the rest valid, so the reason names the check that
    // failed. The missing user therefore comes with a token made for an empty name, and the
    // unknown accounts with tokens made for their own names. 1.0.0 is the start of an accepted
    // version, so a plain substring search would let it through. The hand-made token shows what is
    // hashed: user, date and key, joined in that order.
    const RefusalCase cases[] = {
        {"no user", "getWzryServer?version=1.0.0.8&token=" + TokenFor(""), "缺少参数：uname"},
        {"no version", "getWzryServer?uname=seller01&token=" + TokenFor("seller01"), "缺少参数：version"},
        {"no token", "getWzryServer?uname=seller01&version=1.0.0.8", "缺少参数：token"},
        {"old version", SellerQuery("getWzryServer", "seller01", "", "1.0.0.6"), "当前版本不可用，请到官网下载最新版本！"},
        {"version as substring", SellerQuery("getWzryServer", "seller01", "", "1.0.0"), "当前版本不可用，请到官网下载最新版本！"},
        {"token of another user", "getWzryServer?uname=seller01&version=1.0.0.8&token=" + TokenFor("seller02"),
         "登录已失效，请重新登录"},
        {"token with another key",
         "getWzryServer?uname=seller01&version=1.0.0.8&token=" + Md5Hex("seller01" + today + "OtherKey"),
         "登录已失效，请重新登录"},
        {"unknown account", SellerQuery("getWzryServer", "ghost"), "账号不存在"},
        {"SQL-looking name", SellerQuery("getWzryServer", "x' OR '1'='1"), "账号不存在"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        CJsonPtr reply = BusinessJson(c.query);
        ASSERT_TRUE(reply);
        EXPECT_EQ(Str(reply.get(), "status"), "0");
        EXPECT_EQ(Str(reply.get(), "content"), c.reason);
    }
}

TEST_F(MarketTest, UnreadableQueriesAreRefusedInPlainText) {
    // Cutting two digits from the enciphered text removes one whole byte. What remains is still
    // valid hexadecimal, so this case and the wrong key fail only once the text has been
    // deciphered.
    const std::string cases[] = {
        "/business/Qorvel",
        "/business/Qorvel?",
        "/business/Qorvel?XYZ1",                                        // not hex
        "/business/Qorvel?" + Enc("GetCommonSetting").substr(2),         // shifted stream
        "/business/Qorvel?" + Enc("GetCommonSetting", "OtherKey"),       // wrong key
        "/business/Qorvel?" + std::string("0a0b"),                       // lower-case hex
    };
    for (const std::string& target : cases) {
        SCOPED_TRACE(target);
        httplib::Result res = Client().Get(target.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        EXPECT_NE(res->body.find("bad request"), std::string::npos);
    }
    // This query deciphers well but names an unknown action. It carries no version or token, yet
    // the answer is 404 and not a missing parameter, so the action is looked up first.
    httplib::Result unknown = Business("DropTables?uname=seller01");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

// Deciphered text is checked whole: a NUL does not end it early, so nothing
// can ride along behind a valid part, and control bytes are refused (for the
// sign-in form's name and password see SigninAnswersEachDemoAccountsStatus).
TEST_F(MarketTest, NulAndControlBytesInDecipheredTextAreRefused) {
    const std::string nul(1, '\0');
    const std::string valid = SellerQuery("getWzryServer", "seller01");
    // The unaltered query has to work first. Otherwise the refusals below could have some other
    // cause than the added bytes.
    ASSERT_EQ(Str(BusinessJson(valid).get(), "status"), "1");
    // In the third query the token is right for seller01, so a reader that stops at the NUL would
    // find a valid name and token and accept the request.
    const std::string queries[] = {
        valid + nul + "&anything",
        valid + nul,
        "getWzryServer?uname=seller01" + nul + "junk&version=1.0.0.8&token=" + TokenFor("seller01"),
        valid + "\x01",
        "GetCommonSetting" + nul + "?x=1",
        valid + "\xff\xfe",  // not UTF-8
    };
    for (const std::string& query : queries) {
        SCOPED_TRACE(::testing::PrintToString(query));
        httplib::Result res = Business(query);
        ASSERT_TRUE(res);
        // The status is the same as for a query that cannot be deciphered, so no JSON reply is
        // made for these.
        EXPECT_EQ(res->status, 400);
        EXPECT_NE(res->body.find("bad request"), std::string::npos);
    }
}

}  // namespace
