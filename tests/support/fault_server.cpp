/*
 * Serves each loopback connection on its own handler thread and gives it either the upstream's
 * answer or one chosen fault. Serve accepts connections and starts Handle, which reads one
 * request, lets Answer decide and send, then closes the socket. Start must succeed before clients
 * connect, and Stop joins the acceptor before it collects the handlers. Handlers and the test's
 * calls share the counters, socket lists and in-flight table under m_mutex, while m_changed wakes
 * those waiting for a fault or a hang-up. Upstream, classifier and socket traffic run outside that
 * lock, so one slow connection does not hold up the others.
 */
#include "support/fault_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "cipher/cipher.h"
#include "text/encoding.h"

namespace ldxtest {

namespace {

// 100 shifted left by 20 is 104857600 bytes, which the Huge fault sends as 1600 blocks of 65536.
constexpr std::size_t kHugeBytes = std::size_t{100} << 20;
// A client that follows a redirect loop this far has no limit of its own;
// the loop then ends here so the test can say so instead of spinning.
constexpr int kRedirectGiveUp = 500;

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a write to a closed
// connection into an error return; without it SIGPIPE would by default end the whole test program.
bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

const char* Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// The caller's lengthLine says how the body is delimited and must bring its own line end. Every
// reply announces Connection: close, since a handler serves one request and then closes the
// socket.
std::string Head(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                 const std::string& lengthLine) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    return head + lengthLine + "Connection: close\r\n\r\n";
}

std::string Whole(const FaultReply& reply) {
    return Head(reply.status, reply.headers, "Content-Length: " + std::to_string(reply.body.size()) + "\r\n") +
           reply.body;
}

// The hex text of an envelope, without the line end a server may put after it.
std::string HexPart(const std::string& body) { return body.substr(0, body.find("\r\n")); }

// Reads one request: head, a 100 Continue when asked for, then the body its
// Content-Length announces. False when the client left or sent nonsense.
bool ReadRequest(int fd, FaultRequest& request) {
    std::string data;
    char buf[16384];
    std::size_t headEnd = std::string::npos;
    // The head may arrive in pieces, so the search runs over everything gathered so far. One recv
    // may also bring the first bytes of the body, which are kept in data until the head is parsed.
    while (headEnd == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        data.append(buf, static_cast<std::size_t>(n));
        headEnd = data.find("\r\n\r\n");
    }
    std::size_t pos = data.find("\r\n");
    const std::string line = data.substr(0, pos);
    // The target is whatever lies between the first and the last space, so a line with fewer than
    // two spaces is rejected.
    const std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 <= sp1) return false;
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t length = 0;
    // pos stands on the line end before the next header, and headEnd on the one after the last.
    // For "GET /a HTTP/1.1", then "Host: x" and the blank line, pos starts at 15, the header is
    // the 7 characters from 17, and pos becomes 24, which equals headEnd and ends the loop.
    while (pos < headEnd) {
        const std::size_t next = data.find("\r\n", pos + 2);
        const std::string header = data.substr(pos + 2, next - pos - 2);
        pos = next;
        const std::size_t colon = header.find(':');
        if (colon == std::string::npos) continue;
        std::string value = header.substr(colon + 1);
        // A value of blanks alone becomes empty, because find_first_not_of then returns npos and
        // erase removes everything.
        value.erase(0, value.find_first_not_of(" \t"));
        request.headers.emplace_back(header.substr(0, colon), value);
    }
    // Without the header, or with text that is no number, length is 0 and no further body is
    // awaited.
    if (const std::string announced = request.Header("Content-Length"); !announced.empty())
        length = std::strtoul(announced.c_str(), nullptr, 10);
    // Such a client may hold its body back until it sees this interim answer, so it has to go out
    // before the loop below waits for the body.
    if (EqualsNoCase(request.Header("Expect"), "100-continue") && !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
        return false;
    request.body = data.substr(headEnd + 4);
    while (request.body.size() < length) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        request.body.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
// back. With listen false the port stays reserved but takes no connections. On failure the result
// is -1 and port is left unchanged.
int ListenOnLoopback(int& port, bool listen) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listen && ::listen(fd, 64) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

const char* FaultName(Fault fault) {
    switch (fault) {
    case Fault::Pass: return "Pass";
    case Fault::Refused: return "Refused";
    case Fault::Silence: return "Silence";
    case Fault::NotFound: return "NotFound";
    case Fault::ServerError: return "ServerError";
    case Fault::RedirectLoop: return "RedirectLoop";
    case Fault::ShortBody: return "ShortBody";
    case Fault::BrokenGzip: return "BrokenGzip";
    case Fault::StrayHex: return "StrayHex";
    case Fault::OddHex: return "OddHex";
    case Fault::Html: return "Html";
    case Fault::NoStatus: return "NoStatus";
    case Fault::Huge: return "Huge";
    case Fault::Drip: return "Drip";
    }
    return "?";
}

// Kept by hand: a new enumerator has to be added here as well as in FaultName, or tests that walk
// this list will pass it over.
std::vector<Fault> AllFaults() {
    return {Fault::Refused,  Fault::Silence,  Fault::NotFound, Fault::ServerError, Fault::RedirectLoop,
            Fault::ShortBody, Fault::BrokenGzip, Fault::StrayHex, Fault::OddHex,    Fault::Html,
            Fault::NoStatus, Fault::Huge,     Fault::Drip};
}

std::string FaultRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return {};
}

std::string FaultRequest::Query() const {
    const std::size_t mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

CFaultServer::CFaultServer(Upstream upstream, std::string transportKey)
    : m_upstream(std::move(upstream)), m_transportKey(std::move(transportKey)) {}

// Destroying a joinable std::thread ends the program, so the threads must be joined here at the
// latest. After an earlier Stop this finds no thread to join and both sockets at -1.
CFaultServer::~CFaultServer() { Stop(); }

CFaultServer::Upstream CFaultServer::ForwardTo(const std::string& base) {
    // base is captured by copy, so the function may outlive the argument. Each call makes its own
    // client, so handler threads forwarding at the same time share no connection.
    return [base](const FaultRequest& request) {
        httplib::Client client(base);
        client.set_read_timeout(30, 0);
        httplib::Headers headers;
        std::string contentType;
        for (const auto& [name, value] : request.headers) {
            // Taken out of the header list because Post receives the content type as an argument
            // of its own.
            if (EqualsNoCase(name, "Content-Type")) {
                contentType = value;
                continue;
            }
            // The stand-in answers plainly; length and connection are ours.
            if (EqualsNoCase(name, "Host") || EqualsNoCase(name, "Content-Length") ||
                EqualsNoCase(name, "Accept-Encoding") || EqualsNoCase(name, "Connection") ||
                EqualsNoCase(name, "Expect"))
                continue;
            headers.emplace(name, value);
        }
        // Any method other than POST is forwarded as a GET, without its body.
        httplib::Result result = request.method == "POST"
                                     ? client.Post(request.target, headers, request.body, contentType)
                                     : client.Get(request.target, headers);
        FaultReply reply;
        // No answer at all from the real server reaches the client as a 502 with an empty body.
        if (!result) {
            reply.status = 502;
            return reply;
        }
        reply.status = result->status;
        reply.body = result->body;
        // Only these headers are passed on, and repeated ones such as several Set-Cookie lines
        // stay separate entries. Whole works out the length afresh from the body.
        for (const auto& [name, value] : result->headers)
            if (EqualsNoCase(name, "Content-Type") || EqualsNoCase(name, "Set-Cookie") ||
                EqualsNoCase(name, "Location"))
                reply.headers.emplace_back(name, value);
        return reply;
    };
}

bool CFaultServer::Start() {
    m_listenFd = ListenOnLoopback(m_port, true);
    m_refusedFd = ListenOnLoopback(m_refusedPort, false);
    // When just one of the two sockets could be opened, it stays open until Stop closes it. No
    // thread has been started at this point.
    if (m_listenFd < 0 || m_refusedFd < 0) return false;
    m_acceptor = std::thread([this] { Serve(); });
    return true;
}

void CFaultServer::Stop() {
    m_stop = true;
    // The acceptor goes first: once it has ended, no new handler can be added after the list is
    // taken below.
    if (m_acceptor.joinable()) m_acceptor.join();
    std::vector<std::thread> handlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Wakes handlers blocked reading a client that never finishes.
        for (int fd : m_openFds) ::shutdown(fd, SHUT_RDWR);
        // The threads are moved out so they can be joined without the lock. Each handler needs
        // m_mutex to finish, so joining while holding it would deadlock. The swap also leaves the
        // member list empty for a second Stop.
        handlers.swap(m_handlers);
    }
    m_changed.notify_all();
    for (std::thread& handler : handlers) handler.join();
    for (int* fd : {&m_listenFd, &m_refusedFd})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void CFaultServer::SetClassifier(Classifier classifier) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_classifier = std::move(classifier);
}

void CFaultServer::SetMarkerHeader(std::string name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_markerHeader = std::move(name);
}

int CFaultServer::FaultedCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faulted;
}

