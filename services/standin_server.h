#pragma once
// ldx-standin as an object: opens its storage, seeds the demo accounts, loads
// the demo game data, binds HTTP and SNTP and serves until stopped. Tests run
// it in-process on port 0 with a ":memory:" database.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "game_data.h"
#include "options.h"
#include "sntp_responder.h"
#include "standin_context.h"
#include "storage.h"

namespace httplib {
class Server;
}

// The stand-in's limits, request checks and handlers, on a server that is
// not listening yet.
void ServeStandin(httplib::Server& http, CStandinContext& context);

// Adds the demo accounts of options.AccountsFile() to an empty store.
bool SeedDemoAccounts(CStandinStore& store, const CStandinOptions& options, std::string* why);

class CStandinServer {
public:
    explicit CStandinServer(CStandinOptions options);
    ~CStandinServer();
    CStandinServer(const CStandinServer&) = delete;
    CStandinServer& operator=(const CStandinServer&) = delete;

    // Everything up to listening; serving runs on its own threads.
    bool Start(std::string* why);
    void Stop();

    int HttpPort() const { return m_httpPort; }
    int SntpPort() const { return m_sntp.Port(); }
    // "http://127.0.0.1:PORT"
    const std::string& HttpBase() const { return m_base; }
    // The one line printed once the stand-in listens.
    std::string AddressLine() const;

    CStandinStore& Store() { return m_store; }
    const CStandinOptions& Options() const { return m_options; }

private:
    bool SeedAccounts(std::string* why);
    bool OpenRequestLog(std::string* why);

    CStandinOptions m_options;
    CStandinStore m_store;
    CDemoGameData m_game;
    CSntpResponder m_sntp;
    std::unique_ptr<httplib::Server> m_http;
    std::unique_ptr<CStandinContext> m_context;
    std::thread m_httpThread;
    // --request-log: the file and the lock its writers share.
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> m_requestLog;
    std::mutex m_requestLogMutex;
    int m_httpPort = 0;
    std::string m_base;
};
