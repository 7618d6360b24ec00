#include "appservices/market_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "config/settings.h"
#include "net/downloader.h"
#include "support/log_catcher.h"
#include "support/untrusted_tls_server.h"
#include "cipher/cipher.h"
#include "records/cancel_token.h"

namespace {

class MarketSessionToken : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("TZ")) m_oldTz = old, m_hadTz = true;
        setenv("TZ", "UTC0", 1);
        tzset();
        m_settings.transportKey = "T7k#pQ2m";
        m_session.SetUserName("abc");
    }
    void TearDown() override {
        if (m_hadTz) setenv("TZ", m_oldTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    CSettings m_settings = CSettings::Defaults();
    CMarketSession m_session{m_settings};
    std::string m_oldTz;
    bool m_hadTz = false;
};

// The session makes its token from its own user name, the marketplace's clock
// and the transport key; the dates at the edges of time and the digest itself
// are the protocol's (protocol_test.cpp).
TEST_F(MarketSessionToken, SignInDateUserAndKey) {
    m_session.SetServerTime(1578873600 + 3600);  // 2020-01-13 01:00 UTC
    m_session.MakeToken();
    EXPECT_EQ(m_session.Token(), Md5Hex(std::string("abc2020-01-13T7k#pQ2m")));
    m_session.SetUserName("abd");
    m_session.MakeToken();
    EXPECT_EQ(m_session.Token(), Md5Hex(std::string("abd2020-01-13T7k#pQ2m")));
}

// A clock that has no calendar date replaces an earlier token with none.
TEST_F(MarketSessionToken, TimeWithoutADateLeavesNoToken) {
    m_session.SetServerTime(1578873600);
    m_session.MakeToken();
    ASSERT_FALSE(m_session.Token().empty());
    m_session.SetServerTime(std::numeric_limits<std::int64_t>::max());
    m_session.MakeToken();
    EXPECT_EQ(m_session.Token(), "");
}

// The QQ sign-in's envelope: only a status of "1" with a name the
// marketplace vouched for gives a seller.
TEST(MarketSessionQQ, OnlyAVouchedNameSignsIn) {
    CSettings settings = CSettings::Defaults();
    settings.transportKey = "T7k#pQ2m";
    const CMarketSession session(settings);
    auto sealed = [&](const std::string& json, const std::string& key) { return *EncryptText(json, key); };
    struct Case {
        const char* what;
        std::string envelope;
        std::optional<std::string> name;
    } cases[] = {
        {"vouched", sealed(R"({"status":"1","content":"seller01"})", settings.transportKey), "seller01"},
        {"not ASCII", sealed(R"({"status":"1","content":"卖家01"})", settings.transportKey), "卖家01"},
        {"status 0", sealed(R"({"status":"0","content":"seller01"})", settings.transportKey), std::nullopt},
        {"status as a number", sealed(R"({"status":1,"content":"seller01"})", settings.transportKey), std::nullopt},
        {"no content", sealed(R"({"status":"1"})", settings.transportKey), std::nullopt},
        {"empty content", sealed(R"({"status":"1","content":""})", settings.transportKey), std::nullopt},
        {"not enciphered", R"({"status":"1","content":"seller01"})", std::nullopt},
        {"another key", sealed(R"({"status":"1","content":"seller01"})", "otherkey"), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(session.SignInWithQQ(c.envelope), c.name);
    }
    EXPECT_EQ(session.UserName(), "");  // reading the envelope signs nobody in
}

// The name becomes the login user before the request leaves, also when it
// then fails (here: cancelled before it was sent).
TEST(MarketSessionAccount, TheLoginUserIsKeptWhateverTheAnswer) {
    CSettings settings = CSettings::Defaults();
    settings.transportKey = "T7k#pQ2m";
    settings.site = "http://127.0.0.1:9";
    CMarketSession session(settings);
    CCancelToken cancelled;
    cancelled.Cancel();
    const SignInReply reply = session.SignInWithAccount("seller01", "secret", &cancelled);
    EXPECT_EQ(reply.kind, SignInReply::Kind::NotSent);
    EXPECT_EQ(session.LoginUser(), "seller01");
    EXPECT_EQ(session.UserName(), "");
}

}  // namespace

namespace {

// A marketplace behind a certificate nobody trusts: the sign-in sends
// nothing and fails as a transfer (the window shows nothing), and the log
// says why, naming the sign-in and its address.
TEST(MarketSessionSignIn, UntrustedCertificateLeavesOneLogLine) {
    ASSERT_TRUE(CDownloader::GlobalInit());
    ldxtest::CUntrustedTlsServer tls;
    ASSERT_TRUE(tls.Start());
    CSettings settings = CSettings::Defaults();
    settings.transportKey = "T7k#pQ2m";
    settings.site = tls.Base();
    CMarketSession session(settings);
    ldxtest::CLogCatcher log;
    const SignInReply reply = session.SignInWithAccount("seller01", "lendrix-demo", nullptr);

    EXPECT_NE(reply.kind, SignInReply::Kind::Answered);
    EXPECT_EQ(tls.Served(), 0);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_EQ(line.rfind("sign-in request to " + tls.Base() + "/login/zsLogin failed: ", 0), 0u) << line;
    EXPECT_NE(line.find("certificate"), std::string::npos) << line;
    EXPECT_EQ(line.find("lendrix-demo"), std::string::npos);
}

}  // namespace