// Neither condition is ever reset, so once one request has been faulted, later calls return true
// at once.
bool CFaultServer::WaitForFaulted(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_faultedHeld || m_faulted > 0; });
}

bool CFaultServer::FaultedClientGone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faultedClientGone;
}

void CFaultServer::HangUp() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Hold compares this count with the one it saw on entry, so a hang-up ends the replies
        // being held now and leaves later ones alone.
        ++m_hangUps;
    }
    m_changed.notify_all();
}

int CFaultServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int CFaultServer::Overlaps() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_overlaps.size());
}

std::vector<std::string> CFaultServer::OverlapNotes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_overlaps;
}

void CFaultServer::Serve() {
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        // The 20 ms limit lets the loop notice m_stop even when no client connects.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The socket is listed before its thread starts and under the same lock, so Handle finds
        // it there when it removes it, and Stop can shut it down. Finished threads stay in
        // m_handlers until Stop joins them.
        m_openFds.push_back(fd);
        m_handlers.emplace_back([this, fd] { Handle(fd); });
    }
}

void CFaultServer::Handle(int fd) {
    FaultRequest request;
    if (ReadRequest(fd, request)) Answer(fd, request);
    // Removal and close happen under one lock. Otherwise Stop could shut down a descriptor number
    // that was already closed and given to another connection.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openFds.erase(std::find(m_openFds.begin(), m_openFds.end(), fd));
    ::close(fd);
}

