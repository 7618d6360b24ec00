// The SNTP responder: reply layout, era arithmetic and a real UDP exchange.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "sntp_responder.h"

namespace {

// Checks the SNTP responder in three steps: the conversion to NTP seconds, replies built in
// memory, and an exchange over a loopback socket. Word reads a big-endian 32-bit field from a
// packet, widening each shifted byte first so that the top one cannot overflow an int.
std::uint32_t Word(const unsigned char* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

TEST(SntpResponder, EraArithmetic) {
    // NTP counts from 1900, which is 2208988800 seconds before the Unix epoch.
    EXPECT_EQ(CSntpResponder::ToNtpSeconds(0), 2208988800u);
    EXPECT_EQ(CSntpResponder::ToNtpSeconds(1578873600), 3787862400u);  // 2020-01-13
    // 2036-02-07 06:28:16 UTC starts NTP era 1 at 0.
    EXPECT_EQ(CSntpResponder::ToNtpSeconds(2085978496), 0u);
    // 2085978497 + 2208988800 is 2^32 + 1, which wraps to 1 in 32 bits.
    EXPECT_EQ(CSntpResponder::ToNtpSeconds(2085978497), 1u);
}

TEST(SntpResponder, ReplyIsServerModeWithTimestamps) {
    // 0x0B is 00 001 011 in binary: leap 0, version 1, mode 3.
    unsigned char request[48] = {0x0B};  // version 1, client, as the program asks
    std::memcpy(request + 40, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    unsigned char reply[48];
    ASSERT_TRUE(CSntpResponder::BuildReply(request, sizeof request, 1578873600.5, reply));
    EXPECT_EQ(reply[0] & 7, 4) << "server mode";
    EXPECT_EQ((reply[0] >> 3) & 7, 1) << "the client's version";
    EXPECT_EQ(reply[0] >> 6, 0) << "no leap warning";
    EXPECT_EQ(reply[1], 1) << "stratum";
    EXPECT_EQ(std::memcmp(reply + 24, request + 40, 8), 0) << "originate = the client's transmit time";
    EXPECT_EQ(Word(reply + 40), 3787862400u);
    // The fraction counts units of 1/2^32 second, so .5 gives 0x80000000.
    EXPECT_EQ(Word(reply + 44), 0x80000000u) << "half a second";
    // The program turns the transmit seconds back into Unix time this way.
    EXPECT_EQ(static_cast<std::uint32_t>(Word(reply + 40) + 2085978496u), 1578873600u);
}

TEST(SntpResponder, IgnoresWhatIsNoClientRequest) {
    unsigned char reply[48];
    // Each request breaks one rule: server mode, one byte short of 48, and version 0.
    unsigned char server[48] = {0x0C};  // mode 4
    unsigned char shortRequest[47] = {0x0B};
    unsigned char noVersion[48] = {0x03};
    EXPECT_FALSE(CSntpResponder::BuildReply(server, sizeof server, 1.0, reply));
    EXPECT_FALSE(CSntpResponder::BuildReply(shortRequest, sizeof shortRequest, 1.0, reply));
    EXPECT_FALSE(CSntpResponder::BuildReply(noVersion, sizeof noVersion, 1.0, reply));
}

TEST(SntpResponder, AnswersOverUdp) {
    CSntpResponder responder;
    std::string why;
    ASSERT_TRUE(responder.Start("127.0.0.1", 0, &why)) << why;
    ASSERT_GT(responder.Port(), 0);

    int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    // A lost reply then fails the test after three seconds instead of blocking it.
    timeval timeout{3, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(responder.Port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    unsigned char request[48] = {0x0B};
    // Larger than a reply, so that excess bytes would show in the received length.
    unsigned char reply[64];
    ASSERT_EQ(::sendto(sock, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 48);
    ssize_t got = ::recv(sock, reply, sizeof reply, 0);
    ::close(sock);
    responder.Stop();

    ASSERT_EQ(got, 48);
    std::int64_t unixSeconds = static_cast<std::uint32_t>(Word(reply + 40) + 2085978496u);
    EXPECT_LE(std::llabs(unixSeconds - static_cast<std::int64_t>(std::time(nullptr))), 2);
}

}  // namespace
