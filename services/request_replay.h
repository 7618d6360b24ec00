#pragma once
// The stand-in's handlers without a socket: one raw HTTP request (request
// line, header fields, body) goes in, the raw reply comes out. The same
// parsing and routing the listening server runs, over an in-memory stream;
// the storage is an in-memory database seeded with the demo accounts.

#include <httplib.h>

#include <memory>
#include <string>
#include <string_view>

#include "game_data.h"
#include "options.h"
#include "standin_context.h"
#include "storage.h"

class CStandinReplay : private httplib::Server {
public:
    // base: "http://host:port", the address the handlers put into replies.
    explicit CStandinReplay(CStandinOptions options = {}, std::string base = "http://127.0.0.1:80");
    ~CStandinReplay();
    CStandinReplay(const CStandinReplay&) = delete;
    CStandinReplay& operator=(const CStandinReplay&) = delete;

    // Opens the storage and the demo data and registers every handler.
    bool Start(std::string* why);
    // The reply to one request; the connection counts as closed after it.
    // Empty when the request could not be read far enough to answer.
    std::string Handle(std::string_view request);

    CStandinStore& Store() { return m_store; }
    const CStandinOptions& Options() const { return m_options; }

private:
    CStandinOptions m_options;
    std::string m_base;
    CStandinStore m_store;
    CDemoGameData m_game;
    std::unique_ptr<CStandinContext> m_context;
};
