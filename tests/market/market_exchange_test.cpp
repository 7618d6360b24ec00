// The version gate and the server-area request against loopback stand-ins:
// an HTTP marketplace and a UDP time server, both on port 0.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/mainapp.h"
#include "cipher/cipher.h"
#include "market/protocol.h"
#include "market/server_area.h"
#include "net/downloader.h"
#include "nettime/time_responder.h"
#include "support/http_test_server.h"

namespace {

using nettimetest::Answer;
using nettimetest::TimeResponder;

const std::string kKey = "T7k#pQ2m";
// Network time counts seconds from 1900 and Unix time from 1970; 2208988800 is the difference. The
// sum for 2020-01-13 is 3787862400, which still fits into 32 unsigned bits.
constexpr std::uint32_t kNtpJan13 = 1578873600u + 2208988800u;

// The enciphered query of a marketplace request: httplib sees it as the one
// parameter name after "?".
std::string QueryOf(const httplib::Request& request) {
    // A request without a query gives an empty text, which stays distinct from one whose query
    // cannot be deciphered.
    if (request.params.empty()) return {};
    return DecryptText(request.params.begin()->first, kKey).value_or("<not hex>");
}

// Starts with nothing reachable: the site refuses connections and the list of time servers is
// empty. A test switches on what it needs with ServeSettings or UseTimeServer, so a test that
// forgets to do so fails and does not reach a real server.
class MarketExchange : public ::testing::Test {
protected:
    void SetUp() override {
        CDownloader::GlobalInit();
        // A reference into the app, so the assignments below change the settings the app itself
        // uses.
        CSettings& settings = m_app.MutableSettings();
        settings = CSettings::Defaults();
        settings.transportKey = kKey;
        settings.site = "http://127.0.0.1:1";  // nothing listens there
        settings.sntpHost = "";
        settings.sntpServers = {};
        m_app.UseClient(std::make_shared<CDownloader>(true));
    }

    // Serves the settings reply json (enciphered) at the request path.
    void ServeSettings(const std::string& json) {
        // json is captured by value because the handler runs after this call has returned. The
        // line break added to the body is one the reader has to cut off before it deciphers.
        m_server.Get("/business/Qorvel", [this, json](const httplib::Request& request, httplib::Response& response) {
            m_queries.push_back(QueryOf(request));
            response.set_content(*EncryptText(json, kKey) + "\r\n", "text/html");
        });
        ASSERT_TRUE(m_server.Start());
        m_app.MutableSettings().site = m_server.Url("");
    }

    // Takes only the port, so the responder has to stay alive in the test until the version check
    // is done.
    void UseTimeServer(const TimeResponder& responder) {
        m_app.MutableSettings().sntpServers = {"127.0.0.1"};
        m_app.MutableSettings().sntpPort = responder.Port();
    }

