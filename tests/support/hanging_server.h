#pragma once
// CHangingServer: a loopback HTTP server whose one route takes a request and
// keeps it waiting until the test releases it, for testing that a client
// can give up on a peer that never answers. It releases and stops in its
// destructor, so a failing test cannot leave a handler waiting.

#include <condition_variable>
#include <mutex>
#include <string>

#include "support/http_test_server.h"

namespace ldxtest {

class CHangingServer {
public:
    // GETs of path hang; once released they are answered with body.
    CHangingServer(const std::string& path, std::string body);
    ~CHangingServer();
    CHangingServer(const CHangingServer&) = delete;
    CHangingServer& operator=(const CHangingServer&) = delete;

    bool Start() { return m_server.Start(); }
    std::string Url(const std::string& path) const { return m_server.Url(path); }

    // Blocks until a request has arrived (or the server was released).
    void WaitForRequest();
    // Lets every waiting and later request be answered.
    void Release();

private:
    CHttpTestServer m_server;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_released = false;
};

}  // namespace ldxtest
