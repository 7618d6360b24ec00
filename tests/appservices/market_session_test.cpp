#include "appservices/market_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "config/settings.h"
#include "cipher/cipher.h"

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

}  // namespace
