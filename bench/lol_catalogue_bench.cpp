// Start-up cost of the League of Legends catalogue: both demo scripts fetched
// from a loopback server and read into the maps, as start-up does once.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "game/lol.h"
#include "net/downloader.h"

namespace {

std::string ReadDemoFile(const char* name) {
    const auto dir = std::filesystem::path(__FILE__).parent_path().parent_path() / "services" / "data";
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo scripts on 127.0.0.1, port 0, for the whole run.
class CScriptServer {
public:
    CScriptServer() : m_champions(ReadDemoFile("champion.js")), m_skins(ReadDemoFile("skins.js")) {
        m_server.Get(CLol::kChampionPath, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_champions, "application/javascript");
        });
        m_server.Get(CLol::kSkinsPath, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_skins, "application/javascript");
        });
        // The socket listens once bound, so requests made before the thread
        // runs wait in the backlog.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop before the loop runs would be lost.
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CScriptServer() {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    std::string Site() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::size_t Bytes() const { return m_champions.size() + m_skins.size(); }

private:
    std::string m_champions;
    std::string m_skins;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
};

CScriptServer& Server() {
    static CScriptServer server;
    return server;
}

void BM_LoadDemoCatalogue(benchmark::State& state) {
    CDownloader::GlobalInit();
    CDownloader downloader(true);
    std::size_t champions = 0;
    std::size_t skins = 0;
    for (auto _ : state) {
        CLol lol(Server().Site());
        lol.SetDownloader(&downloader);
        if (!lol.PrepareReader() || !lol.LoadChampions() || !lol.LoadSkins()) {
            state.SkipWithError("catalogue did not load");
            break;
        }
        champions = lol.Champions().size();
        skins = lol.Skins().size();
        benchmark::DoNotOptimize(lol.Skins());
    }
    state.counters["champions"] = static_cast<double>(champions);
    state.counters["skins"] = static_cast<double>(skins);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Server().Bytes()));
}
BENCHMARK(BM_LoadDemoCatalogue)->Unit(benchmark::kMillisecond);

// Reading skins.js alone into the map, without the transfer.
void BM_ReadSkinsScript(benchmark::State& state) {
    const std::string script = ReadDemoFile("skins.js");
    for (auto _ : state) {
        CLol lol;
        lol.PrepareReader();
        if (!lol.ReadSkins(script)) {
            state.SkipWithError("skins.js is not read");
            break;
        }
        benchmark::DoNotOptimize(lol.Skins());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_ReadSkinsScript)->Unit(benchmark::kMillisecond);

// For comparison: what building cJSON's whole tree of the same document costs.
void BM_CJsonTreeOfSkins(benchmark::State& state) {
    const std::string script = ReadDemoFile("skins.js");
    const std::size_t start = script.find(CLol::kSkinsMarker) + std::string(CLol::kSkinsMarker).size();
    const std::string document = script.substr(start, script.size() - start - 1);
    for (auto _ : state) {
        cJSON* tree = cJSON_Parse(document.c_str());
        if (tree == nullptr) {
            state.SkipWithError("skins.js does not parse");
            break;
        }
        benchmark::DoNotOptimize(tree);
        cJSON_Delete(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_CJsonTreeOfSkins)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
