// The stand-in's handlers fed one raw request without a socket: the replay
// must parse and route as the listening server does, and survive requests
// the server would never see whole.

#include <memory>
#include <string>

#include "request_replay.h"
#include "standin_fixture.h"

namespace {

class RequestReplayTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        m_replay = std::make_unique<CStandinReplay>(Server().Options(), Server().HttpBase());
        std::string why;
        ASSERT_TRUE(m_replay->Start(&why)) << why;
    }

    // Status code and body of a raw reply; -1 when it has no status line.
    static std::pair<int, std::string> Split(const std::string& reply) {
        if (reply.rfind("HTTP/1.1 ", 0) != 0) return {-1, reply};
        const int status = std::stoi(reply.substr(9, 3));
        const std::size_t body = reply.find("\r\n\r\n");
        return {status, body == std::string::npos ? std::string() : reply.substr(body + 4)};
    }

    std::unique_ptr<CStandinReplay> m_replay;
};

TEST_F(RequestReplayTest, AnswersAsTheListeningServerDoes) {
    const std::string areas = "/business/Qorvel?" + Enc(SellerQuery("getWzryServer", "seller01"));
    const std::string refused = "/business/Qorvel?" + Enc(SellerQuery("getWzryServer", "nobody"));
    const std::string form = "username=" + Enc("seller01") + "&password=" + Enc(kDemoPassword);
    struct Case {
        const char* name;
        std::string path;
        std::string post;  // empty: GET
    } cases[] = {
        {"areas", areas, ""},
        {"unknown seller", refused, ""},
        {"not hex", "/business/Qorvel?zz", ""},
        {"sign-in", "/login/zsLogin", form},
        {"catalogue", "/lendrix/heroskinlist0419.txt", ""},
        {"no such page", "/nowhere", ""},
    };
    for (const Case& c : cases) {
        httplib::Result socket = c.post.empty()
                                     ? Client().Get(c.path.c_str())
                                     : Client().Post(c.path.c_str(), c.post, "application/x-www-form-urlencoded");
        ASSERT_TRUE(socket) << c.name;
        std::string raw = (c.post.empty() ? "GET " : "POST ") + c.path + " HTTP/1.1\r\nHost: x\r\n";
        if (!c.post.empty())
            raw += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(c.post.size()) + "\r\n";
        raw += "\r\n" + c.post;
        const auto [status, body] = Split(m_replay->Handle(raw));
        EXPECT_EQ(status, socket->status) << c.name;
        // Enciphered replies of the same request are the same text.
        EXPECT_EQ(body, socket->body) << c.name;
    }
}

TEST_F(RequestReplayTest, BrokenRequestsGetAnErrorOrNothing) {
    const char* cases[] = {
        "",
        "GET",
        "GET / HTTP/1.1\r\n",                                    // the head never ends
        "POST /login/zsLogin HTTP/1.1\r\nContent-Length: 100\r\n\r\nusername=",  // body cut short
        "POST /login/zsLogin HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
        "GET /business/Qorvel?\x01\x02 HTTP/1.1\r\n\r\n",
        "BREW /pot HTTP/1.1\r\n\r\n",
    };
    for (const char* raw : cases) {
        const auto [status, body] = Split(m_replay->Handle(raw));
        EXPECT_TRUE(status == -1 || status >= 400) << raw << " answered " << status;
    }
}

}  // namespace
