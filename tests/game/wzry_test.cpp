/*
 * Tests CWzry, which queries a player's role and heroes from two web services and turns the
 * replies into hero lists and a text summary. The fixture runs a local HTTP server whose answers a
 * test sets before it calls Query. A query asks the cookie source for cookies, requests the role
 * attributes, takes the role ID and credit score from them, then requests the hero skins with that
 * ID and stores one record per hero. Names come from a catalogue that has to be loaded before the
 * query, since the hero lists are built while the query runs. Records and lists grow with each
 * query, so tests that loop over cases call ResetRoleData first.
 */
#include "game/wzry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "records/cancel_token.h"
#include "net/downloader.h"
#include "support/hang_guard.h"
#include "support/hanging_server.h"
#include "support/http_test_server.h"
#include "text/encoding.h"

using ldxtest::CHttpTestServer;
using ldxtest::RecordedRequest;

namespace {

// CWzry holds names in GBK while the literals here are UTF-8, so expected values pass through this
// conversion before they are compared.
std::string Gbk(const std::string& utf8) {
    std::string out;
    Utf8ToGbk(utf8.data(), utf8.size(), out);
    return out;
}

// A file that cannot be opened gives an empty string, which LoadCatalogue then reports as a failed
// load, since an empty body is refused.
std::string ReadDataFile(const std::string& name) {
    std::ifstream in(std::string(LDX_SOURCE_DIR "/services/data/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The UTF-8 byte order mark, put in front of a catalogue to check that the reader skips it.
const std::string kBom = "\xEF\xBB\xBF";

// One hero of a test catalogue.
struct Hero {
    int ename;
    std::string cname;
    // The order matters: the first name is position 0, which belongs to the last character of a
    // hero's flags.
    std::string skins;  // joined with "|"
};

// Names are pasted in without JSON escaping, so a quote or backslash in one would break the text.
// A size above 1 means that an element already follows the opening bracket, and so a comma is due.
std::string CatalogueJson(const std::vector<Hero>& heroes) {
    std::string json = "[";
    for (const Hero& hero : heroes) {
        if (json.size() > 1) json += ",";
        json += "{\"ename\":" + std::to_string(hero.ename) + ",\"cname\":\"" + hero.cname +
                "\",\"title\":\"t\",\"skin_name\":\"" + hero.skins + "\"}";
    }
    return json + "]";
}

// One hero of a hero-skin reply; no flags: no "HeroSkinStr" member.
struct OwnedHero {
    // Goes into the reply as a quoted string, while the catalogue writes the same hero number as a
    // bare integer.
    std::string id;
    std::optional<std::string> flags;
};

// The fields are strings because the service sends them so, which lets a test pass a grade such as
// "x9" or an empty one.
struct Role {
    std::string name = "%E5%B0%8F%E6%98%8E";  // 小明, as the service sends it
    std::string level = "30";
    std::string grade = "16";
};

// Builds a script assignment, not bare JSON: the reader needs the one "=" in front of the object,
// and a second one inside a value, such as a role name, would lose the records. HeroListCount
// follows the list, but HeroSkinCount is fixed at 7 whatever the flags say.
std::string HeroSkinReply(const std::vector<OwnedHero>& heroes, const Role& role = {}) {
    std::string ids, flags;
    for (const OwnedHero& hero : heroes) {
        ids += (ids.empty() ? "\"" : ",\"") + hero.id + "\"";
        // A hero without flags still stands in HeroListStr, so it gets a record, only with empty
        // flags.
        if (hero.flags) flags += (flags.empty() ? "\"" : ",\"") + hero.id + "\":\"" + *hero.flags + "\"";
    }
    return "var GetHeroSkin_result = {\"iRet\":0,\"sMsg\":\"success\",\"data\":{\"hero_skin_list\":{"
           "\"HeroListCount\":" +
           std::to_string(heroes.size()) + ",\"HeroSkinCount\":7,\"HeroListStr\":[" + ids +
           "],\"HeroSkinStr\":{" + flags + "}},\"idip_info\":{\"charac_name\":\"" + role.name +
           "\",\"pvplevel\":\"" + role.level + "\",\"grade_level\":\"" + role.grade + "\"}}};";
}

// The role ID is the text between the first two bars up to the blank, here 1360218845. The extra
// text stands before "&checkparam", so a credit value given there ends at an ampersand.
std::string RoleAttrReply(const std::string& extra = "&credit_value=100") {
    return "var query_role_result_533716612858955126 = {\"retCode\":0,\"msg\":\"success\",\"data\":\""
           "_webplat_msg_code=0&_webplat_msg=1|1360218845 "
           "%E5%B0%8F%E6%98%8E|30|1|1011&area=1&partition=1011" +
           extra + "&checkparam=yxzj|yes|20230001|1|1360218845\"};";
}

// A route's answer, changed by the tests while the server runs.
struct Answer {
    // A route that a test has not set answers 404, so a forgotten Set shows up as a failed
    // request.
    int status = 404;
    std::string body;
};

class WzryTest : public ::testing::Test {
protected:
    // Runs once for each suite, so also for WzrySummaryTest, which inherits it.
    static void SetUpTestSuite() { ASSERT_TRUE(CDownloader::GlobalInit()); }

    void SetUp() override {
        // The routes are registered before the server starts. The first two endpoints point to the
        // local server; the third is only the page address that goes into the Referer header and
        // the activity parameter, so it can keep its real form.
        Route(CWzry::kRoleAttrPath, &m_roleAttr);
        Route(CWzry::kHeroSkinPath, &m_heroSkin);
        Route(CWzry::kCataloguePath, &m_catalogue);
        Route("/handed/catalogue.txt", &m_handedCatalogue);
        ASSERT_TRUE(m_server.Start());
        m_endpoints = {m_server.Url(""), m_server.Url(""), "http://pvp.qq.com"};
        m_wzry.SetDownloader(&m_downloader);
        // Stands in for the browser's cookies. It notes the address it is asked for, so that a
        // test can check both the address and how often the query asks.
        m_wzry.SetCookieSource([this](const std::string& url) -> std::optional<std::string> {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cookieUrls.push_back(url);
            return m_cookies;
        });
    }

    void Route(const std::string& path, Answer* answer) {
        // The handler keeps the pointer and reads the answer at request time, so a later Set
        // changes the next reply without a new route. The answer therefore has to outlive the
        // server.
        m_server.Get(path, [this, answer](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m_mutex);
            res.status = answer->status;
            res.set_content(answer->body, "text/plain");
        });
    }

    // The status defaults to 200, so setting a body alone turns a route from its initial 404 into
    // a working one. The lock keeps a handler from reading a half-changed answer.
    void Set(Answer& answer, std::string body, int status = 200) {
        std::lock_guard<std::mutex> lock(m_mutex);
        answer = {status, std::move(body)};
    }

    // The empty first address makes the load fall back to the host given second. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void LoadCatalogue(const std::string& file) {
        Set(m_catalogue, file);
        ASSERT_TRUE(m_wzry.LoadSkinCatalogue("", m_server.Url("")));
    }

    RoleQueryResult Query(const CCancelToken* cancel = nullptr) {
        return m_wzry.QueryRoleData(kSignIn, m_endpoints, m_area, cancel);
    }

    // A query whose services answer the given heroes (the catalogue loaded before).
    void QueryHeroes(const std::vector<OwnedHero>& heroes, const Role& role = {}) {
        // The role-attribute reply has its default credit value of 100. A test that needs another
        // one has to set both answers itself and call Query.
        Set(m_roleAttr, RoleAttrReply());
        Set(m_heroSkin, HeroSkinReply(heroes, role));
        ASSERT_EQ(Query(), RoleQueryResult::Finished);
    }

    std::vector<RecordedRequest> RequestsTo(const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : m_server.Requests())
            if (request.path == path) found.push_back(request);
        return found;
    }

    const std::string kSignIn = "https://xui.ptlogin2.qq.com/cgi-bin/xlogin?appid=4564594275";
    // Guards the answers, which the server's handlers read while the test thread replaces them.
    std::mutex m_mutex;
    Answer m_roleAttr, m_heroSkin, m_catalogue, m_handedCatalogue;
    // No value means that no cookie data was found. An empty string is a separate case, but the
    // query ends with NoCookies for both.
    std::optional<std::string> m_cookies = std::string("uin=o20230001; skey=@Ab12Cd3; p_uin=o20230001");
    std::vector<std::string> m_cookieUrls;
    // Declared after the mutex and the answers, so it is destroyed before them; its handlers hold
    // pointers to both.
    CHttpTestServer m_server;
    CDownloader m_downloader{true};
    GameSiteEndpoints m_endpoints;
    // The area and partition numbers, sent as area=1 and partition=1011 in the request addresses.
    GameArea m_area{1, 1011};
    // Declared last and so destroyed first: it was given a pointer to the downloader and a
    // callback that captures the fixture.
    CWzry m_wzry;
};

// --- requests ---------------------------------------------------------------

TEST_F(WzryTest, BothRequestsGoOutExactly) {
    Set(m_roleAttr, RoleAttrReply());
    Set(m_heroSkin, HeroSkinReply({{"107", "10001011"}}));
    // Differs from the fixture's default pair, so the numbers in the addresses below can only come
    // from the area passed to the query.
    m_area = {2, 2013};
    EXPECT_EQ(Query(), RoleQueryResult::Finished);

    // One entry shows that the cookies are fetched once per query and then used for both requests.
    EXPECT_EQ(m_cookieUrls, std::vector<std::string>{kSignIn});
    const std::vector<RecordedRequest> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    // The last parameter is the page address built from the third endpoint, percent-encoded with
    // its colon and slashes.
    EXPECT_EQ(
        requests[0].target,
        "/main?game=yxzj&area=2&partition=2013&callback=533716612858955126&sCloudApiName=ams.gameattr.role"
        "&iAmsActivityId=http%3A%2F%2Fpvp.qq.com%2Fweb201605%2Fpersonal.shtml");
    EXPECT_EQ(requests[1].method, "GET");
    // The roleid is the number read from the first reply, which is why the two requests cannot be
    // swapped or sent at the same time.
    EXPECT_EQ(requests[1].target,
              "/yxzj/web201605/GetHeroSkin.php?appid=4281272544&area=2&partition=2013&roleid=1360218845"
              "&r=3.01242680088045920");
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.Header("Referer"), "http://pvp.qq.com/web201605/personal.shtml");
        EXPECT_EQ(request.Header("Cookie"), "uin=o20230001; skey=@Ab12Cd3; p_uin=o20230001");
        EXPECT_TRUE(request.body.empty());
    }
    EXPECT_EQ(m_wzry.RoleId(), "1360218845");
    EXPECT_EQ(m_wzry.Cookie(), "uin=o20230001; skey=@Ab12Cd3; p_uin=o20230001");
}

