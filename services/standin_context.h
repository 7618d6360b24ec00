#pragma once
// What every handler of the stand-in shares: its options, storage, demo data
// and the base address under which it is reached.

#include <ctime>
#include <string>

#include "game_data.h"
#include "options.h"
#include "storage.h"

struct CStandinContext {
    const CStandinOptions& options;
    CStandinStore& store;
    const CDemoGameData& game;
    std::string base;  // "http://host:port", no trailing slash
};

namespace httplib {
class Server;
}

void RegisterMarketHandlers(httplib::Server& server, CStandinContext& context);
void RegisterGameHandlers(httplib::Server& server, CStandinContext& context);
void RegisterPages(httplib::Server& server, CStandinContext& context);
