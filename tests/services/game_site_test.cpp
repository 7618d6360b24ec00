// The QQ web sign-in, the role-attribute and hero-skin services and the data
// files, driven the way the program's browser and role query drive them.

#include <fstream>
#include <sstream>

#include "html.h"
#include "standin_fixture.h"

namespace {

// Signs in as the program's browser does and carries the cookies into later requests: SignIn posts
// the form, CookieHeader turns the answer into a Cookie header, and Get sends it to the game
// services and the personal page. The path helpers change only what the tests vary; their other
// parameters are fixed.
class GameSiteTest : public StandinTest {
protected:
    // Built from the running server's own base address. Sign-in accepts this exact text as its
    // target and nothing around it.
    std::string Callback() { return Server().HttpBase() + "/zk/ptLoginCallBack.html"; }

    // Returns the answer to the form itself, so that tests can look at the redirect and its
    // cookies.
    httplib::Result SignIn(const std::string& qq, const std::string& password, const std::string& target) {
        httplib::Params form = {{"u", qq}, {"p", password}, {"s_url", target}, {"appid", "4564594275"}};
        return Client().Post("/cgi-bin/xlogin", form);
    }

    // "uin=...; skey=..." from the Set-Cookie headers of a sign-in.
    static std::string CookieHeader(const httplib::Response& res) {
        std::string cookies;
        // Each cookie has its own Set-Cookie header, so they are fetched by index.
        for (std::size_t i = 0; i < res.get_header_value_count("Set-Cookie"); ++i) {
            std::string one = res.get_header_value("Set-Cookie", i);
            if (!cookies.empty()) cookies += "; ";
            // Keeps the part before the first ";": "uin=o20230001; Path=/" would give
            // "uin=o20230001". With no ";" find returns npos and the whole text is kept.
            cookies += one.substr(0, one.find(';'));
        }
        return cookies;
    }

    std::string SignedInCookies(const std::string& qq, const std::string& password) {
        httplib::Result res = SignIn(qq, password, Callback());
        // ASSERT_TRUE cannot be used in a function that returns a value. Without an answer the
        // result is an empty string, as it is for a sign-in that set no cookies.
        EXPECT_TRUE(res);
        return res ? CookieHeader(*res) : std::string();
    }

    httplib::Result Get(const std::string& path, const std::string& cookies) {
        httplib::Headers headers = {{"Referer", Server().HttpBase() + "/web201605/personal.shtml"}};
        // Empty cookies mean no Cookie header at all, not an empty one.
        if (!cookies.empty()) headers.emplace("Cookie", cookies);
        return Client().Get(path.c_str(), headers);
    }

    // Area and partition go together in the tests: area 2 with partition 2011, area 1 with 1011.
    static std::string RoleAttrPath(int area, int partition) {
        return "/main?game=yxzj&area=" + std::to_string(area) + "&partition=" + std::to_string(partition) +
               "&callback=533716612858955126&sCloudApiName=ams.gameattr.role&iAmsActivityId=http%3A%2F%2Fx";
    }
    // Unlike the role attributes, this service is told the role id. A test can therefore ask for a
    // role that does not match the area or the account.
    static std::string HeroSkinPath(int area, int partition, const std::string& roleId) {
        return "/yxzj/web201605/GetHeroSkin.php?appid=4281272544&area=" + std::to_string(area) + "&partition=" +
               std::to_string(partition) + "&roleid=" + roleId + "&r=3.01242680088045920";
    }

    // The JSON between the first and the second "=", as the program reads it.
    static CJsonPtr HeroSkinJson(const std::string& body) {
        std::size_t first = body.find('=');
        // The reader stops at a second "=", so one anywhere in the JSON would cut it short.
        std::size_t second = body.find('=', first + 1);
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(second, std::string::npos) << "no \"=\" may follow the first one";
        // With no "=" at all, first + 1 wraps round to 0 and the whole body is parsed, so substr
        // cannot go out of range. Bad JSON gives a null pointer, which callers check before use.
        return CJsonPtr(cJSON_Parse(body.substr(first + 1).c_str()));
    }

