/*
 * Answers SNTP queries over UDP from this machine's clock. Start binds the socket and launches a
 * thread running Serve, which waits on the socket and on a wake pipe; BuildReply checks each
 * packet and fills the answer. Stop ends the thread through the pipe and releases the descriptors,
 * and Start and the destructor both call it.
 */
#include "sntp_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr std::int64_t kNtpToUnix = 2208988800LL;  // seconds from 1900 to 1970

void PutWord(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

// Writes 32 bits of whole seconds, then 32 bits of fraction: a half second is stored as 0.5 *
// 4294967296 = 2147483648.
void PutTimestamp(unsigned char* at, double unixSeconds) {
    double whole = std::floor(unixSeconds);
    auto fraction = static_cast<std::uint32_t>((unixSeconds - whole) * 4294967296.0);
    PutWord(at, CSntpResponder::ToNtpSeconds(static_cast<std::int64_t>(whole)));
    PutWord(at + 4, fraction);
}

double NowUnix() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::uint32_t CSntpResponder::ToNtpSeconds(std::int64_t unixSeconds) {
    // Unsigned arithmetic is modular: era 1 (from 2036) continues at 0.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(unixSeconds + kNtpToUnix));
}

bool CSntpResponder::BuildReply(const unsigned char* request, std::size_t length, double unixSeconds,
                                unsigned char reply[48]) {
    if (length < 48) return false;
    // The first byte packs leap, version and mode: 0x23 is version 4, mode 3 (client), and is
    // answered with 0x24, the same version in mode 4.
    int version = (request[0] >> 3) & 7;
    int mode = request[0] & 7;
    // Only client requests: answering anything else would let a forged
    // server-mode packet start a loop between two responders.
    if (mode != 3 || version < 1) return false;
    std::memset(reply, 0, 48);
    reply[0] = static_cast<unsigned char>((0 << 6) | (version << 3) | 4);  // no leap warning, server
    reply[1] = 1;                                                             // stratum 1: own clock
    reply[2] = request[2];                                                    // poll, as asked
    reply[3] = static_cast<unsigned char>(-20);                               // precision about 1 us
    std::memcpy(reply + 12, "LOCL", 4);                                      // reference id
    PutTimestamp(reply + 16, unixSeconds);                                    // reference
    // Returning the client's own transmit time lets it match the reply to its query and work out
    // the round trip.
    std::memcpy(reply + 24, request + 40, 8);                                 // originate = client's transmit
    PutTimestamp(reply + 32, unixSeconds);                                    // receive
    PutTimestamp(reply + 40, unixSeconds);                                    // transmit
    return true;
}

CSntpResponder::~CSntpResponder() { Stop(); }

bool CSntpResponder::Start(const std::string& host, int port, std::string* why) {
    // Ends an earlier run first, so a second Start does not leak its thread or descriptors.
    Stop();
    m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (m_socket < 0) {
        if (why) *why = "cannot create the UDP socket";
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (why) *why = "cannot bind UDP " + host + ":" + std::to_string(port);
        ::close(m_socket);
        m_socket = -1;
        return false;
    }
    // With port 0 the system chooses one at bind; reading the address back gives the real number.
    socklen_t size = sizeof address;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    if (::pipe(m_wake) != 0) {
        if (why) *why = "cannot create a pipe";
        ::close(m_socket);
        m_socket = -1;
        return false;
    }
    // Must be set before the thread starts, or Serve could find it false and leave at once.
    m_running = true;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CSntpResponder::Stop() {
    // Cleared before the wake byte is written, so the woken thread sees it when it tests the loop
    // condition.
    m_running = false;
    if (m_wake[1] >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t ignored = ::write(m_wake[1], &byte, 1);
    }
    // Joined before the descriptors are closed, because Serve still polls and reads them.
    if (m_thread.joinable()) m_thread.join();
    // The references make -1 land in the members themselves, so a repeated Stop finds nothing to
    // write to or close.
    for (int& fd : {std::ref(m_socket), std::ref(m_wake[0]), std::ref(m_wake[1])}) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void CSntpResponder::Serve() {
    unsigned char request[512];
    unsigned char reply[48];
    while (m_running) {
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // Waits without a time limit; the pipe is what lets Stop interrupt it.
        if (::poll(fds, 2, -1) <= 0 || fds[1].revents) continue;
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        ssize_t got = ::recvfrom(m_socket, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&peer),
                                 &peerSize);
        if (got <= 0) continue;
        if (!BuildReply(request, static_cast<std::size_t>(got), NowUnix(), reply)) continue;
        // Counted before the silent test, so queries left unanswered on purpose are included,
        // while malformed packets are not.
        m_queries.fetch_add(1);
        if (m_silent) continue;
        ::sendto(m_socket, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&peer), peerSize);
    }
}