TEST(WzryAddresses, HeadsAreCutAtTheirLimits) {
    const std::string longBase = "http://" + std::string(300, 'h');
    const std::string role = CWzry::RoleAttrAddress(longBase, 1, 1011, "http://pvp.qq.com");
    const std::string rest =
        "&callback=533716612858955126&sCloudApiName=ams.gameattr.role&iAmsActivityId=http%3A%2F%2Fpvp.qq.com"
        "%2Fweb201605%2Fpersonal.shtml";
    // Only the head, up to the partition, is cut at 255 characters. Nothing of the path or the
    // area is left here, yet the remaining parameters are still added in full.
    EXPECT_EQ(role, longBase.substr(0, 255) + rest);

    // A port in the page's address is encoded as well.
    EXPECT_EQ(CWzry::RoleAttrAddress("http://a", 1, 1011, "http://127.0.0.1:8080"),
              "http://a/"
              "main?game=yxzj&area=1&partition=1011&callback=533716612858955126&sCloudApiName=ams.gameattr."
              "role&iAmsActivityId=http%3A%2F%2F127.0.0.1%3A8080%2Fweb201605%2Fpersonal.shtml");

    const std::string skin = CWzry::HeroSkinAddress("http://b", 1, 1011, std::string(600, '7'));
    const std::string head =
        "http://b/yxzj/web201605/GetHeroSkin.php?appid=4281272544&area=1&partition=1011&roleid=";
    // Here the limit is 511. The head takes 86 characters, so 425 of the 600 sevens fit, and the
    // "&r=" parameter that follows the role ID in a normal address is missing.
    EXPECT_EQ(skin, head + std::string(511 - head.size(), '7'));

    // Unlike the activity address above, the s_url value goes in without percent-encoding.
    EXPECT_EQ(CWzry::QqSignInAddress("https://xui.ptlogin2.qq.com",
                                     "https://ptlogin2.qq.com/zk/ptLoginCallBack.html"),
              "https://xui.ptlogin2.qq.com/cgi-bin/xlogin?appid=4564594275&default_uin=0&daid=527&style=33"
              "&hide_border=1&s_url=https://ptlogin2.qq.com/zk/ptLoginCallBack.html&target=sel");
}

