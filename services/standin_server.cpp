#include "standin_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <vector>
#include <fstream>
#include <sstream>

#include "market_protocol.h"
#include "password_hash.h"

namespace {

// Large enough for any listing and for a picture a little over the cap, so
// that an oversize screenshot gets the marketplace's own refusal.
constexpr std::size_t kPayloadLimit = 16 * 1024 * 1024;

// Request threads. A kept-alive connection holds its thread while it waits
// for the next request, so the pool must be larger than the number of
// clients that talk at once (the load benchmark runs 50 sellers); the HTTP
// library's default is 8.
constexpr std::size_t kRequestThreads = 96;

// A Range header with several ranges would make the reply a copy of the
// entity for each of them: a 4 MB picture asked for two thousand times in one
// small request. Such a header is ignored and the whole entity sent with 200,
// as a server may always do; one range is still served with 206.
//
// The HTTP library bounds each header line but not how many there are; a
// client that sends a megabyte of them gets 431 before any handler runs.
constexpr std::size_t kHeaderBytesLimit = 64 * 1024;

httplib::Server::HandlerResponse CheckRequestHead(const httplib::Request& req, httplib::Response& res) {
    std::size_t headerBytes = 0;
    for (const auto& [name, value] : req.headers) headerBytes += name.size() + value.size() + 4;
    if (headerBytes > kHeaderBytesLimit) {
        res.status = 431;
        res.set_content("request header fields too large\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (req.ranges.size() > 1) {
        // The server hands its handlers its own, mutable request object; the
        // pre-routing hook is the one place before the reply is cut to ranges.
        const_cast<httplib::Request&>(req).ranges.clear();
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

std::string HostForAddresses(const std::string& listenHost) {
    if (listenHost == "0.0.0.0" || listenHost.empty()) return "127.0.0.1";
    return listenHost;
}

}  // namespace

CStandinServer::CStandinServer(CStandinOptions options) : m_options(std::move(options)) {}

CStandinServer::~CStandinServer() { Stop(); }

void ServeStandin(httplib::Server& http, CStandinContext& context) {
    http.set_payload_max_length(kPayloadLimit);
    http.set_pre_routing_handler(CheckRequestHead);
    RegisterMarketHandlers(http, context);
    RegisterGameHandlers(http, context);
    RegisterPages(http, context);
}

bool CStandinServer::SeedAccounts(std::string* why) { return SeedDemoAccounts(m_store, m_options, why); }

bool SeedDemoAccounts(CStandinStore& store, const CStandinOptions& options, std::string* why) {
    if (store.CountAccounts() > 0) return true;
    const std::string path = options.AccountsFile();
    CJsonPtr root = ReadJsonFile(path, why);
    if (!root) {
        if (why) *why = "the demo accounts: " + *why;
        return false;
    }
    const cJSON* accounts = cJSON_GetObjectItemCaseSensitive(root.get(), "accounts");
    if (!cJSON_IsArray(accounts)) {
        if (why) *why = path + " has no \"accounts\" array";
        return false;
    }
    auto text_of = [](const cJSON* object, const char* key) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
        return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
    };
    // The hashes are slow on purpose; make them side by side.
    std::vector<std::pair<CAccountRecord, std::future<std::string>>> pending;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, accounts) {
        CAccountRecord account;
        account.name = text_of(item, "name");
        const cJSON* status = cJSON_GetObjectItemCaseSensitive(item, "signin_status");
        account.signinStatus = cJSON_IsNumber(status) ? status->valueint : 1;
        account.signinMessage = text_of(item, "signin_message");
        account.qq = text_of(item, "qq");
        account.banned = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(item, "banned"));
        account.banReason = text_of(item, "ban_reason");
        account.banEnd = text_of(item, "ban_end");
        pending.emplace_back(account, std::async(std::launch::async, HashPassword, text_of(item, "password")));
    }
    for (auto& [account, hash] : pending) {
        if (account.name.empty() || !store.AddAccountWithHash(account, hash.get())) {
            if (why) *why = "cannot add demo account \"" + account.name + "\"";
            return false;
        }
    }
    return true;
}

