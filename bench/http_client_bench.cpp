// CDownloader round trips on loopback against an in-process cpp-httplib server.
// Every call opens a fresh easy handle and connection, so these figures are
// mostly connect + request + teardown; compare with bench/http_vs_curl.sh,
// which runs the same requests with the curl program against this binary's
// server (started with --serve).

#include "net/downloader.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

class CBenchServer {
public:
    CBenchServer() {
        m_server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"status\":\"1\",\"content\":\"ok\"}", "application/octet-stream");
        });
        m_server.Get("/large", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_large, "application/octet-stream");
        });
        m_server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "application/octet-stream");
        });
        // Text type: compressed by the server when the client offers gzip.
        m_server.Get("/text", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_text, "application/json");
        });
        m_large.assign(1 << 20, 'x');
        for (int i = 0; m_text.size() < 256 * 1024; ++i)
            m_text += "{\"heroId\":" + std::to_string(i) + ",\"skin\":\"name\"},";
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CBenchServer() {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    void Wait() { m_thread.join(); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::string m_large, m_text;
    int m_port = 0;
};

CBenchServer& Server() {
    static CBenchServer server;
    return server;
}

void BM_GetSmall(benchmark::State& state) {
    CDownloader dl(true);
    const std::string url = Server().Url("/small");
    for (auto _ : state) {
        if (!dl.Post(url, "", "")) state.SkipWithError("request failed");
        benchmark::DoNotOptimize(dl.GetBody());
    }
}
BENCHMARK(BM_GetSmall)->UseRealTime();

void BM_GetLarge1MiB(benchmark::State& state) {
    CDownloader dl(true);
    const std::string url = Server().Url("/large");
    for (auto _ : state) {
        if (!dl.Post(url, "", "")) state.SkipWithError("request failed");
        benchmark::DoNotOptimize(dl.GetBodySize());
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_GetLarge1MiB)->UseRealTime();

void BM_GetGzipText256KiB(benchmark::State& state) {
    CDownloader dl(true);
    const std::string url = Server().Url("/text");
    for (auto _ : state) {
        dl.SetAcceptEncoding("gzip,deflate");
        if (!dl.Post(url, "", "")) state.SkipWithError("request failed");
        benchmark::DoNotOptimize(dl.GetBodySize());
    }
}
BENCHMARK(BM_GetGzipText256KiB)->UseRealTime();

void BM_PostForm(benchmark::State& state) {
    CDownloader dl(true);
    const std::string url = Server().Url("/echo");
    const std::string fields = "data=" + std::string(static_cast<std::size_t>(state.range(0)), 'A');
    for (auto _ : state) {
        if (!dl.Post(url, fields, "")) state.SkipWithError("request failed");
        benchmark::DoNotOptimize(dl.GetBody());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fields.size()));
}
// cpp-httplib refuses form bodies over 8 KiB (413), so stay below that.
BENCHMARK(BM_PostForm)->Arg(64)->Arg(4096)->UseRealTime();

}  // namespace

// --serve: only run the server and print its base URL, for http_vs_curl.sh.
int main(int argc, char** argv) {
    CDownloader::GlobalInit();
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) {
        std::printf("%s\n", Server().Url("").c_str());
        std::fflush(stdout);
        Server().Wait();  // until killed
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
