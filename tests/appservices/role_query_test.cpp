// The role query service: its query runs on a thread of its own, its end
// comes back through the poster, and only a query still wanted tells anyone.

#include "appservices/role_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "game/wzry.h"
#include "net/downloader.h"
#include "support/http_test_server.h"

namespace {

// The test is the host: the browser's cookies, and the starter's thread,
// which runs what was posted when the test says.
class RoleQueryTest : public ::testing::Test, public IQueryHost {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CDownloader::GlobalInit()); }

    void SetUp() override {
        // The role-attribute service answers without a role ID: the query
        // has finished after its first request.
        m_server.Get(CWzry::kRoleAttrPath, [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_released.wait_for(lock, std::chrono::seconds(10), [this] { return !m_hold; });
            res.set_content("credit_value=88&", "text/plain");
        });
        ASSERT_TRUE(m_server.Start());
        m_settings = CSettings::Defaults();
        m_settings.roleAttr = m_server.Url("");
        m_query.SetClient(&m_client);
        m_query.SetHost(this);
    }
    std::optional<std::string> CookiesFor(const std::string& url) override {
        m_cookieUrls.push_back(url);
        return m_cookies;
    }
    void Post(std::function<void()> task) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(std::move(task));
    }
    void Start() {
        m_query.Start([this] { ++m_finished; }, [this](bool finished) { m_ended.push_back(finished); });
    }
    void TearDown() override {
        Hold(false);
        m_query.StopAll();
        m_server.Stop();
    }
    // While held, the role-attribute service keeps its answer back.
    void Hold(bool hold) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hold = hold;
        }
        m_released.notify_all();
    }

    // Waits until the running query has posted its end.
    bool WaitForPost() {
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_posted.empty()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Waits for the query's end, then runs what was posted, as the owner's loop would.
    bool RunPosted() {
        if (!WaitForPost()) return false;
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            tasks.swap(m_posted);
        }
        for (auto& task : tasks) task();
        return true;
    }

    ldxtest::CHttpTestServer m_server;
    CSettings m_settings;
    CDownloader m_client{true};
    CRoleQuery m_query{m_settings};
    std::optional<std::string> m_cookies = std::string("uin=o20230001; skey=@Ab12Cd3");
    std::vector<std::string> m_cookieUrls;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_hold = false;
    std::vector<std::function<void()>> m_posted;
    int m_finished = 0;
    std::vector<bool> m_ended;  // each end notice, in order
};

TEST_F(RoleQueryTest, AFinishedQueryIsToldOnceForTheAreaChosenWithTheCookiesOfTheSignIn) {
    m_query.SetArea({2, 2013});
    Start();
    Start();  // one still runs: nothing more goes out
    ASSERT_TRUE(RunPosted());
    EXPECT_EQ(m_finished, 1);
    EXPECT_EQ(m_cookieUrls, std::vector<std::string>{CWzry::QqSignInAddress(m_settings.qqLogin, m_settings.qqCallback)});
    EXPECT_EQ(m_query.SignInAddress(), m_cookieUrls[0]);  // the page the hero-info window opens
    const std::vector<ldxtest::RecordedRequest> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].target.find("area=2&partition=2013"), std::string::npos) << requests[0].target;
    EXPECT_EQ(m_query.Game().CreditScore(), 88);
    EXPECT_EQ(m_query.Game().Cookie(), "uin=o20230001; skey=@Ab12Cd3");

    // Once ended, the next query may start.
    Start();
    ASSERT_TRUE(RunPosted());
    EXPECT_EQ(m_finished, 2);
    EXPECT_EQ(m_ended, (std::vector<bool>{true, true}));
    EXPECT_EQ(m_server.Requests().size(), 2u);
}

// The page the hero-info window opens and whose cookies the query reads: the
// callback address goes into it as it is, not percent-encoded.
TEST_F(RoleQueryTest, TheSignInPageCarriesTheCallbackAsItIs) {
    m_settings.qqLogin = "https://qq.example:8443";
    m_settings.qqCallback = "https://game.example/zk/ptLoginCallBack.html";
    EXPECT_EQ(m_query.SignInAddress(),
              "https://qq.example:8443/cgi-bin/xlogin?appid=4564594275&default_uin=0&daid=527&style=33&"
              "hide_border=1&s_url=https://game.example/zk/ptLoginCallBack.html&target=sel");
}

TEST_F(RoleQueryTest, AQueryCancelledOrReplacedBeforeItsEndArrivesTellsNobody) {
    // Cancelled after its thread posted the end, before the owner ran it.
    Start();
    ASSERT_TRUE(WaitForPost());
    m_query.Cancel();
    ASSERT_TRUE(RunPosted());
    EXPECT_EQ(m_finished, 0);

    // Replaced: the first query's end arrives while a second one, started
    // after the cancel, still waits for the game site. Only the second tells.
    Start();
    ASSERT_TRUE(WaitForPost());
    m_query.Cancel();
    Hold(true);
    Start();
    ASSERT_TRUE(RunPosted());
    EXPECT_EQ(m_finished, 0) << "the replaced query told";
    Hold(false);
    ASSERT_TRUE(RunPosted());
    EXPECT_EQ(m_finished, 1);
    EXPECT_EQ(m_ended, std::vector<bool>{true}) << "a cancelled or replaced query gave an end notice";

    // Without cookies the query ends at once, sends nothing and tells nobody
    // it finished; its starter still hears that it ended.
    m_cookies.reset();
    const std::size_t sent = m_server.RequestCount();
    Start();
    ASSERT_TRUE(RunPosted());
    EXPECT_EQ(m_finished, 1);
    EXPECT_EQ(m_ended, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_server.RequestCount(), sent);
}

}  // namespace