    static std::string FileBytes(const std::string& name) {
        // Binary mode, so that line ends are not changed on the way in. A file that cannot be
        // opened gives an empty string.
        std::ifstream in(std::string(LDX_STANDIN_DATA_DIR) + "/" + name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
};

TEST_F(GameSiteTest, SignInPageIsAFormThatKeepsTheCallback) {
    std::string path = "/cgi-bin/xlogin?appid=4564594275&default_uin=0&daid=527&style=33&hide_border=1&s_url=" +
                       Callback() + "&target=sel";
    httplib::Result res = Client().Get(path.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("<form method=\"post\" action=\"/cgi-bin/xlogin\">"), std::string::npos);
    // The address comes back in a hidden place of the form as an HTML attribute, so the expected
    // text is escaped in the same way.
    EXPECT_NE(res->body.find("name=\"s_url\" value=\"" + HtmlEscape(Callback()) + "\""), std::string::npos);
    EXPECT_NE(res->body.find("name=\"u\""), std::string::npos);
    EXPECT_NE(res->body.find("name=\"p\""), std::string::npos);
}

TEST_F(GameSiteTest, SignInSetsHostCookiesAndRedirectsToTheCallbackExactly) {
    httplib::Result res = SignIn("20230001", "demo-pass-1", Callback());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    // Compared whole, so that nothing added to the address goes unnoticed.
    EXPECT_EQ(res->get_header_value("Location"), Callback());
    std::string cookies = CookieHeader(*res);
    // The uin cookie is the letter "o" followed by the QQ number.
    EXPECT_NE(cookies.find("uin=o20230001"), std::string::npos);
    EXPECT_NE(cookies.find("skey="), std::string::npos);
    // A cookie without a Domain attribute goes back only to the host that set it; with one,
    // subdomains would get it too.
    for (std::size_t i = 0; i < res->get_header_value_count("Set-Cookie"); ++i)
        EXPECT_EQ(res->get_header_value("Set-Cookie", i).find("Domain"), std::string::npos) << "host-only cookies";

    // Follows the redirect by hand to show that its target is a page that exists.
    httplib::Result callback = Client().Get("/zk/ptLoginCallBack.html");
    ASSERT_TRUE(callback);
    EXPECT_EQ(callback->status, 200);
}

TEST_F(GameSiteTest, SignInRefusesWrongPasswordsAndForeignRedirects) {
    struct {
        const char* what;
        const char* qq;
        const char* password;
        std::string target;
        // 403 is for a wrong name or password, 400 for a target that is not allowed. The 400 cases
        // use a valid sign-in, so only the target can be the cause. In the userinfo case the text
        // before the "@" is a user name and the real host comes after it.
        int status;
    } cases[] = {
        {"wrong password", "20230001", "demo-pass-2", Callback(), 403},
        {"unknown QQ", "99999999", "demo-pass-1", Callback(), 403},
        {"SQL-looking QQ", "1' OR '1'='1", "x", Callback(), 403},
        {"foreign host", "20230001", "demo-pass-1", "http://evil.example/zk/ptLoginCallBack.html", 400},
        {"userinfo trick", "20230001", "demo-pass-1", "http://127.0.0.1@evil.example/", 400},
        {"script address", "20230001", "demo-pass-1", "javascript:alert(1)", 400},
        {"another page here", "20230001", "demo-pass-1", Server().HttpBase() + "/web201605/personal.shtml", 400},
        {"another loopback port", "20230001", "demo-pass-1", "http://127.0.0.1:1/zk/ptLoginCallBack.html", 400},
        {"callback with more", "20230001", "demo-pass-1", Callback() + "?next=http://evil.example/", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Result res = SignIn(c.qq, c.password, c.target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // A refusal must neither sign the browser in nor send it anywhere.
        EXPECT_FALSE(res->has_header("Set-Cookie"));
        EXPECT_FALSE(res->has_header("Location"));
    }
}

// The allowed target is the configured callback, not one built from what the
// client says the host is: a forged Host header moves nothing.
TEST_F(GameSiteTest, SignInRedirectIgnoresTheHostHeader) {
    const std::string port = std::to_string(Server().HttpPort());
    struct {
        const char* what;
        // Goes into the Host header only; the connection is still made to the test server.
        std::string host;
        std::string target;
        // The first two targets agree with the Host header sent and are refused all the same. The
        // third shows that a forged header does not spoil the configured target either.
        int status;
    } cases[] = {
        {"forged host and its callback", "evil.example", "http://evil.example/zk/ptLoginCallBack.html", 400},
        {"same server by another name", "localhost:" + port, "http://localhost:" + port + "/zk/ptLoginCallBack.html",
         400},
        {"forged host, configured callback", "evil.example", Callback(), 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Params form = {{"u", "20230001"}, {"p", "demo-pass-1"}, {"s_url", c.target}};
        httplib::Result res = Client().Post("/cgi-bin/xlogin", {{"Host", c.host}}, form);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // A missing header reads as an empty string, so one comparison covers both results: the
        // exact callback on a 302, no redirect on a 400.
        EXPECT_EQ(res->get_header_value("Location"), c.status == 302 ? Callback() : "");
    }
}

TEST_F(GameSiteTest, RoleAttributesGiveRoleIdAndCreditScore) {
    std::string cookies = SignedInCookies("20230001", "demo-pass-1");
    // No role id is sent; the service finds it from the signed-in QQ, the area and the partition.
    httplib::Result res = Get(RoleAttrPath(2, 2011), cookies);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const std::string& body = res->body;
    std::size_t bar = body.find('|');
    ASSERT_NE(bar, std::string::npos);
    std::size_t next = body.find('|', bar + 1);
    ASSERT_NE(next, std::string::npos);
    // The field between the first two bars starts with the role id. Eleven characters are the ten
    // digits and the space after them, so a longer id would not match.
    EXPECT_EQ(body.substr(bar + 1, next - bar - 1).substr(0, 11), "2874409131 ");
    std::size_t credit = body.find("credit_value=");
    ASSERT_NE(credit, std::string::npos);
    // "credit_value=" is 13 characters long. In "credit_value=87&" the "&" is 15 after the start,
    // which leaves 15 - 13 = 2 characters, "87".
    EXPECT_EQ(body.substr(credit + 13, body.find('&', credit) - credit - 13), "87");
}

// Both game services refuse a request without a valid sign-in or for a role
// the signed-in QQ does not have, each in its own way: the role attributes
// answer 200 with no role id and no credit, the hero skins a failing iRet and
// no data.
TEST_F(GameSiteTest, GameServicesRefuseWithoutSignInOrForAnotherRole) {
    const std::string cookies = SignedInCookies("20230001", "demo-pass-1");
    // Chooses which set of checks a case gets, as the two services refuse differently.
    enum Service { kRoleAttr, kHeroSkin };
    struct {
        const char* what;
        Service service;
        // The last case asks for a role this QQ does have, but under area 1 when it belongs to
        // area 2, partition 2011. Owning the role is not enough; the place has to match as well.
        std::string path;
        // For the uin of another QQ, the skey is cut from the real sign-in: "skey=" and 32
        // characters make 37. It is genuine but was given to 20230001, so the pair must be refused
        // even though the skey exists.
        std::string cookies;
    } cases[] = {
        {"role attributes, no cookies", kRoleAttr, RoleAttrPath(1, 1011), ""},
        {"role attributes, forged skey", kRoleAttr, RoleAttrPath(1, 1011),
         "uin=o20230001; skey=0123456789abcdef0123456789abcdef"},
        {"role attributes, uin of another QQ", kRoleAttr, RoleAttrPath(1, 1011),
         "uin=o20230002; " + cookies.substr(cookies.find("skey="), 37)},
        {"role attributes, no role in that area", kRoleAttr, RoleAttrPath(1, 1015), cookies},
        {"hero skins, no cookies", kHeroSkin, HeroSkinPath(2, 2011, "2874409131"), ""},
        {"hero skins, another account's role", kHeroSkin, HeroSkinPath(1, 1012, "1402775320"), cookies},
        {"hero skins, role id of another area", kHeroSkin, HeroSkinPath(1, 1011, "2874409131"), cookies},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Result res = Get(c.path, c.cookies);
        ASSERT_TRUE(res);
        if (c.service == kRoleAttr) {
            // The refusal is not visible in the HTTP status, only in what the body leaves out.
            EXPECT_EQ(res->status, 200);
            // The role id stands between bars, so a body without a bar has none.
            EXPECT_EQ(res->body.find('|'), std::string::npos) << res->body;
            EXPECT_EQ(res->body.find("credit_value="), std::string::npos);
        } else {
            CJsonPtr json = HeroSkinJson(res->body);
            ASSERT_TRUE(json) << res->body;
            // Zero is the success value, as the test of a valid request below shows; a refusal may
            // use another number.
            EXPECT_NE(cJSON_GetObjectItemCaseSensitive(json.get(), "iRet")->valueint, 0);
            EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(json.get(), "data"), nullptr);
        }
    }
}

TEST_F(GameSiteTest, CreditIsLeftOutForARoleWithoutOne) {
    std::string cookies = SignedInCookies("20230004", "demo-pass-4");
    httplib::Result res = Get(RoleAttrPath(2, 2012), cookies);
    ASSERT_TRUE(res);
    // The role id is still answered, so the missing credit is not mistaken for a refusal.
    EXPECT_NE(res->body.find("|2990013456 "), std::string::npos);
    EXPECT_EQ(res->body.find("credit_value="), std::string::npos);
}

TEST_F(GameSiteTest, HeroSkinsAnswerTheRolesHeroesAndFlags) {
    std::string cookies = SignedInCookies("20230001", "demo-pass-1");
    httplib::Result res = Get(HeroSkinPath(2, 2011, "2874409131"), cookies);
    ASSERT_TRUE(res);
    CJsonPtr json = HeroSkinJson(res->body);
    ASSERT_TRUE(json) << res->body;
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(json.get(), "iRet")->valueint, 0);
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(json.get(), "data");
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(data, "hero_skin_list");
    const cJSON* ids = cJSON_GetObjectItemCaseSensitive(list, "HeroListStr");
    // Fatal, because the first item is dereferenced next.
    ASSERT_EQ(cJSON_GetArraySize(ids), 3);
    EXPECT_STREQ(cJSON_GetArrayItem(ids, 0)->valuestring, "106");
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(list, "HeroListCount")->valueint, 3);
    // 1011 -> 2 owned (last character is the default skin), 0100001 -> 1, 11 -> 1.
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(list, "HeroSkinCount")->valueint, 4);
    // Flags are stored by hero id, one character for each skin.
    EXPECT_EQ(Str(cJSON_GetObjectItemCaseSensitive(list, "HeroSkinStr"), "111"), "0100001");
    const cJSON* idip = cJSON_GetObjectItemCaseSensitive(data, "idip_info");
    // The name is percent-encoded UTF-8 with three bytes to a character, so the three characters
    // become nine escapes.
    EXPECT_EQ(Str(idip, "charac_name"), "%E6%9E%9C%E6%9E%9C%E4%B8%B6");  // 果果丶
    EXPECT_EQ(Str(idip, "pvplevel"), "27");
    EXPECT_EQ(Str(idip, "grade_level"), "17");
}

TEST_F(GameSiteTest, HeroSkinsOddities) {
    std::string cookies = SignedInCookies("20230004", "demo-pass-4");
    httplib::Result res = Get(HeroSkinPath(2, 2012, "2990013456"), cookies);
    ASSERT_TRUE(res);
    CJsonPtr json = HeroSkinJson(res->body);
    ASSERT_TRUE(json);
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(json.get(), "data");
    const cJSON* flags = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(data, "hero_skin_list"),
                                                          "HeroSkinStr");
    // The hero has no entry at all, which is different from an entry with no skin set; a reader
    // has to cope with both.
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(flags, "190"), nullptr) << "hero 190 has no flags member";
    std::string name = Str(cJSON_GetObjectItemCaseSensitive(data, "idip_info"), "charac_name");
    // This role's name has a space in it. It must arrive as %20 and never as a bare space.
    EXPECT_NE(name.find("%20"), std::string::npos);
    EXPECT_EQ(name.find(' '), std::string::npos);
}