// --- reply reading ----------------------------------------------------------

TEST(WzrySplit, NSeparatorsGiveNPlusOnePieces) {
    // Empty pieces are kept: "a==b" has two separators and gives "a", "" and "b", and even an
    // empty text gives one empty piece.
    const struct {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {""}},        {"abc", {"abc"}},         {"a=b", {"a", "b"}},  {"=a", {"", "a"}},
        {"a=", {"a", ""}}, {"a==b", {"a", "", "b"}}, {"==", {"", "", ""}},
    };
    for (const auto& c : cases) {
        // The entry put in beforehand shows that SplitString appends to its output and does not
        // clear it.
        std::vector<std::string> out = {"kept"};
        CWzry::SplitString(c.text, '=', out);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(out, expected) << c.text;
    }
}

TEST(WzryRoleId, TakenBetweenTheFirstTwoBarsUpToTheBlank) {
    const struct {
        std::string text;
        bool ok;
        // The blank has to lie between the first two bars. In "x|12345|30|1 2" it comes later, so
        // the call fails, while in "x| 12345|" it comes first, so the call succeeds with an empty
        // ID.
        std::string roleId;  // after the call; "previous" when it failed
    } cases[] = {
        {"x|12345 name|30|1", true, "12345"},
        {"x|12345 |", true, "12345"},
        {"|777 a b|", true, "777"},
        {"x| 12345|", true, ""},
        {"x|12345|30|1 2", false, "previous"},
        {"x|12345 name", false, "previous"},
        {"no bars at all", false, "previous"},
        {"x||1 2|", false, "previous"},
    };
    for (const auto& c : cases) {
        CWzry wzry;
        // Gives the new object a known ID, so a failed parse can be seen to leave the old value
        // alone.
        ASSERT_TRUE(wzry.ParseRoleId("|previous |"));
        EXPECT_EQ(wzry.ParseRoleId(c.text), c.ok) << c.text;
        EXPECT_EQ(wzry.RoleId(), c.roleId) << c.text;
    }
}

// A credit score read is followed by one pause of 100 ms before the
// hero-skin request; a reply without one goes on at once.
TEST_F(WzryTest, CreditScoreIsReadUpToTheAmpersandOrTheEndAndPausesOnlyThen) {
    // The cases share one CWzry, so their order counts: the 87 of the first row is what the next
    // two rows keep. The value is read as a leading integer, so "-5x" gives -5 and "abc" gives 0,
    // which still counts as a score read. The short replies contain "|1 y|" so that a role ID is
    // found and the second request follows.
    const struct {
        std::string reply;
        int score;
        bool paused;
    } cases[] = {
        {RoleAttrReply("&credit_value=87"), 87, true},
        {RoleAttrReply(""), 87, false},                // no credit value: the previous one stays
        {RoleAttrReply("&credit_value="), 87, false},  // nothing after "=": unchanged
        {"x|1 y|&credit_value=93", 93, true},          // at the end of the text
        {"x|1 y|&credit_value=-5x&z", -5, true},
        {"x|1 y|&credit_value=abc&", 0, true},
    };
    // Each pause, with the number of requests made before it.
    std::vector<std::string> pauses;
    // Replaces the real wait. The request count is taken at the moment of the pause, so "100 ms
    // after 1" proves that it falls between the two requests.
    m_wzry.SetPause([&](std::chrono::milliseconds duration, const CCancelToken*) {
        pauses.push_back(std::to_string(duration.count()) + " ms after " +
                         std::to_string(m_server.RequestCount()));
        return true;
    });
    // The hero-skin request may fail here: the query still ends as Finished, and the score comes
    // from the first reply alone.
    Set(m_heroSkin, "", 500);
    // The score before any reply has carried one.
    EXPECT_EQ(m_wzry.CreditScore(), 50);
    for (const auto& c : cases) {
        pauses.clear();
        m_server.ClearRequests();
        Set(m_roleAttr, c.reply);
        EXPECT_EQ(Query(), RoleQueryResult::Finished) << c.reply;
        EXPECT_EQ(m_wzry.CreditScore(), c.score) << c.reply;
        // Between the role-attribute request and the hero-skin request.
        EXPECT_EQ(pauses, c.paused ? std::vector<std::string>{"100 ms after 1"} : std::vector<std::string>{})
            << c.reply;
        EXPECT_EQ(m_server.RequestCount(), 2u) << c.reply;
    }
}