bool CStandinServer::Start(std::string* why) {
    if (m_options.dbPath != ":memory:") {
        std::filesystem::path parent = std::filesystem::path(m_options.dbPath).parent_path();
        std::error_code ignored;
        if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    }
    if (!m_store.Open(m_options.dbPath, why)) return false;
    if (!SeedAccounts(why)) return false;
    if (!m_game.Load(m_options.dataDir + "/demo_roles.json", why)) return false;

    m_http = std::make_unique<httplib::Server>();
    m_http->new_task_queue = [] { return new httplib::ThreadPool(kRequestThreads); };
    // A reply's head and body leave in separate writes; with Nagle's delay
    // the body would wait for the client's delayed acknowledgement of the
    // head, some 40 ms for every request after the first on a kept-alive
    // connection.
    m_http->set_tcp_nodelay(true);
    if (m_options.slowUploadRate) {
        // A slow reader is only seen as one while the kernel does not buffer
        // the whole upload for it: a small receive buffer, set before listen,
        // is what every accepted connection gets.
        m_http->set_socket_options([](socket_t sock) {
            httplib::default_socket_options(sock);
            const int size = 16 * 1024;
            ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        });
    }
    int port = m_options.httpPort == 0 ? m_http->bind_to_any_port(m_options.listenHost)
                                       : (m_http->bind_to_port(m_options.listenHost, m_options.httpPort)
                                              ? m_options.httpPort
                                              : -1);
    if (port <= 0) {
        if (why) *why = "cannot listen on " + m_options.listenHost + ":" + std::to_string(m_options.httpPort);
        return false;
    }
    m_httpPort = port;
    m_base = "http://" + HostForAddresses(m_options.listenHost) + ":" + std::to_string(port);
    m_context = std::make_unique<CStandinContext>(CStandinContext{m_options, m_store, m_game, m_base});
    ServeStandin(*m_http, *m_context);
    // How many time queries came (tests of a silent time server read it).
    m_http->Get("/sntp-queries", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::to_string(m_sntp.Queries()) + "\n", "text/plain");
    });
    m_sntp.SetSilent(m_options.silentSntp);
    if (!m_options.requestLog.empty() && !OpenRequestLog(why)) return false;

    if (!m_sntp.Start(m_options.listenHost, m_options.sntpPort, why)) {
        m_http->stop();
        return false;
    }
    if (!m_options.writeConfig.empty() &&
        !WriteProgramConfig(m_options.writeConfig, m_options, m_base, m_sntp.Port(), why)) {
        Stop();
        return false;
    }
    m_httpThread = std::thread([this] { m_http->listen_after_bind(); });
    // Not ready, and not stoppable, until the listening loop runs: a stop that
    // came before would be lost and leave the loop running for ever.
    for (int waited = 0; !m_http->is_running() && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool CStandinServer::OpenRequestLog(std::string* why) {
    m_requestLog.reset(std::fopen(m_options.requestLog.c_str(), "ab"));
    if (!m_requestLog) {
        if (why) *why = "cannot open the request log " + m_options.requestLog;
        return false;
    }
    // Written once the reply has gone, so a request and its body are whole.
    m_http->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        std::string entry = req.method + " " + req.target + " -> " + std::to_string(res.status) + "\n";
        for (const auto& [name, value] : req.headers) {
            // Which side port the client used, and when, differ between runs.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
                continue;
            entry += name + ": " + value + "\n";
        }
        entry += "\n" + req.body + "\n--- end of request\n";
        std::lock_guard<std::mutex> lock(m_requestLogMutex);
        std::fwrite(entry.data(), 1, entry.size(), m_requestLog.get());
        std::fflush(m_requestLog.get());
    });
    return true;
}

void CStandinServer::Stop() {
    if (m_http) {
        m_http->stop();
        if (m_httpThread.joinable()) m_httpThread.join();
    }
    m_sntp.Stop();
}

std::string CStandinServer::AddressLine() const {
    return "ldx-standin http=" + m_base + " sntp=" + HostForAddresses(m_options.listenHost) + ":" +
           std::to_string(m_sntp.Port());
}
