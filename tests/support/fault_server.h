#pragma once
// CFaultServer: a scripted loopback HTTP server for fault tests. Each request
// is read whole and then either answered by the upstream (a function, or a
// forward to a real server such as the stand-in) or given one chosen fault:
// a refused connection, silence, an error status, a redirect loop, a body
// cut short, broken gzip, an envelope that does not open, HTML, a huge body
// or a slow drip. It listens on 127.0.0.1, port 0, one thread per connection,
// and ends every connection and thread in Stop (and its destructor), so a
// failing test cannot leave a client or a handler waiting.
//
// It also counts the requests in flight per client marker (the value of a
// header the test names): a request is in flight from the moment it has been
// read until its reply starts. Two at once under one marker are an overlap.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ldxtest {

enum class Fault {
    Pass,          // the upstream's answer
    Refused,       // the connection is refused (see Serve for how)
    Silence,       // accepted and read, never answered
    NotFound,      // 404
    ServerError,   // 500
    RedirectLoop,  // 302 back to the same address, for ever
    ShortBody,     // fewer bytes than its Content-Length, then closed
    BrokenGzip,    // Content-Encoding: gzip over bytes that are no gzip
    StrayHex,      // the envelope's hex with a character that is no hex digit
    OddHex,        // the envelope's hex one character short
    Html,          // an HTML page with status 200
    NoStatus,      // JSON without "status" (enciphered where the reply is)
    Huge,          // 100 MB, length not announced
    Drip,          // a valid head, then the body one byte at a time, slowly
};
const char* FaultName(Fault fault);
// Every fault but Pass, in declaration order.
std::vector<Fault> AllFaults();

struct FaultRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Empty when absent; names compare without case.
    std::string Header(const std::string& name) const;
    std::string Path() const { return target.substr(0, target.find('?')); }
    std::string Query() const;
};

struct FaultReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides length and connection
};

// What the classifier decides for one request.
struct FaultChoice {
    Fault fault = Fault::Pass;
    // The reply is a marketplace envelope (hex of enciphered JSON): the hex
    // faults spoil the upstream's envelope and NoStatus enciphers its JSON.
    bool envelope = false;
};

class CFaultServer {
public:
    using Upstream = std::function<FaultReply(const FaultRequest&)>;
    using Classifier = std::function<FaultChoice(const FaultRequest&)>;

    // transportKey enciphers the NoStatus JSON of envelope replies.
    CFaultServer(Upstream upstream, std::string transportKey);
    ~CFaultServer();
    CFaultServer(const CFaultServer&) = delete;
    CFaultServer& operator=(const CFaultServer&) = delete;

    // An upstream that forwards to a server at base ("http://127.0.0.1:PORT").
    static Upstream ForwardTo(const std::string& base);

    bool Start();
    void Stop();
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Without a classifier every request passes.
    void SetClassifier(Classifier classifier);
    // Header whose value marks the client a request came through.
    void SetMarkerHeader(std::string name);

    // Requests that got a fault other than Pass (each hop of a redirect loop counts).
    int FaultedCount() const;
    // Blocks until a faulted request is being answered by silence or a drip
    // (or already has been answered otherwise); false when none came in time.
    bool WaitForFaulted(int timeoutMs);
    // Whether a silent or dripping reply's client has gone (closed its end).
    bool FaultedClientGone() const;
    // Closes every silent or dripping connection: the client sees the reply end.
    void HangUp();

    int RequestCount() const;
    // Requests seen while another of the same marker was in flight.
    int Overlaps() const;
    std::vector<std::string> OverlapNotes() const;
    // Holds each reply this long before it starts, widening any overlap.
    void SetReplyDelayMs(int ms) { m_replyDelayMs = ms; }

private:
    void Serve();
    void Handle(int fd);
    void Answer(int fd, const FaultRequest& request);
    // Whether the client has closed its end of the connection.
    static bool ClientHungUp(int fd);
    void SendFault(int fd, const FaultRequest& request, const FaultChoice& choice);
    // Waits on a hung connection until HangUp, Stop or the client leaves.
    void Hold(int fd, const std::string& dripBody);

    Upstream m_upstream;
    std::string m_transportKey;
    int m_listenFd = -1;
    int m_refusedFd = -1;  // bound, never listening: connecting there is refused
    int m_port = -1;
    int m_refusedPort = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_replyDelayMs{0};
    std::thread m_acceptor;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Classifier m_classifier;
    std::string m_markerHeader;
    std::vector<std::thread> m_handlers;
    std::vector<int> m_openFds;
    std::vector<int> m_heldFds;
    // The connections of the requests each marker has out, by their sockets.
    std::map<std::string, std::vector<int>> m_inFlight;
    int m_requests = 0;
    int m_faulted = 0;
    bool m_faultedHeld = false;
    bool m_faultedClientGone = false;
    std::vector<std::string> m_overlaps;
    unsigned m_hangUps = 0;
};

}  // namespace ldxtest
