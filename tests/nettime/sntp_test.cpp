#include "nettime/sntp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>

#include "nettime/xsocket.h"
#include "nettime/time_responder.h"
#include "records/cancel_token.h"

namespace {

using nettimetest::Answer;
using nettimetest::TimeResponder;

constexpr std::uint32_t kJan13Ntp = 1578873600u + 2208988800u;  // 2020-01-13 UTC

SntpQuery LoopbackQuery(int port) {
    SntpQuery query;
    query.host = "";
    query.servers = {"127.0.0.1"};
    query.port = port;
    query.pauseMs = 1;
    query.replyWaitMs = 300;
    query.retries = 2;
    return query;
}

TEST(Sntp, CorrectReplyGivesUnixTime) {
    TimeResponder server(Answer::Correct, kJan13Ntp);
    ASSERT_TRUE(server.Ready());
    std::int64_t time = -7;
    EXPECT_EQ(RequestNetworkTime(LoopbackQuery(server.Port()), time), SntpResult::Ok);
    EXPECT_EQ(time, 1578873600);
    EXPECT_EQ(server.Requests(), 1);
}

TEST(Sntp, UnfitRepliesAreIgnored) {
    const struct {
        Answer answer;
        const char* what;
    } cases[] = {
        {Answer::Silent, "silent port"},
        {Answer::WrongPort, "reply from another port"},
        {Answer::WrongAddress, "reply from another address"},
        {Answer::Short, "47-byte reply"},
        {Answer::ClientMode, "client-mode reply"},
    };
    for (const auto& c : cases) {
        TimeResponder server(c.answer, kJan13Ntp);
        ASSERT_TRUE(server.Ready()) << c.what;
        std::int64_t time = -7;
        EXPECT_EQ(RequestNetworkTime(LoopbackQuery(server.Port()), time), SntpResult::NoAnswer) << c.what;
        EXPECT_EQ(time, -7) << c.what;
        // One server in the first pass; the host (not set) is never retried.
        EXPECT_EQ(server.Requests(), 1) << c.what;
    }
}

TEST(Sntp, StrayDatagramDoesNotEndTheWait) {
    TimeResponder server(Answer::WrongThenRight, kJan13Ntp);
    ASSERT_TRUE(server.Ready());
    std::int64_t time = 0;
    EXPECT_EQ(RequestNetworkTime(LoopbackQuery(server.Port()), time), SntpResult::Ok);
    EXPECT_EQ(time, 1578873600);
}

TEST(Sntp, HostIsAskedFirstAndRetried) {
    TimeResponder host(Answer::Silent, kJan13Ntp);
    ASSERT_TRUE(host.Ready());
    SntpQuery query = LoopbackQuery(host.Port());
    query.host = "127.0.0.1";
    query.servers = {"127.0.0.1", "not-an-address"};
    std::int64_t time = 0;
    EXPECT_EQ(RequestNetworkTime(query, time), SntpResult::NoAnswer);
    // First pass: host, then the fixed server (the same one here); the bad
    // address is skipped; then two retries at the host.
    EXPECT_EQ(host.Requests(), 4);
}

// The program's end cancels a query: one cancelled before it starts asks
// nobody; one cancelled while it waits for an answer asks no more, however
// long its wait and its retries would have been.
TEST(Sntp, CancelledQueryAsksNoMore) {
    for (const bool whileWaiting : {false, true}) {
        SCOPED_TRACE(whileWaiting ? "cancelled while waiting" : "cancelled before");
        TimeResponder silent(Answer::Silent, kJan13Ntp);
        ASSERT_TRUE(silent.Ready());
        SntpQuery query = LoopbackQuery(silent.Port());
        query.host = "127.0.0.1";
        query.replyWaitMs = 600000;
        query.retries = 8;
        CCancelToken cancel;
        query.cancel = &cancel;
        if (!whileWaiting) cancel.Cancel();
        std::thread canceller([&] {
            if (!whileWaiting) return;
            while (silent.Requests() < 1) std::this_thread::yield();
            cancel.Cancel();
        });
        std::int64_t time = 0;
        EXPECT_EQ(RequestNetworkTime(query, time), SntpResult::NoAnswer);
        canceller.join();
        EXPECT_EQ(silent.Requests(), whileWaiting ? 1 : 0);
    }
}

TEST(Sntp, UnusableAddressesAreSkipped) {
    TimeResponder good(Answer::Correct, kJan13Ntp + 60);
    ASSERT_TRUE(good.Ready());
    SntpQuery query = LoopbackQuery(good.Port());
    query.servers = {"0.0.0.0", "", "127.0.0.1"};
    std::int64_t time = 0;
    EXPECT_EQ(RequestNetworkTime(query, time), SntpResult::Ok);
    EXPECT_EQ(time, 1578873660);
    EXPECT_EQ(good.Requests(), 1);
}

TEST(Sntp, EraRule) {
    struct Case {
        std::uint32_t ntp;
        std::int64_t unix;
    } cases[] = {
        {2208988800u, 0},                         // 1970-01-01
        {kJan13Ntp, 1578873600},                  // 2020-01-13
        {4294967295u, 2085978495},                // last second of era 0, 2036-02-07
        {0u, 2085978496},                         // first second of era 1
        {0x7FFFFFFFu, 2085978496LL + 0x7FFFFFFF},  // 2104: after 2038, no sign trouble
        {2147483648u + 61505152u, 0},             // top bit set: still era 0
        {0x80000000u, -61505152},                 // 1968: era 0, before 1970
    };
    for (const auto& c : cases) EXPECT_EQ(NtpSecondsToUnix(c.ntp), c.unix) << c.ntp;
}

TEST(XSocket, TimedConnectToAClosedPortFails) {
    // A port that was just free: the connection is refused, which makes the
    // socket writable but is no connection.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t length = sizeof at;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&at), &length);
    ::close(probe);

    XSocket socket;
    ASSERT_TRUE(socket.Create(SOCK_STREAM));
    ASSERT_TRUE(socket.SetConnectTimeout(2));
    EXPECT_FALSE(socket.Connect(reinterpret_cast<sockaddr*>(&at), sizeof at));
    EXPECT_FALSE(socket.IsValid());
}

TEST(XSocket, TimedConnectAcceptAndExchange) {
    XSocket listener;
    ASSERT_TRUE(listener.Create(SOCK_STREAM));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    ASSERT_EQ(::bind(listener.Handle(), reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener.Handle(), 1), 0);
    socklen_t length = sizeof at;
    ::getsockname(listener.Handle(), reinterpret_cast<sockaddr*>(&at), &length);

    XSocket client;
    ASSERT_TRUE(client.Create(SOCK_STREAM));
    ASSERT_TRUE(client.SetConnectTimeout(2));
    ASSERT_TRUE(client.Connect(reinterpret_cast<sockaddr*>(&at), sizeof at));
    XSocket peer;
    ASSERT_TRUE(listener.Accept(peer, nullptr, nullptr));
    EXPECT_EQ(client.Send("ping", 4, 0), 4);
    char buffer[8] = {};
    EXPECT_EQ(peer.Recv(buffer, sizeof buffer, 0), 4);
    EXPECT_STREQ(buffer, "ping");
    peer.Close();
    EXPECT_FALSE(peer.IsValid());
}

TEST(XSocket, OptionsNeedAnOpenSocket) {
    XSocket socket;
    EXPECT_FALSE(socket.SetConnectTimeout(3));
    EXPECT_FALSE(socket.SetRecvTimeout(3));
    EXPECT_FALSE(socket.SetSendTimeout(3));
    ASSERT_TRUE(socket.Create(SOCK_DGRAM));
    EXPECT_TRUE(socket.SetRecvTimeout(3));
    EXPECT_TRUE(socket.SetSendTimeout(3));
}

}  // namespace
