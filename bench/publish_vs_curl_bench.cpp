// Benchmark (not a test): the screenshot upload and the listing publish as the
// program makes them (UploadScreenshot and SendListing over a CDownloader, the
// calls the publish window's workers run), beside the same requests made by the
// curl program (-F for the upload, -d for the publish) against the same
// stand-in: same address, same bytes, each request on a new connection.
//
//   publish_vs_curl_bench CONFIG [ROUNDS] [REQUESTS]
//
// CONFIG is the file ldx-standin --write-config wrote (bench/publish_vs_curl.sh
// starts the stand-in and runs this). Each round makes REQUESTS requests of
// each kind with the program's client, then with one curl process, then one
// curl request alone; the two sides take turns. curl's cost per request is
// (median run of REQUESTS - median run of one) / (REQUESTS - 1): its start-up
// is left out, as ours is. Wall time and CPU time (user+system; ours from getrusage of this
// process, curl's from wait4) per request, medians and ranges over the rounds.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "config/settings.h"
#include "market/cipher.h"
#include "market/listing.h"
#include "market/protocol.h"
#include "market/request.h"
#include "net/downloader.h"

namespace {

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

double CpuMs(const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Runs fn count times in this process.
Cost Ours(int count, const std::function<bool()>& fn) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        if (!fn()) {
            std::fprintf(stderr, "publish_vs_curl_bench: the program's request failed\n");
            std::exit(1);
        }
    const auto t1 = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &after);
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), CpuMs(after) - CpuMs(before)};
}

// Runs curl with args; its wall and CPU time.
Cost Curl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("curl"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("curl", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "publish_vs_curl_bench: curl ended with %d\n", status);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), CpuMs(usage)};
}

// count requests of one curl process, each on a new connection.
std::vector<std::string> CurlRequests(int count, const std::vector<std::string>& request) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        if (i) args.push_back("--next");
        args.insert(args.end(),
                    {"-s", "-o", "/dev/null", "-H", "Connection: close", "-A", CDownloader::kUserAgent, "-H",
                     "Accept-Encoding: gzip,deflate", "--compressed"});
        args.insert(args.end(), request.begin(), request.end());
    }
    return args;
}

struct Row {
    std::vector<double> wall, cpu;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// "median (least-most)".
std::string Span(const std::vector<double>& v) {
    const auto [least, most] = std::minmax_element(v.begin(), v.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.3f (%.3f-%.3f)", Median(v), *least, *most);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: publish_vs_curl_bench CONFIG [ROUNDS] [REQUESTS]\n");
        return 2;
    }
    const CSettings settings = CSettings::Load(argv[1]);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    const int count = std::max(2, argc > 3 ? std::atoi(argv[3]) : 20);
    if (!CDownloader::GlobalInit()) return 1;

    const std::string user = "seller01";
    const std::string token = ComputeToken(user, std::time(nullptr), settings.transportKey);

    // A screenshot-sized PNG (the stand-in looks at its signature only).
    char dir[] = "/tmp/ldx-publish-bench.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string picture = std::string(dir) + "/shot.png";
    {
        std::string bytes("\x89PNG\r\n\x1a\n", 8);
        std::mt19937 random(7);
        while (bytes.size() < 300 * 1024) bytes += static_cast<char>(random());
        std::ofstream(picture, std::ios::binary) << bytes;
    }

    ListingInfo listing;
    listing.user = "game-account";
    listing.passwd = "game-password";
    listing.product = "王者荣耀 全英雄 高胜率";
    listing.labels = {"皮肤多", "段位高"};
    listing.starttime = "08:00";
    listing.endtime = "24:00";
    listing.description = std::string(40, 'd') + "\n出租说明";
    ListingRole role;
    role.loginUser = user;
    role.areaId = 1011;
    role.areaName = "area";
    role.level = "30";
    role.roleName = "role";
    for (int i = 0; i < 60; ++i) {
        role.heroNames.push_back("hero" + std::to_string(i));
        role.heroSkinCounts.push_back(3);
        for (int s = 0; s < 3; ++s)
            role.skinNames.push_back("skin" + std::to_string(i) + "-" + std::to_string(s));
    }
    const std::optional<std::string> document = BuildListingDocument(listing, role, {}, settings.passwordKey);
    const std::optional<std::string> data =
        document ? EncryptText(*document, settings.transportKey) : std::nullopt;
    const auto uploadUrl =
        MarketRequestUrl(settings, kConfigUpload, BuildUserQuery("UploadGamePic", user, token));
    const auto publishUrl = MarketRequestUrl(settings, kConfigPublish, ListingQuery(user, token, ""));
    if (!data || !uploadUrl || !publishUrl) {
        std::fprintf(stderr, "publish_vs_curl_bench: cannot build the requests\n");
        return 1;
    }
    const std::string postFile = std::string(dir) + "/post";
    std::ofstream(postFile, std::ios::binary) << "data=" << *data;

