#pragma once
// Loopback HTTP servers for tests. Both listen on 127.0.0.1, port 0, on their
// own thread and stop in their destructor, so a failing test cannot leave one
// running.
//
// CHttpTestServer: a cpp-httplib server that also records every request its
// handlers see (method, path, headers, body, multipart parts).
// CRawHttpCapture: keeps the exact bytes of each request (header order and
// spelling included) and answers every one with a fixed 200 reply.

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ldxtest {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;             // names compare without case
    httplib::MultipartFormDataMap files;  // multipart parts by name
    std::string target;                   // path and query exactly as sent

    bool HasHeader(const std::string& name) const { return headers.count(name) != 0; }
    // Empty when absent.
    std::string Header(const std::string& name) const;
};

class CHttpTestServer {
public:
    using Handler = httplib::Server::Handler;

    CHttpTestServer() = default;
    ~CHttpTestServer();
    CHttpTestServer(const CHttpTestServer&) = delete;
    CHttpTestServer& operator=(const CHttpTestServer&) = delete;

    // Register routes before Start. Every request a route handles is recorded
    // before the handler runs.
    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    // For what the two above do not cover; such routes are not recorded.
    httplib::Server& Raw() { return m_server; }

    // Binds 127.0.0.1 on a free port and serves on a thread. False when no
    // port could be bound.
    bool Start();
    void Stop();

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path) const;

    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount() const;
    // The last recorded request; an empty record when there is none.
    RecordedRequest LastRequest() const;
    void ClearRequests();

private:
    Handler Recorded(Handler handler);

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
};

class CRawHttpCapture {
public:
    CRawHttpCapture() = default;
    ~CRawHttpCapture();
    CRawHttpCapture(const CRawHttpCapture&) = delete;
    CRawHttpCapture& operator=(const CRawHttpCapture&) = delete;

    bool Start();
    void Stop();

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;

    // Raw request bytes (head and body), one entry per request, in order.
    std::vector<std::string> Requests() const;

private:
    void Serve();
    void HandleConnection(int fd);

    int m_listenFd = -1;
    int m_port = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

// The header lines of a raw request, in the order sent, without the request
// line and without line ends.
std::vector<std::string> RawHeaderLines(const std::string& rawRequest);

}  // namespace ldxtest
