// How the League of Legends catalogue load grows with the data: the demo
// scripts copied 1, 10 and 100 times over (100x: 16,800 heroes and 164,500
// skins), each copy under hero keys, hero numbers and skin ids of its own,
// fetched from a loopback server and read into the maps as start-up does.
// Linear reading keeps the CPU time per byte flat across the three sizes.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "game/lol.h"
#include "net/downloader.h"
#include "net/json_reader.h"

namespace {

std::string ReadDemoFile(const char* name) {
    const auto dir = std::filesystem::path(__FILE__).parent_path().parent_path() / "services" / "data";
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The JSON document behind a script's marker, and the text around it.
struct Script {
    std::string head;  // up to and including the marker
    CJsonPtr document;
};

Script SplitScript(const std::string& script, const char* marker) {
    const std::size_t at = script.find(marker) + std::string(marker).size();
    return {script.substr(0, at), CJsonPtr(cJSON_Parse(script.substr(at, script.size() - at - 1).c_str()))};
}

std::string Renamed(const std::string& key, int copy) {
    return copy == 0 ? key : key + "_" + std::to_string(copy);
}

// Copy c of every hero: key text "<key>_c", hero number + c * 1000 (the demo
// numbers stay below 1000), skin id + c * 1000000 (ids are number * 1000 + n).
std::string ScaledScript(const Script& script, int copies, bool skins) {
    const cJSON* keys = cJSON_GetObjectItem(script.document.get(), "keys");
    const cJSON* data = cJSON_GetObjectItem(script.document.get(), "data");
    CJsonPtr out(cJSON_CreateObject());
    cJSON* outKeys = cJSON_AddObjectToObject(out.get(), "keys");
    cJSON* outData = cJSON_AddObjectToObject(out.get(), "data");
    int serial = 0;
    for (int copy = 0; copy < copies; ++copy) {
        const cJSON* key = nullptr;
        cJSON_ArrayForEach(key, keys) {
            cJSON_AddStringToObject(outKeys, std::to_string(++serial).c_str(),
                                    Renamed(key->valuestring, copy).c_str());
        }
        const cJSON* hero = nullptr;
        cJSON_ArrayForEach(hero, data) {
            cJSON* entry = cJSON_Duplicate(hero, true);
            const cJSON* element = nullptr;
            if (skins) {
                cJSON_ArrayForEach(element, entry) {
                    cJSON* id = cJSON_GetObjectItem(element, "id");
                    const int scaled = std::atoi(id->valuestring) + copy * 1000000;
                    cJSON_SetValuestring(id, std::to_string(scaled).c_str());
                }
            } else {
                cJSON* number = cJSON_GetObjectItem(entry, "key");
                const int scaled = std::atoi(number->valuestring) + copy * 1000;
                cJSON_SetValuestring(number, std::to_string(scaled).c_str());
            }
            cJSON_AddItemToObject(outData, Renamed(hero->string, copy).c_str(), entry);
        }
    }
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(out.get()), &cJSON_free);
    return script.head + text.get() + ";";
}

// Both scripts at every scale the benchmark asks for, built once each.
class CScaledServer {
public:
    CScaledServer()
        : m_champions(SplitScript(ReadDemoFile("champion.js"), CLol::kChampionMarker)),
          m_skins(SplitScript(ReadDemoFile("skins.js"), CLol::kSkinsMarker)) {
        m_server.Get(R"(/(\d+)/biz/hero/(champion|skins)\.js)",
                     [this](const httplib::Request& req, httplib::Response& res) {
                         const int copies = std::stoi(req.matches[1]);
                         const bool skins = req.matches[2] == "skins";
                         res.set_content(Body(copies, skins), "application/javascript");
                     });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CScaledServer() {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    // The site address whose scripts hold that many copies.
    std::string Site(int copies) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + std::to_string(copies);
    }
    const std::string& Body(int copies, bool skins) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& bodies = skins ? m_skinBodies : m_championBodies;
        auto found = bodies.find(copies);
        if (found == bodies.end())
            found = bodies.emplace(copies, ScaledScript(skins ? m_skins : m_champions, copies, skins)).first;
        return found->second;
    }

private:
    Script m_champions;
    Script m_skins;
    std::mutex m_mutex;
    std::map<int, std::string> m_championBodies;
    std::map<int, std::string> m_skinBodies;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
};

CScaledServer& Server() {
    static CScaledServer server;
    return server;
}

void BM_LoadScaledCatalogue(benchmark::State& state) {
    CDownloader::GlobalInit();
    CDownloader downloader(true);
    const int copies = static_cast<int>(state.range(0));
    const std::string site = Server().Site(copies);
    const std::size_t bytes = Server().Body(copies, false).size() + Server().Body(copies, true).size();
    std::size_t champions = 0;
    std::size_t skins = 0;
    for (auto _ : state) {
        CLol lol(site);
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
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LoadScaledCatalogue)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