TEST_F(WzryTest, QueryStopsOrFinishesAsItsRepliesAllow) {
    // Hero 107 has to be in the catalogue, because HasHeroSkins looks for heroes that were found
    // there and not just for records.
    LoadCatalogue(CatalogueJson({{107, "zy", "a|b"}}));
    const std::string good = HeroSkinReply({{"107", "11"}});
    const struct {
        const char* what;
        std::optional<std::string> cookies;
        Answer roleAttr;
        Answer heroSkin;
        RoleQueryResult result;
        // Shows how far the query got: 0 when it stopped at the cookies, 1 when it stopped after
        // the role attributes, 2 when it also asked for the hero skins.
        std::size_t requests;
        std::size_t records;
    } cases[] = {
        {"success", "a=1", {200, RoleAttrReply()}, {200, good}, RoleQueryResult::Finished, 2, 1},
        {"no cookie data",
         std::nullopt,
         {200, RoleAttrReply()},
         {200, good},
         RoleQueryResult::NoCookies,
         0,
         0},
        {"empty cookie text", "", {200, RoleAttrReply()}, {200, good}, RoleQueryResult::NoCookies, 0, 0},
        {"role attributes fail",
         "a=1",
         {500, RoleAttrReply()},
         {200, good},
         RoleQueryResult::RoleAttrFailed,
         1,
         0},
        {"no role ID",
         "a=1",
         {200, "{\"retCode\":-1,\"msg\":\"no role\",\"data\":\"\"}"},
         {200, good},
         RoleQueryResult::Finished,
         1,
         0},
        {"hero skins fail", "a=1", {200, RoleAttrReply()}, {503, good}, RoleQueryResult::Finished, 2, 0},
        {"no = before the JSON",
         "a=1",
         {200, RoleAttrReply()},
         {200, "{\"iRet\":0,\"data\":{}}"},
         RoleQueryResult::Finished,
         2,
         0},
        {"= inside the JSON",
         "a=1",
         {200, RoleAttrReply()},
         {200,
          "v = {\"iRet\":0,\"data\":{\"idip_info\":{\"charac_name\":\"a=b\"},\"hero_skin_list\":"
          "{\"HeroListStr\":[\"107\"]}}}"},
         RoleQueryResult::Finished,
         2,
         0},
        {"iRet not 0",
         "a=1",
         {200, RoleAttrReply()},
         {200, "v = {\"iRet\":-1,\"sMsg\":\"role not found\"}"},
         RoleQueryResult::Finished,
         2,
         0},
        {"iRet missing",
         "a=1",
         {200, RoleAttrReply()},
         {200, "v = {\"data\":{\"hero_skin_list\":{\"HeroListStr\":[\"107\"]}}}"},
         RoleQueryResult::Finished,
         2,
         0},
        {"no data",
         "a=1",
         {200, RoleAttrReply()},
         {200, "v = {\"iRet\":0}"},
         RoleQueryResult::Finished,
         2,
         0},
        {"data without heroes",
         "a=1",
         {200, RoleAttrReply()},
         {200, "v = {\"iRet\":0,\"data\":{\"idip_info\":{\"pvplevel\":\"3\"}}}"},
         RoleQueryResult::Finished,
         2,
         0},
        {"empty hero list",
         "a=1",
         {200, RoleAttrReply()},
         {200, HeroSkinReply({})},
         RoleQueryResult::Finished,
         2,
         0},
    };
    for (const auto& c : cases) {
        // Records pile up over queries, so without this the one from "success" would be counted in
        // later rows. The role ID survives the reset, so the single request of "no role ID" also
        // shows that an ID from an earlier query is not used again.
        m_wzry.ResetRoleData();
        m_server.ClearRequests();
        m_cookies = c.cookies;
        Set(m_roleAttr, c.roleAttr.body, c.roleAttr.status);
        Set(m_heroSkin, c.heroSkin.body, c.heroSkin.status);
        EXPECT_EQ(Query(), c.result) << c.what;
        EXPECT_EQ(m_server.RequestCount(), c.requests) << c.what;
        EXPECT_EQ(m_wzry.HeroRecords().size(), c.records) << c.what;
        EXPECT_EQ(m_wzry.HasHeroSkins(), c.records != 0) << c.what;
    }
}

TEST_F(WzryTest, RecordsShareTheRoleAndKeepEachHerosFlags) {
    // The default reply carries a credit value of 100, which is checked again after the reset
    // below.
    Set(m_roleAttr, RoleAttrReply());
    // Keys in other letter case are the same keys.
    Set(m_heroSkin,
        "var r = {\"IRET\":0,\"Data\":{\"hero_skin_list\":{\"herolistcount\":3,\"HeroSkinCount\":4,"
        "\"HeroListStr\":[\"105\",\"107\",\"190\"],\"HeroSkinStr\":{\"105\":\"11\",\"107\":\"10001011\"}},"
        "\"idip_info\":{\"charac_name\":\"Sky%20%E6%98%9F%E6%B2%B3\",\"pvplevel\":\"25\",\"grade_level\":"
        "\"20\"}}};");
    EXPECT_EQ(Query(), RoleQueryResult::Finished);

    const std::vector<RoleHeroRecord> records = m_wzry.HeroRecords();
    ASSERT_EQ(records.size(), 3u);
    const std::string ids[] = {"105", "107", "190"};
    const std::string flags[] = {"11", "10001011", ""};
    for (std::size_t i = 0; i < 3; ++i) {
        // The name is percent-decoded first, which turns %20 into the blank, and then converted
        // from UTF-8 to GBK.
        EXPECT_EQ(records[i].roleName, "Sky " + Gbk("星河"));
        EXPECT_EQ(records[i].level, "25");
        EXPECT_EQ(records[i].gradeLevel, "20");
        // Both counts are the numbers stated in the reply and are repeated in each record.
        EXPECT_EQ(records[i].heroCount, 3);
        EXPECT_EQ(records[i].skinCount, 4);
        EXPECT_EQ(records[i].heroId, ids[i]);
        // Hero 190 is in the list but has no entry in HeroSkinStr, so its flags are empty and it
        // still has a record.
        EXPECT_EQ(records[i].skinFlags, flags[i]);
    }
    EXPECT_NE(m_wzry.HeroSkinJson().find("\"HeroListStr\""), std::string::npos);

    // A second query without a reset appends; a reset empties the role data
    // but keeps what the query learnt about the account.
    EXPECT_EQ(Query(), RoleQueryResult::Finished);
    EXPECT_EQ(m_wzry.HeroRecords().size(), 6u);
    m_wzry.ResetRoleData();
    EXPECT_TRUE(m_wzry.HeroRecords().empty());
    EXPECT_EQ(m_wzry.CreditScore(), 100);
    EXPECT_EQ(m_wzry.RoleId(), "1360218845");
    EXPECT_FALSE(m_wzry.Cookie().empty());
}