bool CFaultServer::ClientHungUp(int fd) {
    // A timeout of 0 makes this a check that does not block. POLLRDHUP also reports a client that
    // has only shut down its sending side.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void CFaultServer::Answer(int fd, const FaultRequest& request) {
    FaultChoice choice;
    std::string marker;
    Classifier classifier;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied so that it can be called after the lock is released. A classifier may then ask
        // this server for its counts, which would deadlock on the mutex if it were still held.
        classifier = m_classifier;
        ++m_requests;
        if (!m_markerHeader.empty()) marker = request.Header(m_markerHeader);
        if (!marker.empty()) {
            // A request whose client has hung up is no longer out for that
            // client, though its answer here may still be on the way: a
            // client that aborts one request and sends the next has closed
            // the first connection before the next one's request arrives.
            std::vector<int>& out = m_inFlight[marker];
            if (std::any_of(out.begin(), out.end(), [](int other) { return !ClientHungUp(other); }))
                m_overlaps.push_back(marker + ": " + request.method + " " + request.Path() + " while another was out");
            out.push_back(fd);
        }
    }
    if (classifier) choice = classifier(request);
    // Must run exactly once for each marked request, and before Handle closes the socket: the
    // table would otherwise keep a number the system may reuse. Requests without a marker were
    // never entered.
    const auto leave = [this, &marker, fd] {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (marker.empty()) return;
        std::vector<int>& out = m_inFlight[marker];
        out.erase(std::find(out.begin(), out.end(), fd));
    };

    if (choice.fault == Fault::Pass) {
        if (const int delay = m_replyDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        const FaultReply reply = m_upstream(request);
        leave();  // before the reply starts: the client cannot have it yet
        SendAll(fd, Whole(reply));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_faulted;
    }
    m_changed.notify_all();
    // A silent or dripping request still keeps its client waiting, so it counts as in flight until
    // Hold returns. The other faults leave before their reply starts, as a passed request does.
    if (choice.fault != Fault::Silence && choice.fault != Fault::Drip) leave();
    SendFault(fd, request, choice);
    if (choice.fault == Fault::Silence || choice.fault == Fault::Drip) leave();
}

