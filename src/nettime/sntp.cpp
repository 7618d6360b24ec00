/*
 * Finds the current time by asking NTP servers over one UDP socket. RequestNetworkTime gathers the
 * looked-up host and the fixed servers into one list and hands each address to Ask, which sends a
 * request and waits for a fitting reply. ReadSntpReply takes the server's seconds from that reply,
 * and NtpSecondsToUnix converts them once an attempt has succeeded. Addresses and the port stay in
 * network byte order from the look-up to the comparison with the sender, and address 0 stands for
 * one that cannot be used.
 */
#include "nettime/sntp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>

#include "config/settings.h"
#include "nettime/xsocket.h"
#include "records/cancel_token.h"

namespace {

// Both the size of the request and the least a reply must have, so reading four bytes at offset 40
// stays inside any reply that is accepted.
constexpr std::size_t kPacketSize = 48;
constexpr std::size_t kTransmitSecondsOffset = 40;
// 70 years with 17 leap days are 25567 days, times 86400 seconds.
constexpr std::int64_t kSeconds1900To1970 = 2208988800LL;
constexpr unsigned kModeServer = 4;

// First IPv4 address of the host, network byte order; 0 when there is none.
std::uint32_t LookUpHost(const std::string& host) {
    if (host.empty()) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return 0;
    std::uint32_t address = 0;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(found);
    return address;
}

// Text that is not a dotted IPv4 address gives 0, which Ask turns down without sending, just like
// a failed look-up.
std::uint32_t ParseAddress(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return 0;
    return address.s_addr;
}

// Each byte is widened to unsigned 32 bits before its shift; as a plain int, a first byte of 0x80
// or more would be shifted into the sign bit.
std::uint32_t ReadBigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// How long one wait on the socket lasts at most, so a cancel is seen soon.
constexpr int kCancelCheckMs = 50;

bool Cancelled(const CCancelToken* cancel) { return cancel && cancel->IsCancelled(); }

// One attempt: send the request to address and wait for a fitting answer.
// Datagrams from anyone else, short ones and non-server ones are dropped and
// the wait goes on until its end or a cancel.
bool Ask(XSocket& socket, std::uint32_t address, std::uint16_t port, unsigned waitMs,
         const CCancelToken* cancel, std::uint32_t& ntpSeconds) {
    // Address 0 is a host that could not be looked up; sending there would
    // reach this machine, which is not the server meant.
    if (address == 0) return false;
    std::array<unsigned char, kPacketSize> request{};
    request[0] = 0x0B;  // leap indicator 0, version 1, mode 3 (client)
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Already in network byte order: the caller has applied htons.
    to.sin_port = port;
    to.sin_addr.s_addr = address;
    if (socket.SendTo(request.data(), static_cast<int>(request.size()), reinterpret_cast<sockaddr*>(&to),
                      sizeof to, 0) <= 0)
        return false;

    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole attempt, so dropped datagrams do not lengthen it, and the
    // steady clock keeps it unaffected by changes to the system time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // The cast cuts off fractions, so less than one whole millisecond left counts as the end
        // of the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || Cancelled(cancel)) return false;
        // With a token, 3000 ms are waited in slices of at most 50 ms, and the token is looked at
        // before each; without one the whole rest is a single wait.
        const int slice = cancel ? std::min<int>(static_cast<int>(left.count()), kCancelCheckMs)
                                 : static_cast<int>(left.count());
        if (!socket.WaitReadable(slice)) continue;
        std::array<unsigned char, 512> reply{};
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // Poll can report a datagram that is then discarded, for example for a bad checksum.
        // Without MSG_DONTWAIT the read would block past the deadline.
        const int received = socket.RecvFrom(reply.data(), static_cast<int>(reply.size()),
                                             reinterpret_cast<sockaddr*>(&from), &fromLength, MSG_DONTWAIT);
        if (received < 0) continue;
        const bool fromServer = fromLength >= sizeof from && from.sin_family == AF_INET &&
                                from.sin_addr.s_addr == address && from.sin_port == port;
        if (!fromServer) continue;
        if (ReadSntpReply(reply.data(), static_cast<std::size_t>(received), ntpSeconds)) return true;
    }
}

}  // namespace