// Each hero's flags are looked up by its number: a reply of many heroes must
// not cost a walk over all the flags per hero (minutes at this size).
TEST_F(WzryTest, ManyHeroesKeepTheirOwnFlags) {
    // No catalogue is loaded in this test, so the check covers the records and not the name lists.
    constexpr int kHeroes = 200000;
    std::vector<OwnedHero> heroes;
    heroes.reserve(kHeroes);
    for (int i = 0; i < kHeroes; ++i) {
        // Every seventh hero has no flags; the others' flags name the hero.
        std::optional<std::string> flags;
        // Hero i=5 has the flags "15" and i=12 has "012", while i=3 and i=10 have none. Flags
        // given to the wrong hero would therefore show up as a mismatch.
        if (i % 7 != 3) flags = std::to_string(i % 2) + std::to_string(i);
        heroes.push_back({std::to_string(100000 + i), flags});
    }
    QueryHeroes(heroes);

    const std::vector<RoleHeroRecord> records = m_wzry.HeroRecords();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kHeroes));
    // Counting the mismatches gives one failure at the end, where an expectation per hero could
    // print 200000 of them.
    int wrong = 0;
    for (int i = 0; i < kHeroes; ++i) {
        const std::string flags = i % 7 != 3 ? std::to_string(i % 2) + std::to_string(i) : "";
        if (records[i].heroId != std::to_string(100000 + i) || records[i].skinFlags != flags) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// --- the catalogue and the hero lists ---------------------------------------

TEST_F(WzryTest, CatalogueReadsTheSameWithAndWithoutByteOrderMark) {
    const std::string json = CatalogueJson({{105, "廉颇", "正义爆轰|地狱岩魂"}, {106, "小乔", "恋之微风"}});
    // A second object is needed, because a catalogue keeps its first entries: loading both files
    // into one would leave the second without effect and the comparison would prove nothing.
    CWzry withMark;
    withMark.SetDownloader(&m_downloader);
    Set(m_catalogue, kBom + json);
    EXPECT_TRUE(withMark.LoadSkinCatalogue("", m_server.Url("")));
    LoadCatalogue(json);

    const auto catalogue = m_wzry.Catalogue();
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue.at(105).cname, Gbk("廉颇"));
    EXPECT_EQ(catalogue.at(105).skin_name, Gbk("正义爆轰|地狱岩魂"));
    const auto marked = withMark.Catalogue();
    ASSERT_EQ(marked.size(), 2u);
    for (const auto& [number, entry] : catalogue) {
        EXPECT_EQ(marked.at(number).ename, entry.ename);
        EXPECT_EQ(marked.at(number).cname, entry.cname);
        EXPECT_EQ(marked.at(number).skin_name, entry.skin_name);
    }
}

TEST_F(WzryTest, CatalogueKeepsTheFirstEntryOfANumber) {
    // Of these four elements two are stored: the first 105 and the bare 106. The one without a
    // number is skipped, and the second 105 is dropped as a duplicate.
    LoadCatalogue(kBom +
                  "[{\"ename\":105,\"cname\":\"first\",\"skin_name\":\"a|b\"},{\"cname\":\"no number\"},"
                  "{\"ename\":105,\"cname\":\"second\",\"skin_name\":\"c\"},{\"ename\":106}]");
    // A second load adds only numbers that are new.
    LoadCatalogue(
        "[{\"ename\":106,\"cname\":\"late\"},{\"ename\":107,\"cname\":\"new\",\"skin_name\":\"x\"}]");
    const auto catalogue = m_wzry.Catalogue();
    ASSERT_EQ(catalogue.size(), 3u);
    EXPECT_EQ(catalogue.at(105).cname, "first");
    EXPECT_EQ(catalogue.at(105).skin_name, "a|b");
    // An entry without a name still takes its number, so "late" from the second load does not fill
    // it in.
    EXPECT_EQ(catalogue.at(106).cname, "");
    EXPECT_EQ(catalogue.at(107).cname, "new");
}