void CFaultServer::SendFault(int fd, const FaultRequest& request, const FaultChoice& choice) {
    FaultReply reply;
    switch (choice.fault) {
    case Fault::Pass: return;
    case Fault::Refused:
        // One listener cannot refuse some connections and take others, so the
        // client is sent on to a port that is bound but not listening: its
        // connection there is refused, as a dead server's would be.
        reply.status = 307;
        // Status 307 makes the client repeat the same method and body at the new address, so a
        // POST stays a POST.
        reply.headers.emplace_back("Location", "http://127.0.0.1:" + std::to_string(m_refusedPort) + request.target);
        SendAll(fd, Whole(reply));
        return;
    case Fault::Silence: Hold(fd, ""); return;
    case Fault::NotFound:
    case Fault::ServerError:
        reply.status = choice.fault == Fault::NotFound ? 404 : 500;
        reply.body = reply.status == 404 ? "not found" : "internal error";
        SendAll(fd, Whole(reply));
        return;
    case Fault::RedirectLoop:
        // Answer has already counted this hop. With no other faults, requests 1 to 500 are
        // redirected and the 501st gets the 404. Other faults on this server use up the same
        // allowance.
        if (FaultedCount() > kRedirectGiveUp) {
            reply.status = 404;
        } else {
            reply.status = 302;
            reply.headers.emplace_back("Location", request.target);
        }
        SendAll(fd, Whole(reply));
        return;
    case Fault::ShortBody: {
        // An upstream body of 100 bytes becomes 108, while the head announces 216. The socket
        // closes after the 108, so the client sees the body end early.
        const std::string body = m_upstream(request).body + "and more";
        SendAll(fd, Head(200, {}, "Content-Length: " + std::to_string(body.size() * 2) + "\r\n") + body);
        return;
    }
    case Fault::BrokenGzip:
        reply.headers.emplace_back("Content-Encoding", "gzip");
        // The explicit length 4 keeps the zero byte, at which a plain C string would end. The
        // start looks like gzip, so a client fails while unpacking and not at the first bytes.
        reply.body = std::string("\x1f\x8b\x08\x00", 4) + "these bytes were never compressed";
        SendAll(fd, Whole(reply));
        return;
    case Fault::StrayHex:
    case Fault::OddHex: {
        std::string hex = choice.envelope ? HexPart(m_upstream(request).body) : std::string("4C64783137");
        // With the fixed text of 10 characters, StrayHex gives "4C647G83137" and OddHex gives
        // "4C6478313". Empty text becomes "G" or stays empty, since pop_back on an empty string is
        // undefined.
        if (choice.fault == Fault::StrayHex)
            hex.insert(hex.size() / 2, 1, 'G');
        else if (!hex.empty())
            hex.pop_back();
        reply.body = hex;
        SendAll(fd, Whole(reply));
        return;
    }
    case Fault::Html:
        reply.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
        reply.body = "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>"
                     "<body><h1>Bad Gateway</h1><p>The service is down for maintenance.</p></body></html>";
        SendAll(fd, Whole(reply));
        return;
    case Fault::NoStatus: {
        const std::string json = R"({"content":"没有状态","message":"没有状态","list":{}})";
        // If enciphering fails, the body is empty.
        reply.body = choice.envelope ? EncryptText(json, m_transportKey).value_or("") : json;
        SendAll(fd, Whole(reply));
        return;
    }
    case Fault::Huge: {
        if (!SendAll(fd, Head(200, {}, "Transfer-Encoding: chunked\r\n"))) return;
        const std::string block(std::size_t{1} << 16, '7');
        char size[32];
        // Each chunk starts with its size in hex, here 10000 for 65536 bytes. The block size never
        // changes, so the line is made once.
        std::snprintf(size, sizeof size, "%zx\r\n", block.size());
        // m_stop is checked before each block so that Stop need not wait for the full amount. A
        // client that leaves ends the loop through SendAll.
        for (std::size_t sent = 0; sent < kHugeBytes && !m_stop; sent += block.size())
            if (!SendAll(fd, size + block + "\r\n")) return;
        SendAll(fd, "0\r\n\r\n");
        return;
    }
    case Fault::Drip: {
        const std::string body(100000, '7');
        if (!SendAll(fd, Head(200, {}, "Content-Length: " + std::to_string(body.size()) + "\r\n"))) return;
        Hold(fd, body);
        return;
    }
    }
}

void CFaultServer::Hold(int fd, const std::string& dripBody) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Taken under the lock, so a HangUp from here on is seen as a changed count.
    const unsigned hangUps = m_hangUps;
    m_faultedHeld = true;
    m_changed.notify_all();
    std::size_t dripped = 0;
    while (!m_stop && m_hangUps == hangUps) {
        // The socket is polled and written without the lock, so the test can still read counts or
        // call HangUp meanwhile.
        lock.unlock();
        bool gone = ClientHungUp(fd);
        // Sends one byte per round. Once the body is used up, or for Silence with its empty body,
        // the loop only watches the client.
        if (!gone && dripped < dripBody.size()) gone = !SendAll(fd, dripBody.substr(dripped++, 1));
        lock.lock();
        if (gone) {
            m_faultedClientGone = true;
            m_changed.notify_all();
            return;
        }
        // The wait sets the pace of the drip, about 20 bytes a second, so the 100000 bytes would
        // take well over an hour. It also has to time out because a client closing its end does
        // not signal m_changed.
        m_changed.wait_for(lock, std::chrono::milliseconds(50));
    }
}

}  // namespace ldxtest