bool ReadSntpReply(const unsigned char* data, std::size_t size, std::uint32_t& ntpSeconds) {
    if (data == nullptr || size < kPacketSize) return false;
    // The mode is the low three bits of the first byte; the version and leap bits above it are not
    // looked at. 0x24 & 0x07 is 4, a server's reply, while an echo of our own 0x0B gives 3 and is
    // refused.
    if ((data[0] & 0x07) != kModeServer) return false;
    ntpSeconds = ReadBigEndian32(data + kTransmitSecondsOffset);
    return true;
}

// 0x80000000 gives 2147483648 - 2208988800 = -61505152, in January 1968. 0 counts as 2^32 and
// gives 2085978496, in February 2036. The 64-bit arithmetic holds both the negative result and the
// sum above 2^32.
std::int64_t NtpSecondsToUnix(std::uint32_t ntpSeconds) {
    if (ntpSeconds & 0x80000000u) return static_cast<std::int64_t>(ntpSeconds) - kSeconds1900To1970;
    return static_cast<std::int64_t>(ntpSeconds) + (std::int64_t{1} << 32) - kSeconds1900To1970;
}

// Pauses, waits and retries keep the defaults of SntpQuery, and cancel stays null until the caller
// sets it.
SntpQuery SntpQueryFromSettings(const CSettings& settings) {
    SntpQuery query;
    query.host = settings.sntpHost;
    query.servers = settings.sntpServers;
    query.port = settings.sntpPort;
    return query;
}

SntpResult RequestNetworkTime(const SntpQuery& query, std::int64_t& time) {
    XSocketInit library;
    XSocket socket;
    if (!socket.Create(SOCK_DGRAM)) return SntpResult::NoSocket;
    // Rounded up to whole seconds: 3000 ms gives 3 and 3001 gives 4. Rounding down would turn 500
    // ms into 0, which a socket time-out takes as no limit.
    const unsigned waitSeconds = (query.replyWaitMs + 999) / 1000;
    socket.SetConnectTimeout(waitSeconds);
    socket.SetRecvTimeout(waitSeconds);
    socket.SetSendTimeout(waitSeconds);

    // Checked before the cast to 16 bits, which would turn 65659 into 123.
    if (query.port <= 0 || query.port > 65535) return SntpResult::NoAnswer;
    const std::uint16_t port = htons(static_cast<std::uint16_t>(query.port));
    std::vector<std::uint32_t> addresses;
    // The host takes the first place even when its look-up gave 0, so the list is never empty and
    // front() below is the host.
    addresses.push_back(LookUpHost(query.host));
    for (const auto& server : query.servers) addresses.push_back(ParseAddress(server));

    // False when the query was cancelled meanwhile.
    const auto pause = [&] {
        const std::chrono::milliseconds length(query.pauseMs);
        if (!query.cancel) {
            std::this_thread::sleep_for(length);
            return true;
        }
        return query.cancel->WaitFor(length);
    };
    std::uint32_t ntpSeconds = 0;
    bool answered = false;
    // The first fitting answer ends the pass. An unusable address costs its pause but no wait for
    // a reply.
    for (std::uint32_t address : addresses) {
        if (!pause()) return SntpResult::NoAnswer;
        if (Ask(socket, address, port, query.replyWaitMs, query.cancel, ntpSeconds)) {
            answered = true;
            break;
        }
    }
    // Skipped after an answer in the first pass. The host's address is used again as found,
    // without another look-up.
    for (int attempt = 0; !answered && attempt < query.retries; ++attempt) {
        if (!pause()) return SntpResult::NoAnswer;
        answered = Ask(socket, addresses.front(), port, query.replyWaitMs, query.cancel, ntpSeconds);
    }
    if (!answered) return SntpResult::NoAnswer;
    // The caller's time is written only here, so it keeps its value on every other result.
    time = NtpSecondsToUnix(ntpSeconds);
    return SntpResult::Ok;
}
