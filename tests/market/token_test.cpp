#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "app/mainapp.h"
#include "market/cipher.h"

namespace {

class TokenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("TZ")) m_oldTz = old, m_hadTz = true;
        setenv("TZ", "UTC0", 1);
        tzset();
        m_app.MutableSettings().transportKey = "T7k#pQ2m";
        m_app.m_userName = "abc";
    }
    void TearDown() override {
        if (m_hadTz) setenv("TZ", m_oldTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    CMainApp m_app;
    std::string m_oldTz;
    bool m_hadTz = false;
};

TEST_F(TokenTest, SignInDateUserAndKey) {
    m_app.m_serverTime = 1578873600 + 3600;  // 2020-01-13 01:00 UTC
    m_app.MakeToken();
    EXPECT_EQ(m_app.m_token, Md5Hex(std::string("abc2020-01-13T7k#pQ2m")));
    EXPECT_EQ(m_app.m_token.size(), 32u);
    EXPECT_EQ(m_app.GetToken(), m_app.m_token);
}

TEST_F(TokenTest, ServerTimeAfter2038) {
    m_app.m_serverTime = 2147483648LL;  // 2038-01-19 03:14:08 UTC
    m_app.MakeToken();
    EXPECT_EQ(m_app.m_token, Md5Hex(std::string("abc2038-01-19T7k#pQ2m")));
}

TEST_F(TokenTest, NegativeServerTimeStillHasADate) {
    m_app.m_serverTime = -86400;
    m_app.MakeToken();
    EXPECT_EQ(m_app.m_token, Md5Hex(std::string("abc1969-12-31T7k#pQ2m")));
}

TEST_F(TokenTest, TimeWithoutADateLeavesNoToken) {
    m_app.m_token = "stale";
    m_app.m_serverTime = std::numeric_limits<std::int64_t>::max();
    m_app.MakeToken();
    EXPECT_EQ(m_app.m_token, "");
}

}  // namespace