// Only a missing "ename" skips an element; one of another type goes under
// the integer cJSON holds for it, and the first entry of that number stays.
TEST(HeroCatalogue, AnEnameThatIsNoNumberGoesUnderCJsonsIntegerForIt) {
    HeroCatalogue catalogue;
    ASSERT_TRUE(
        ReadSkinCatalogue("[{\"cname\":\"no number\"},"
                          "{\"ename\":\"105\",\"cname\":\"text\",\"skin_name\":\"a|b\"},"
                          "{\"ename\":null,\"cname\":\"null\"},{\"ename\":[7],\"cname\":\"array\"},"
                          "{\"ename\":true,\"cname\":\"true\"},{\"ename\":3.9,\"cname\":\"fraction\"},"
                          "{\"ename\":105,\"cname\":\"number\"}]",
                          catalogue));
    // Seven elements give four entries. The text "105", null and the array all count as 0, where
    // the first of them stays; true counts as 1, 3.9 as 3, and only the real number goes under
    // 105.
    ASSERT_EQ(catalogue.size(), 4u);
    EXPECT_EQ(catalogue.at(0).cname, "text");
    EXPECT_EQ(catalogue.at(0).ename, 0);
    EXPECT_EQ(catalogue.at(0).skin_name, "a|b");
    EXPECT_EQ(catalogue.at(1).cname, "true");
    EXPECT_EQ(catalogue.at(3).cname, "fraction");
    EXPECT_EQ(catalogue.at(105).cname, "number");

    // A hero record numbered 0 (or not a number at all) now finds that entry.
    std::vector<std::string> heroes, skins;
    std::vector<int> counts;
    // The hero ID "x" reads as 0 and so finds the entry named "text". Of the flags "10" the last
    // character belongs to "a" and the first to "b", so "b" is listed.
    EXPECT_TRUE(AppendHeroNames(catalogue, "x", "10", heroes, skins, counts));
    EXPECT_EQ(heroes, std::vector<std::string>{"text"});
    EXPECT_EQ(skins, std::vector<std::string>{"b"});
}

// A name whose code page 936 form has a backslash as its second byte (淺 is
// B0 5C) must not end its string early.
TEST_F(WzryTest, CatalogueNamesWithBackslashBytesSurvive) {
    // The character stands at the start of the hero's name and inside the skin names. Hero 106
    // after it shows that the reader got past both strings.
    LoadCatalogue(CatalogueJson({{105, "淺水", "默认|淺色"}, {106, "b", "c"}}));
    const auto catalogue = m_wzry.Catalogue();
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue.at(105).cname, Gbk("淺水"));
    EXPECT_EQ(catalogue.at(105).skin_name, Gbk("默认|淺色"));
}

TEST_F(WzryTest, CatalogueFailuresAndTheAddressItComesFrom) {
    Set(m_catalogue, "", 404);
    EXPECT_FALSE(m_wzry.LoadSkinCatalogue("", m_server.Url("")));
    // A status of 200 does not help: an empty body counts as a failed load.
    Set(m_catalogue, "");
    EXPECT_FALSE(m_wzry.LoadSkinCatalogue("", m_server.Url("")));
    Set(m_catalogue, "{\"ename\":105}");  // not an array: read, nothing added
    EXPECT_TRUE(m_wzry.LoadSkinCatalogue("", m_server.Url("")));
    // The mark alone is three bytes, so the body is not empty and the load succeeds without adding
    // an entry.
    Set(m_catalogue, kBom);
    EXPECT_TRUE(m_wzry.LoadSkinCatalogue("", m_server.Url("")));
    EXPECT_TRUE(m_wzry.Catalogue().empty());

    // The handed address wins when it is a web address; anything else falls
    // back to the configured host.
    m_server.ClearRequests();
    Set(m_handedCatalogue, CatalogueJson({{201, "handed", "x"}}));
    EXPECT_TRUE(m_wzry.LoadSkinCatalogue(m_server.Url("/handed/catalogue.txt"), m_server.Url("")));
    Set(m_catalogue, CatalogueJson({{202, "configured", "x"}}));
    EXPECT_TRUE(m_wzry.LoadSkinCatalogue("file:///etc/passwd", m_server.Url("")));
    const std::vector<RecordedRequest> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/handed/catalogue.txt");
    EXPECT_EQ(requests[1].target, CWzry::kCataloguePath);
    // Heroes 201 and 202 are both there, so a load from another address adds to the catalogue and
    // does not replace it.
    EXPECT_EQ(m_wzry.Catalogue().size(), 2u);
}

TEST_F(WzryTest, SkinFlagsAreReadFromTheEnd) {
    LoadCatalogue(
        CatalogueJson({{105, "甲", "A|B|C|D"}, {106, "乙", "E|F"}, {107, "丙", ""}, {108, "丁", "G|H"}}));
    QueryHeroes({{"105", "1011"},          // B and D; position 0 never listed
                 {"999", "11"},            // not in the catalogue: nothing at all
                 {"106", "0000111"},       // longer than the names: only F
                 {"107", "11"},            // no skin names
                 {"108", std::nullopt}});  // no flags
    // Hero 999 is left out altogether, while the heroes without listed skins keep their names, so
    // that names and counts stay in step.
    EXPECT_EQ(m_wzry.HeroNames(), (std::vector<std::string>{Gbk("甲"), Gbk("乙"), Gbk("丙"), Gbk("丁")}));
    // Read from the end, "1011" has ones at positions 0, 1 and 3. Position 0 is passed over, which
    // leaves B and D. In "0000111" position 1 gives F, and position 2 lies beyond the two names.
    EXPECT_EQ(m_wzry.SkinNames(), (std::vector<std::string>{"B", "D", "F"}));
    // One list holds the skins of all heroes, and these counts divide it: the first two belong to
    // the first hero, the next one to the second.
    EXPECT_EQ(m_wzry.HeroSkinCounts(), (std::vector<int>{2, 1, 0, 0}));

    // The records keep their flags, so a second build reads them the same way.
    EXPECT_EQ(m_wzry.HeroRecords()[0].skinFlags, "1011");
    // The query has already built the lists once, so this call appends the same entries again.
    EXPECT_TRUE(m_wzry.BuildHeroLists());
    EXPECT_EQ(m_wzry.SkinNames(), (std::vector<std::string>{"B", "D", "F", "B", "D", "F"}));
    EXPECT_EQ(m_wzry.HeroSkinCounts(), (std::vector<int>{2, 1, 0, 0, 2, 1, 0, 0}));
}

