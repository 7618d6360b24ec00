#pragma once
// The network time source used when the marketplace cannot give its time: one
// SNTP query over UDP to a short list of time servers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CCancelToken;
struct CSettings;

// Where and how patiently to ask.
struct SntpQuery {
    std::string host;                  // looked up first; empty: no look-up
    std::vector<std::string> servers;  // fixed IPv4 addresses, tried after the host
    int port = 123;
    unsigned pauseMs = 200;            // before every attempt
    unsigned replyWaitMs = 3000;       // longest wait for an answer per attempt
    int retries = 8;                   // second pass, at the host only
    // The program's end: once cancelled, no attempt starts and a pause or a
    // wait for an answer ends at once (as NoAnswer). Not owned; may be null.
    const CCancelToken* cancel = nullptr;
};

// The query the settings describe ([endpoints] sntp_host, sntp_servers, sntp_port).
SntpQuery SntpQueryFromSettings(const CSettings& settings);

enum class SntpResult { Ok, NoSocket, NoAnswer };

// Asks the servers in order, then the host again up to query.retries times.
// An answer counts only when it comes from the address and port asked, is at
// least 48 bytes and is a server-mode reply. On Ok, time is seconds since
// 1970-01-01 00:00 UTC.
SntpResult RequestNetworkTime(const SntpQuery& query, std::int64_t& time);

// Reads one datagram as an answer: at least 48 bytes and a server-mode
// reply; ntpSeconds gets the transmit timestamp's whole seconds.
bool ReadSntpReply(const unsigned char* data, std::size_t size, std::uint32_t& ntpSeconds);

// NTP seconds (the transmit timestamp's whole seconds) to Unix seconds with the
// era rule of RFC 4330: a set top bit is era 0 (1968-2036), a clear one era 1
// (2036-2104).
std::int64_t NtpSecondsToUnix(std::uint32_t ntpSeconds);
