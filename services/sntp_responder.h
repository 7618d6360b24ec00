#pragma once
// A small SNTP server on UDP: answers each client request (mode 3) with a
// 48-byte server-mode reply carrying this machine's clock. The program asks it
// for the date when the marketplace cannot be reached.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class CSntpResponder {
public:
    CSntpResponder() = default;
    ~CSntpResponder();
    CSntpResponder(const CSntpResponder&) = delete;
    CSntpResponder& operator=(const CSntpResponder&) = delete;

    // Binds host:port (port 0 picks a free one) and starts answering on a thread.
    bool Start(const std::string& host, int port, std::string* why = nullptr);
    void Stop();
    int Port() const { return m_port; }
    // Silent: every query is taken and counted, none answered.
    void SetSilent(bool silent) { m_silent = silent; }
    // The client requests received so far, answered or not.
    int Queries() const { return m_queries.load(); }

    // Builds the reply to a request received at unixSeconds (+ fraction of a
    // second, 0 <= fraction < 1). False when the packet is no client request.
    static bool BuildReply(const unsigned char* request, std::size_t length, double unixSeconds,
                           unsigned char reply[48]);
    // Seconds since 1900 in the 32-bit NTP era arithmetic (wraps every 2^32 s).
    static std::uint32_t ToNtpSeconds(std::int64_t unixSeconds);

private:
    void Serve();

    int m_socket = -1;
    int m_wake[2] = {-1, -1};  // written by Stop to end the wait at once
    int m_port = 0;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_queries{0};
    std::thread m_thread;
};