TEST_F(WzryTest, WithoutCatalogueNoHeroIsFound) {
    QueryHeroes({{"105", "11"}});
    EXPECT_EQ(m_wzry.HeroRecords().size(), 1u);
    // The record exists, but the answer depends on the lists, which stay empty when no hero can be
    // looked up.
    EXPECT_FALSE(m_wzry.HasHeroSkins());
    EXPECT_TRUE(m_wzry.SkinNames().empty());
    EXPECT_TRUE(m_wzry.HeroSkinCounts().empty());
}

TEST_F(WzryTest, DemoCatalogueNamesTheDemoRolesHeroes) {
    LoadCatalogue(ReadDataFile("heroskinlist0419.txt"));
    EXPECT_EQ(m_wzry.Catalogue().size(), 108u);
    // Counted from the end, the ones stand at positions 0, 1, 3 and 7. Position 0 is not listed,
    // so three skin names remain.
    QueryHeroes({{"107", "10001011"}});
    EXPECT_EQ(m_wzry.HeroNames(), std::vector<std::string>{Gbk("赵云")});
    EXPECT_EQ(m_wzry.SkinNames(), (std::vector<std::string>{Gbk("忍●炎影"), Gbk("皇家上将"), Gbk("龙胆")}));
}

// --- rank tiers and the summary ---------------------------------------------

TEST(WzryRankTiers, TwentySixTiersAndExistingEntriesStay) {
    std::map<int, std::string> tiers = {{16, "kept"}};
    CWzry::FillRankTiers(tiers);
    // With 26 entries, 1 as the lowest key and 26 as the highest, the tiers are the numbers 1 to
    // 26 without a gap.
    EXPECT_EQ(tiers.size(), 26u);
    EXPECT_EQ(tiers.begin()->first, 1);
    EXPECT_EQ(tiers.rbegin()->first, 26);
    EXPECT_EQ(tiers.at(16), "kept");
    EXPECT_EQ(tiers.at(1), Gbk("倔强青铜III"));
    EXPECT_EQ(tiers.at(17), Gbk("荣耀黄金IV"));
    EXPECT_EQ(tiers.at(18), Gbk("尊贵铂金V"));
    EXPECT_EQ(tiers.at(26), Gbk("至尊星耀I"));
}

class WzrySummaryTest : public WzryTest {
protected:
    // Starts from an empty text and expects the build to succeed, so tests of a refused summary
    // call BuildRoleSummary themselves.
    std::u16string Summary() {
        std::u16string text;
        EXPECT_EQ(m_wzry.BuildRoleSummary(text, m_area), RoleSummaryResult::Built);
        return text;
    }

    // n heroes H01... each with the given skins (named S<hero>-<k>), numbered
    // from base on (a catalogue keeps the first entry of a number).
    void QueryManyHeroes(int heroes, int skinsEach, int base = 100) {
        std::vector<Hero> catalogue;
        std::vector<OwnedHero> owned;
        for (int h = 1; h <= heroes; ++h) {
            const std::string name = (h < 10 ? "H0" : "H") + std::to_string(h);
            // Takes position 0, which is not listed, so that the numbered skins begin at position
            // 1.
            std::string skins = "default";
            for (int k = 1; k <= skinsEach; ++k) skins += "|S" + std::to_string(h) + "-" + std::to_string(k);
            catalogue.push_back({base + h, name, skins});
            // The closing 0 belongs to "default" and the ones to the numbered skins: with two
            // skins each the flags are "110", and with none they are just "0".
            owned.push_back({std::to_string(base + h), std::string(skinsEach, '1') + "0"});
        }
        LoadCatalogue(CatalogueJson(catalogue));
        QueryHeroes(owned);
    }
};

TEST_F(WzrySummaryTest, EightLinesOfTheRole) {
    // Hero 105 has the flags "10", which pick x at position 1; hero 106 has "100", which pick y at
    // position 2.
    LoadCatalogue(CatalogueJson({{105, "A", "a|x"}, {106, "B", "b|c|y"}}));
    QueryHeroes({{"105", "10"}, {"106", "100"}});
    // The query alone does not set this; it turns to 1 once a summary has been asked for.
    EXPECT_EQ(m_wzry.RoleDataReady(), 0);
    // The skin count is the number of names listed, 2, and not the 7 stated in the reply. Two
    // blanks end the skin line because the comma after the last name is turned into a blank.
    EXPECT_EQ(Summary(),
              u"角色名：小明\r\n信誉积分：100\r\n等级：30\r\n段位：荣耀王者\r\n英雄数量：2\r\nA B \r\n"
              u"皮肤数量：2\r\n皮肤：x, y  \r\n");
    EXPECT_EQ(m_wzry.RoleDataReady(), 1);

    // The summary is appended to what the text holds.
    std::u16string text = u"before|";
    EXPECT_EQ(m_wzry.BuildRoleSummary(text, m_area), RoleSummaryResult::Built);
    EXPECT_EQ(text.rfind(u"before|角色名：", 0), 0u);
}

TEST_F(WzrySummaryTest, TierLineShowsTheNameOrTheGradeText) {
    LoadCatalogue(CatalogueJson({{105, "A", "a"}}));
    // Only whole numbers from 1 to 26 have a tier name. For other grades the line shows the text
    // just as the service sent it, even when it is empty.
    const struct {
        std::string grade;
        std::u16string line;
    } cases[] = {
        {"17", u"段位：荣耀黄金IV\r\n"},
        {"1", u"段位：倔强青铜III\r\n"},
        {"27", u"段位：27\r\n"},
        {"0", u"段位：0\r\n"},
        {"-3", u"段位：-3\r\n"},
        {"x9", u"段位：x9\r\n"},
        {"", u"段位：\r\n"},
    };
    for (const auto& c : cases) {
        // Starts each case without the record of the case before, which carries another grade.
        m_wzry.ResetRoleData();
        QueryHeroes({{"105", "1"}}, {.grade = c.grade});
        // The line break in front and the one at the end of the expected line make this match a
        // whole line, so "27" cannot pass as part of a longer text.
        EXPECT_NE(Summary().find(u"\r\n" + c.line), std::u16string::npos) << c.grade;
    }
}