TEST_F(GameSiteTest, DataFilesAreServedByteForByte) {
    struct {
        const char* path;
        const char* file;
    } cases[] = {{"/lendrix/heroskinlist0419.txt", "heroskinlist0419.txt"},
                 {"/biz/hero/champion.js", "champion.js"},
                 {"/biz/hero/skins.js", "skins.js"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        httplib::Result res = Client().Get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        std::string expected = FileBytes(c.file);
        // An empty expected text would mean the data file was not found, and an empty answer would
        // then pass as equal.
        ASSERT_FALSE(expected.empty());
        // Compares length and bytes, so a changed line end or character encoding fails too.
        EXPECT_EQ(res->body, expected);
    }
}

TEST_F(GameSiteTest, PersonalPageShowsTheSignedInRoles) {
    httplib::Result anonymous = Get("/web201605/personal.shtml", "");
    ASSERT_TRUE(anonymous);
    // Without cookies the page leads to the sign-in.
    EXPECT_NE(anonymous->body.find("/cgi-bin/xlogin"), std::string::npos);
    httplib::Result mine = Get("/web201605/personal.shtml", SignedInCookies("20230001", "demo-pass-1"));
    ASSERT_TRUE(mine);
    // Both names belong to the same QQ, so the page has to list more than its first role.
    EXPECT_NE(mine->body.find("小明"), std::string::npos);
    EXPECT_NE(mine->body.find("果果丶"), std::string::npos);
}

}  // namespace
