#pragma once
// An HTTPS server on loopback (port 0) whose certificate is signed by itself,
// so no client that checks certificates trusts it: the marketplace behind a
// certificate nobody vouches for. It answers every GET and POST with "secret"
// and counts what it served; a client that refuses it is served nothing.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace ldxtest {

class CUntrustedTlsServer {
public:
    CUntrustedTlsServer();
    ~CUntrustedTlsServer();
    CUntrustedTlsServer(const CUntrustedTlsServer&) = delete;
    CUntrustedTlsServer& operator=(const CUntrustedTlsServer&) = delete;

    bool Start();
    // "https://127.0.0.1:PORT"
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    int Served() const { return m_served.load(); }

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    std::atomic<int> m_served{0};
    int m_port = -1;
};

}  // namespace ldxtest