TEST_F(WzrySummaryTest, ThirtyOneHeroesShowThirtyNamesThenDots) {
    // With no skins per hero, the text also covers an empty skin line, which has no dots and no
    // blanks.
    QueryManyHeroes(31, 0);
    std::u16string expected = u"英雄数量：31\r\n";
    for (int h = 1; h <= 30; ++h)
        expected += (h < 10 ? u"H0" : u"H") + Utf8ToWideString(std::to_string(h)) + u" ";
    expected += u"...\r\n皮肤数量：0\r\n皮肤：\r\n";
    const std::u16string summary = Summary();
    EXPECT_NE(summary.find(expected), std::u16string::npos);
    // The heroes and skins have to close the summary. The count still says 31 although 30 names
    // are shown.
    EXPECT_EQ(summary.substr(summary.size() - expected.size()), expected);
}

TEST_F(WzrySummaryTest, ThirtySkinsShowNoDotsThirtyOneDo) {
    for (const int count : {30, 31}) {
        m_wzry.ResetRoleData();
        // The base becomes 300 and then 310, so the hero is 301 the first time and 311 the second.
        // With the same number the catalogue would keep its entry of 30 skins, and the 31st would
        // have no name.
        QueryManyHeroes(1, count, count * 10);
        std::string expected;
        for (int k = 1; k <= std::min(count, 30); ++k) expected += "S1-" + std::to_string(k) + ", ";
        // Replaces the comma after the last shown name with a blank. The text then ends in two
        // blanks, and with 31 skins the dots follow them.
        expected[expected.size() - 2] = ' ';
        if (count > 30) expected += "...";
        std::string skins;
        m_wzry.SkinNamesText(skins);
        EXPECT_EQ(skins, expected) << count;
        const std::u16string summary = Summary();
        EXPECT_NE(summary.find(u"皮肤数量：" + Utf8ToWideString(std::to_string(count)) + u"\r\n皮肤：" +
                               Utf8ToWideString(expected) + u"\r\n"),
                  std::u16string::npos)
            << count;
    }
}

TEST_F(WzrySummaryTest, NothingWithoutAreaOrRecords) {
    std::u16string text = u"kept";
    // No query has run yet, so there are no records, and the text passed in is left as it was.
    EXPECT_EQ(m_wzry.BuildRoleSummary(text, m_area), RoleSummaryResult::NoRecords);
    EXPECT_EQ(text, u"kept");

    // With a record in place, the area is the only thing left that can make the build refuse.
    LoadCatalogue(CatalogueJson({{105, "A", "a"}}));
    QueryHeroes({{"105", "1"}});
    m_area.areaId = 0;
    EXPECT_EQ(m_wzry.BuildRoleSummary(text, m_area), RoleSummaryResult::NoArea);
    EXPECT_EQ(text, u"kept");
    EXPECT_EQ(m_wzry.RoleDataReady(), 1);  // set before the checks
    m_area = {0, 1011};
    EXPECT_EQ(m_wzry.BuildRoleSummary(text, m_area), RoleSummaryResult::NoArea);
    EXPECT_EQ(text, u"kept");
}

TEST_F(WzrySummaryTest, CreditLineShowsFiftyUntilAReplyCarriesOne) {
    LoadCatalogue(CatalogueJson({{105, "A", "a"}}));
    // Sets the answers by hand, because QueryHeroes would send a credit value of 100.
    Set(m_roleAttr, RoleAttrReply(""));
    Set(m_heroSkin, HeroSkinReply({{"105", "1"}}));
    ASSERT_EQ(Query(), RoleQueryResult::Finished);
    EXPECT_NE(Summary().find(u"\r\n信誉积分：50\r\n"), std::u16string::npos);
}

// --- cancel -----------------------------------------------------------------

// The role-attribute service takes the request and never answers; cancelling
// the query from another thread ends it, and nothing of it is kept.
TEST_F(WzryTest, CancelEndsAHangingQuery) {
    // Its reply holds a credit value of 9, so if any of it were used the score below would no
    // longer be 50.
    ldxtest::CHangingServer hanging(CWzry::kRoleAttrPath, RoleAttrReply("&credit_value=9"));
    ASSERT_TRUE(hanging.Start());
    // Only the first service moves to the hanging server. The hero skins stay with m_server, whose
    // count of 0 then shows that the query went no further.
    m_endpoints.roleAttr = hanging.Url("");

    CCancelToken cancel;
    std::thread canceller([&] {
        // Waiting for the request makes sure that the cancel reaches a query already under way and
        // not one that has yet to start.
        hanging.WaitForRequest();
        cancel.Cancel();
    });
    // A way out if the cancel does not end the query: the callback cancels again and releases the
    // server, so that the blocked call can return.
    ldxtest::CHangGuard guard([&] {
        cancel.Cancel();
        hanging.Release();
    });
    EXPECT_EQ(Query(&cancel), RoleQueryResult::Cancelled);
    EXPECT_TRUE(guard.Finish());
    // The thread uses the token and the hanging server by reference, and destroying a thread that
    // has not been joined ends the program.
    canceller.join();

    EXPECT_EQ(m_wzry.CreditScore(), 50);
    EXPECT_EQ(m_server.RequestCount(), 0u);

    // Cancelled before it starts, a query sends nothing.
    EXPECT_EQ(Query(&cancel), RoleQueryResult::Cancelled);
    // The token stays cancelled after its first use, which is why the same one serves for this
    // second query.
    EXPECT_EQ(m_server.RequestCount(), 0u);
}

}  // namespace
