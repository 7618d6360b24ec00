// The program's role query and catalogue against the stand-in's QQ sign-in
// and game site, for the demo QQ accounts the hero-flow scenarios use.

#include <string>

#include "game/wzry.h"
#include "net/downloader.h"
#include "standin_fixture.h"
#include "text/encoding.h"

namespace {

// Hero and role names come back from CWzry in GBK while the literals here are UTF-8, so an
// expected name is converted before it is compared.
std::string Gbk(const std::string& utf8) {
    std::string out;
    Utf8ToGbk(utf8.data(), utf8.size(), out);
    return out;
}

// One CWzry serves a whole test, so values it keeps from one account are still there for the next.
// Call SignIn first, since it fills m_cookies, then Query, then Summary, which describes the area
// of the latest query.
class HeroQueryTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        ASSERT_TRUE(CDownloader::GlobalInit());
        m_base = Server().HttpBase();
        m_callback = m_base + "/zk/ptLoginCallBack.html";
        m_wzry.SetDownloader(&m_downloader);
        // The lambda reads m_cookies when it is called, so a later SignIn or a direct assignment
        // takes effect without setting the source again. It answers only for the exact address
        // that Query passes.
        m_wzry.SetCookieSource([this](const std::string& url) -> std::optional<std::string> {
            if (url != CWzry::QqSignInAddress(m_base, m_callback) || m_cookies.empty()) return std::nullopt;
            return m_cookies;
        });
        // The catalogue has to be loaded before a query, because heroes are matched against it.
        ASSERT_TRUE(m_wzry.LoadSkinCatalogue("", m_base));
        ASSERT_EQ(m_wzry.Catalogue().size(), 108u);
    }

    // Signs in as the browser would and keeps the cookies it was given.
    void SignIn(const std::string& qq, const std::string& password) {
        httplib::Params form = {{"u", qq}, {"p", password}, {"s_url", m_callback}, {"appid", "4564594275"}};
        httplib::Result res = Client().Post("/cgi-bin/xlogin", form);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 302);
        ASSERT_EQ(res->get_header_value("Location"), m_callback);
        // Cookies of an account signed in earlier must not mix with the new ones.
        m_cookies.clear();
        for (std::size_t i = 0; i < res->get_header_value_count("Set-Cookie"); ++i) {
            const std::string cookie = res->get_header_value("Set-Cookie", i);
            // Only the name=value part in front of the first semicolon is kept: "a=1; Path=/" and
            // "b=2; Path=/" become "a=1; b=2", the form of a Cookie request header.
            m_cookies += (m_cookies.empty() ? "" : "; ") + cookie.substr(0, cookie.find(';'));
        }
    }

    RoleQueryResult Query(int systemType, int areaId) {
        // The reset leaves the role ID and the credit score alone, and later checks in this file
        // count on that.
        m_wzry.ResetRoleData();
        m_area = {systemType, areaId};
        return m_wzry.QueryRoleData(CWzry::QqSignInAddress(m_base, m_callback), {m_base, m_base, m_base}, m_area);
    }

    std::u16string Summary() {
        std::u16string text;
        // A function that returns a value cannot use ASSERT, so a failed build is recorded and the
        // text is returned anyway.
        EXPECT_EQ(m_wzry.BuildRoleSummary(text, m_area), RoleSummaryResult::Built);
        return text;
    }

    std::string m_base;
    std::string m_callback;
    std::string m_cookies;
    // Declared before m_wzry, which is given its address, so it is destroyed after it.
    CDownloader m_downloader{true};
    CWzry m_wzry;
    GameArea m_area;
};

TEST_F(HeroQueryTest, RoleWithHeroesAndSkins) {
    SignIn("20230001", "demo-pass-1");
    EXPECT_EQ(Query(1, 1011), RoleQueryResult::Finished);
    EXPECT_EQ(m_wzry.HeroNames().size(), 10u);
    EXPECT_EQ(m_wzry.HeroNames().front(), Gbk("廉颇"));
    EXPECT_EQ(m_wzry.RoleId(), "1360218845");
    const std::u16string summary = Summary();
    // rfind with position 0 can match only at the start, so the result 0 means the summary begins
    // with this text.
    EXPECT_EQ(
        summary.rfind(u"角色名：小明\r\n信誉积分：100\r\n等级：30\r\n段位：荣耀王者\r\n英雄数量：10\r\n", 0),
        0u);

    EXPECT_EQ(Query(2, 2011), RoleQueryResult::Finished);
    EXPECT_NE(Summary().find(u"信誉积分：87\r\n等级：27\r\n段位：荣耀黄金IV\r\n英雄数量：3\r\n"),
              std::u16string::npos);
}

TEST_F(HeroQueryTest, ManyHeroesAndOddData) {
    SignIn("20230002", "demo-pass-2");
    EXPECT_EQ(Query(1, 1012), RoleQueryResult::Finished);
    EXPECT_EQ(m_wzry.HeroNames().size(), 32u);
    std::string heroes;
    m_wzry.HeroNamesText(heroes);
    EXPECT_EQ(heroes.substr(heroes.size() - 3), "...");

    SignIn("20230004", "demo-pass-4");
    EXPECT_EQ(Query(2, 2012), RoleQueryResult::Finished);
    EXPECT_EQ(m_wzry.HeroRecords().size(), 4u);
    EXPECT_EQ(m_wzry.HeroNames().size(), 3u);  // hero 999 is not in the catalogue
    EXPECT_EQ(m_wzry.HeroSkinCounts().size(), 3u);
    EXPECT_EQ(m_wzry.CreditScore(), 120);  // no credit value: the previous account's stays
    EXPECT_EQ(m_wzry.HeroRecords().front().roleName, "Sky " + Gbk("星河"));
}

TEST_F(HeroQueryTest, QueriesThatFindNoHero) {
    SignIn("20230003", "demo-pass-3");
    // Finished means that the query ran to its end, not that it found a hero; HasHeroSkins tells
    // the two apart.
    EXPECT_EQ(Query(1, 1011), RoleQueryResult::Finished);  // a role without heroes
    EXPECT_EQ(m_wzry.RoleId(), "1511930077");
    EXPECT_TRUE(m_wzry.HeroRecords().empty());
    EXPECT_FALSE(m_wzry.HasHeroSkins());

    EXPECT_EQ(Query(1, 1012), RoleQueryResult::Finished);  // no role in that area: no role ID
    EXPECT_EQ(m_wzry.RoleId(), "1511930077");
    EXPECT_FALSE(m_wzry.HasHeroSkins());

    SignIn("20230005", "demo-pass-5");
    EXPECT_EQ(Query(1, 1011), RoleQueryResult::Finished);  // the hero-skin service fails
    EXPECT_EQ(m_wzry.RoleId(), "1600000001");
    EXPECT_FALSE(m_wzry.HasHeroSkins());
    EXPECT_EQ(Query(1, 1012), RoleQueryResult::RoleAttrFailed);  // the role-attribute service fails
    EXPECT_EQ(m_wzry.RoleId(), "1600000001");

    m_cookies = "uin=o20230001; skey=forged";
    EXPECT_EQ(Query(1, 1011), RoleQueryResult::Finished);  // cookies the service does not know
    EXPECT_FALSE(m_wzry.HasHeroSkins());

    // With no cookies the source returns nullopt, and the query ends as NoCookies.
    m_cookies.clear();
    EXPECT_EQ(Query(1, 1011), RoleQueryResult::NoCookies);
}

}  // namespace