    CDownloader client(true);
    // One of each first: both answered as accepted, or the figures mean nothing.
    const UploadReply up = UploadScreenshot(settings, client, user, token, picture);
    const ListingReply pub = SendListing(settings, client, user, token, *document, "");
    if (up.kind != UploadReply::Kind::Answered || up.status != 1 ||
        pub.kind != ListingReply::Kind::Answered || pub.status != 1) {
        std::fprintf(stderr, "publish_vs_curl_bench: the stand-in did not accept (upload %d, publish %d)\n",
                     up.status, pub.status);
        return 1;
    }

    const std::vector<std::string> curlUpload = {"-F", "photo=@" + picture + ";type=image/png", "-e",
                                                 *uploadUrl, *uploadUrl};
    const std::vector<std::string> curlPublish = {"-d", "@" + postFile, "-e", *publishUrl, *publishUrl};
    // Per round: ours per request; curl's whole run of count requests and of one.
    Row ourUpload, ourPublish, curlUpMany, curlUpOne, curlPubMany, curlPubOne;
    auto add = [](Row& row, Cost c, int n) {
        row.wall.push_back(c.wallMs / n);
        row.cpu.push_back(c.cpuMs / n);
    };
    for (int r = 0; r < rounds; ++r) {
        auto ours = [&] {
            add(ourUpload,
                Ours(count,
                     [&] {
                         const UploadReply reply = UploadScreenshot(settings, client, user, token, picture);
                         return reply.kind == UploadReply::Kind::Answered && reply.status == 1;
                     }),
                count);
            add(ourPublish,
                Ours(count,
                     [&] {
                         const ListingReply reply = SendListing(settings, client, user, token, *document, "");
                         return reply.kind == ListingReply::Kind::Answered && reply.status == 1;
                     }),
                count);
        };
        auto curl = [&] {
            add(curlUpMany, Curl(CurlRequests(count, curlUpload)), 1);
            add(curlUpOne, Curl(CurlRequests(1, curlUpload)), 1);
            add(curlPubMany, Curl(CurlRequests(count, curlPublish)), 1);
            add(curlPubOne, Curl(CurlRequests(1, curlPublish)), 1);
        };
        if (r % 2 == 0) {
            ours();
            curl();
        } else {
            curl();
            ours();
        }
    }
    // curl per request: the median run of count requests less the median run
    // of one, over count - 1; and, for scale, the run of count over count
    // (its start-up shared out).
    auto perRequest = [count](const std::vector<double>& many, const std::vector<double>& one) {
        return (Median(many) - Median(one)) / (count - 1);
    };
    auto withStart = [count](std::vector<double> many) {
        for (double& v : many) v /= count;
        return many;
    };

    std::printf("%d rounds of %d requests each, in turn; ms per request, median (range)\n", rounds, count);
    std::printf("%-40s %28s %28s\n", "", "wall", "cpu");
    auto line = [](const char* name, const Row& row) {
        std::printf("%-40s %28s %28s\n", name, Span(row.wall).c_str(), Span(row.cpu).c_str());
    };
    auto curlLine = [&](const char* name, const Row& many, const Row& one) {
        std::printf("%-40s %28.3f %28.3f\n", name, perRequest(many.wall, one.wall),
                    perRequest(many.cpu, one.cpu));
        const Row shared{withStart(many.wall), withStart(many.cpu)};
        std::printf("%-40s %28s %28s\n", "  (with its start-up shared out)", Span(shared.wall).c_str(),
                    Span(shared.cpu).c_str());
    };
    line("upload, program (UploadScreenshot)", ourUpload);
    curlLine("upload, curl -F", curlUpMany, curlUpOne);
    line("publish, program (SendListing)", ourPublish);
    curlLine("publish, curl -d", curlPubMany, curlPubOne);
    std::printf("upload  program / curl: wall %.2fx, cpu %.2fx\n",
                Median(ourUpload.wall) / perRequest(curlUpMany.wall, curlUpOne.wall),
                Median(ourUpload.cpu) / perRequest(curlUpMany.cpu, curlUpOne.cpu));
    std::printf("publish program / curl: wall %.2fx, cpu %.2fx\n",
                Median(ourPublish.wall) / perRequest(curlPubMany.wall, curlPubOne.wall),
                Median(ourPublish.cpu) / perRequest(curlPubMany.cpu, curlPubOne.cpu));
    std::remove(picture.c_str());
    std::remove(postFile.c_str());
    rmdir(dir);
    return 0;
}
