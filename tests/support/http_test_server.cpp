/*
 * Runs two loopback servers, each accepting on a thread of its own while the test reads recorded
 * requests as copies taken under a mutex. The first wraps each handler given to Get or Post so
 * that the request is stored before the handler answers. The second works on bare sockets: it
 * takes one connection at a time, reads the bytes, stores them and sends a fixed reply. Both learn
 * their port in Start, so Url is meaningful only after Start has succeeded.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "text/encoding.h"

namespace ldxtest {

std::string RecordedRequest::Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

CHttpTestServer::~CHttpTestServer() { Stop(); }

CHttpTestServer::Handler CHttpTestServer::Recorded(Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        {
            // The lock covers only the recording, so a handler may block, or call Requests itself,
            // without holding up other threads.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back({req.method, req.path, req.body, req.headers, req.files, req.target});
        }
        handler(req, res);
    };
}

void CHttpTestServer::Get(const std::string& pattern, Handler handler) {
    m_server.Get(pattern, Recorded(std::move(handler)));
}

void CHttpTestServer::Post(const std::string& pattern, Handler handler) {
    m_server.Post(pattern, Recorded(std::move(handler)));
}

bool CHttpTestServer::Start() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) return false;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() before the accept loop runs would be lost and the join would hang.
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void CHttpTestServer::Stop() {
    // Makes a second Stop, or one without a successful Start, do nothing; the destructor relies on
    // this after an explicit Stop.
    if (!m_thread.joinable()) return;
    m_server.stop();
    m_thread.join();
}

std::string CHttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<RecordedRequest> CHttpTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::size_t CHttpTestServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

RecordedRequest CHttpTestServer::LastRequest() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.empty() ? RecordedRequest{} : m_requests.back();
}

void CHttpTestServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

CRawHttpCapture::~CRawHttpCapture() { Stop(); }

bool CRawHttpCapture::Start() {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it chose.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 8) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_port = ntohs(addr.sin_port);
    // Cleared before the thread starts, so that Start works again after a Stop.
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CRawHttpCapture::Stop() {
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    // Closed only after the join, because Serve polls and accepts on this descriptor until it
    // ends.
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
}

std::string CRawHttpCapture::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> CRawHttpCapture::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void CRawHttpCapture::Serve() {
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        // The 50 ms timeout brings the loop back to check m_stop even when no client connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        HandleConnection(fd);
        ::close(fd);
    }
}

void CRawHttpCapture::HandleConnection(int fd) {
    // One request per connection: read the head, then as much body as
    // Content-Length announces, giving up after a quiet second.
    std::string data;
    // npos means the end of the head has not been seen; as the largest size_t it also keeps the
    // loop reading.
    std::size_t wanted = std::string::npos;
    char buf[4096];
    while (data.size() < wanted) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        const std::size_t headEnd = data.find("\r\n\r\n");
        if (wanted == std::string::npos && headEnd != std::string::npos) {
            std::size_t bodyLen = 0;
            // headEnd + 2 keeps the line end of the last header, without which RawHeaderLines
            // would drop that line.
            for (const std::string& line : RawHeaderLines(data.substr(0, headEnd + 2))) {
                if (line.size() > 15 && EqualsNoCase(std::string_view(line).substr(0, 15), "content-length:"))
                    bodyLen = std::strtoul(line.c_str() + 15, nullptr, 10);
            }
            // With headEnd at 60 and a Content-Length of 5, wanted is 60 + 4 + 5 = 69 bytes;
            // without that header it is 64 and reading stops after the head.
            wanted = headEnd + 4 + bodyLen;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stored even when reading stopped early, with whatever bytes arrived. Storing before the
        // reply means that a client holding its answer can already find its request in Requests.
        m_requests.push_back(data);
    }
    static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    ::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
}

std::vector<std::string> RawHeaderLines(const std::string& rawRequest) {
    std::vector<std::string> lines;
    std::size_t pos = rawRequest.find("\r\n");  // skip the request line
    while (pos != std::string::npos) {
        pos += 2;
        const std::size_t end = rawRequest.find("\r\n", pos);
        // An empty line ends the head; a last line without a line end is not returned.
        if (end == std::string::npos || end == pos) break;
        lines.push_back(rawRequest.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

}  // namespace ldxtest
