// The stand-in's connections: every accepted socket sends without Nagle's
// delay, so the second request on a kept-alive connection is not held up by
// the client's delayed acknowledgement.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "standin_fixture.h"

namespace {

using StandinConnectionTest = StandinTest;

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_family == b.sin_family && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// The server runs in this process: its end of a connection is one of our
// descriptors, the one whose peer is the client's end.
int ServerEndOf(int client) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(client, reinterpret_cast<sockaddr*>(&local), &length) != 0) return -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        if (fd == client) continue;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
            peerLength == sizeof peer && SameAddress(peer, local))
            return fd;
    }
    return -1;
}

TEST_F(StandinConnectionTest, AcceptedConnectionsSendWithoutDelay) {
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(Server().HttpPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Two requests on the one connection; a reply to the first shows the
    // server has taken the connection and keeps it open.
    const std::string request = "GET /no/such/page HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    char buffer[256];
    ASSERT_GT(::recv(client, buffer, sizeof buffer, 0), 0);
    ASSERT_EQ(::send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    ASSERT_GT(::recv(client, buffer, sizeof buffer, 0), 0);

    const int server = ServerEndOf(client);
    ASSERT_GE(server, 0);
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(::getsockopt(server, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
    ::close(client);
}

// Several ranges in one header would make the reply a copy of the entity per
// range; such a header is ignored and the whole file sent once. One range is
// still honoured.
TEST_F(StandinConnectionTest, SeveralRangesGetTheWholeEntityOnce) {
    const char* path = "/lendrix/heroskinlist0419.txt";
    httplib::Result whole = Client().Get(path);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    ASSERT_GT(whole->body.size(), 100u);

    std::string many = "bytes=0-";
    for (int i = 0; i < 400; ++i) many += ",0-";
    struct {
        const char* what;
        std::string range;
        int status;
        std::string body;
    } cases[] = {
        {"one range", "bytes=0-9", 206, whole->body.substr(0, 10)},
        {"two ranges", "bytes=0-9,20-29", 200, whole->body},
        {"the whole file four hundred times", many, 200, whole->body},
        {"overlapping suffixes", "bytes=-50,-50,-50", 200, whole->body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Result res = Client().Get(path, {{"Range", c.range}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.body);
        EXPECT_EQ(res->get_header_value("Content-Type").find("multipart/byteranges"), std::string::npos);
    }
}

}  // namespace