    CMainApp m_app;
    ldxtest::CHttpTestServer m_server;
    std::vector<std::string> m_queries;
};

TEST_F(MarketExchange, AcceptedVersionTakesTheServerTime) {
    ServeSettings(R"({"status":"1","content":{"timestamp":"2147483648","tessversion":"1.0.0.7,1.0.0.8"}})");
    EXPECT_TRUE(m_app.CheckVersion());
    // 2147483648 is 2^31, one more than a signed 32-bit time can hold.
    EXPECT_EQ(m_app.m_session.ServerTime(), 2147483648LL);  // past 2038, not wrapped
    EXPECT_EQ(m_queries, (std::vector<std::string>{"GetCommonSetting"}));
}

TEST_F(MarketExchange, VersionGateOutcomes) {
    struct Case {
        const char* json;
        bool pass;
    } cases[] = {
        {R"({"status":"1","content":{"timestamp":"5","tessversion":"1.0.0.8"}})", true},
        {R"({"status":"1","content":{"timestamp":"5","tessversion":"1.0.0.80"}})", true},
        {R"({"status":"1","content":{"timestamp":"5","tessversion":"1.0.0.9"}})", false},
        {R"({"status":"1","content":{"tessversion":"1.0.0.8"}})", false},
        {R"({"status":"0","content":{"timestamp":"5","tessversion":"1.0.0.8"}})", false},
        {R"({"content":{"timestamp":"5","tessversion":"1.0.0.8"}})", false},
    };
    std::string current;
    // One handler serves the whole table: it holds a reference to current and seals whatever the
    // loop has put there last.
    m_server.Get("/business/Qorvel", [&current](const httplib::Request&, httplib::Response& response) {
        response.set_content(*EncryptText(current, kKey), "text/html");
    });
    ASSERT_TRUE(m_server.Start());
    m_app.MutableSettings().site = m_server.Url("");
    for (const auto& c : cases) {
        current = c.json;
        // Cleared for each case, so the 5 left by an accepted reply cannot hide that a refused one
        // leaves the time untouched.
        m_app.m_session.SetServerTime(0);
        EXPECT_EQ(m_app.CheckVersion(), c.pass) << c.json;
        EXPECT_EQ(m_app.m_session.ServerTime(), c.pass ? 5 : 0) << c.json;
    }
}

TEST_F(MarketExchange, UnreachableMarketplaceFallsBackToNetworkTime) {
    TimeResponder time(Answer::Correct, kNtpJan13);
    ASSERT_TRUE(time.Ready());
    UseTimeServer(time);
    EXPECT_TRUE(m_app.CheckVersion());
    // The time server's answer less the 1900 to 1970 difference, which shows that the fallback
    // stores Unix time.
    EXPECT_EQ(m_app.m_session.ServerTime(), 1578873600);
}

TEST_F(MarketExchange, NoMarketplaceAndNoTimeEndsTheStart) {
    TimeResponder time(Answer::WrongPort, kNtpJan13);
    ASSERT_TRUE(time.Ready());
    UseTimeServer(time);
    // A value neither source could give, so finding it afterwards proves that the failed check did
    // not write the time.
    m_app.m_session.SetServerTime(42);
    EXPECT_FALSE(m_app.CheckVersion());
    EXPECT_EQ(m_app.m_session.ServerTime(), 42);
}

TEST_F(MarketExchange, ServerAreasAreRequestedWithUserAndToken) {
    const std::string reply =
        R"({"status":"1","list":{"a":[{"serverid":"1","servername":"A1"}],"b":[{"serverid":"2001","servername":"I1"}],)"
        R"("c":[{"serverid":"3","servername":"A3"}],"down_url":"http://127.0.0.1/skins.json"}})";
    ServeSettings(reply);
    m_app.m_session.SetUserName("abc");
    m_app.m_session.SetServerTime(1578873600 + 43200);  // 2020-01-13 in every time zone
    // The token is made of the user name and the server time, so both have to be set before this
    // call, and the token has to exist before the areas are requested.
    m_app.m_session.MakeToken();
    ASSERT_TRUE(m_app.m_session.LoadServerAreas(nullptr));
    ASSERT_EQ(m_queries.size(), 1u);
    EXPECT_EQ(m_queries[0], "getWzryServer?uname=abc&version=1.0.0.8&token=" + Md5Hex(std::string("abc2020-01-13T7k#pQ2m")));
    // One area from each of the lists a, b and c. The down_url beside them is no area; it is
    // passed on to the role query as the address of its catalogue.
    EXPECT_EQ(m_app.m_session.Areas().size(), 3u);
    EXPECT_EQ(m_app.m_session.AreasRevision(), 1u);
    EXPECT_EQ(m_app.m_roleQuery.CatalogueUrl(), "http://127.0.0.1/skins.json");
    EXPECT_EQ(m_app.m_session.AreaName(2001), "I1");
    EXPECT_EQ(m_app.m_session.AreaItemsFor(kSystemIos), std::vector<std::string>{"I1"});
}

// This reader wants the status as a string, so the number 1 is refused although the list itself is
// well formed. A refused reply leaves the areas empty and their revision at 0.
TEST_F(MarketExchange, ServerAreaFailures) {
    ServeSettings(R"({"status":1,"list":{"a":[{"serverid":"1","servername":"A1"}]}})");
    EXPECT_FALSE(m_app.m_session.LoadServerAreas(nullptr));
    EXPECT_TRUE(m_app.m_session.Areas().empty());
    EXPECT_EQ(m_app.m_session.AreasRevision(), 0u);
    m_app.MutableSettings().transportKey.clear();  // nothing can be enciphered: nothing sent
    EXPECT_FALSE(m_app.m_session.LoadServerAreas(nullptr));
    // Still the one request of the first call; the second ended before anything was sent.
    EXPECT_EQ(m_queries.size(), 1u);
}

}  // namespace
