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

// The application makes its token from its own user name, server time and
// transport key; the dates at the edges of time and the digest itself are
// the protocol's (protocol_test.cpp).
TEST_F(TokenTest, SignInDateUserAndKey) {
    m_app.m_serverTime = 1578873600 + 3600;  // 2020-01-13 01:00 UTC
    m_app.MakeToken();
    EXPECT_EQ(m_app.GetToken(), Md5Hex(std::string("abc2020-01-13T7k#pQ2m")));
    m_app.m_userName = "abd";
    m_app.MakeToken();
    EXPECT_EQ(m_app.GetToken(), Md5Hex(std::string("abd2020-01-13T7k#pQ2m")));
}

TEST_F(TokenTest, TimeWithoutADateLeavesNoToken) {
    m_app.m_token = "stale";
    m_app.m_serverTime = std::numeric_limits<std::int64_t>::max();
    m_app.MakeToken();
    EXPECT_EQ(m_app.m_token, "");
}

}  // namespace
