// Benchmark (not a test): the screenshot upload and the listing publish as the
// program makes them (UploadScreenshot and SendListing over a CDownloader, the
// calls the publish window's workers run), beside the same requests made by the
// curl program (-F for the upload, -d for the publish) against the same
// stand-in: same address, same bytes, each request on a new connection.
//
//   publish_vs_curl_bench CONFIG [ROUNDS] [REQUESTS]
//   publish_vs_curl_bench CONFIG --files ROUNDS FILE FILE...
//
// CONFIG is the file ldx-standin --write-config wrote (bench/publish_vs_curl.sh
// starts the stand-in and runs this). Each round makes REQUESTS requests of
// each kind with the program's client, then with one curl process, then one
// curl request alone; the two sides take turns. curl's cost per request is
// (median run of REQUESTS - median run of one) / (REQUESTS - 1): its start-up
// is left out, as ours is. Wall time and CPU time (user+system; ours from getrusage of this
// process, curl's from wait4) per request, medians and ranges over the rounds.
//
// With --files, the upload of those files one after the other as the publish
// window's upload worker makes it (UploadScreenshot with its progress
// callback) beside one curl process uploading the same files, each on a new
// connection, in turn for ROUNDS rounds; curl is also run on the first file
// alone, so its start-up can be taken out as above. Before the timing every
// file goes up once both ways and what the stand-in stored is fetched back
// and compared with the file (bench/screenshots_vs_curl.sh makes the files).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cipher/cipher.h"
#include "config/settings.h"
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

// The requests of one curl process, each on a new connection; a request's
// reply goes to its file in replies, when given, else nowhere.
std::vector<std::string> CurlRequests(const std::vector<std::vector<std::string>>& requests,
                                      const std::vector<std::string>& replies = {}) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (i) args.push_back("--next");
        args.insert(args.end(), {"-s", "-o", i < replies.size() ? replies[i] : "/dev/null", "-H", "Connection: close",
                                 "-A", CDownloader::kUserAgent, "-H", "Accept-Encoding: gzip,deflate", "--compressed"});
        args.insert(args.end(), requests[i].begin(), requests[i].end());
    }
    return args;
}

// count times the same request.
std::vector<std::string> CurlRequests(int count, const std::vector<std::string>& request) {
    return CurlRequests(std::vector<std::vector<std::string>>(count, request));
}

// curl -F of a screenshot as UploadScreenshot sends it.
std::vector<std::string> CurlUpload(const std::string& url, const std::string& picture) {
    return {"-F", "photo=@" + picture + ";type=image/png", "-e", url, url};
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

// The two sides of round r, the one first in even rounds, the other in odd
// ones, so that neither always runs on a machine the other has just warmed.
void InTurn(int round, const std::function<void()>& one, const std::function<void()>& other) {
    if (round % 2 == 0) {
        one();
        other();
    } else {
        other();
        one();
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files uploaded one after the other, ours beside curl's; see the top.
int UploadFiles(const CSettings& settings, const std::string& user, const std::string& token, int rounds,
                const std::vector<std::string>& files) {
    const auto url = MarketRequestUrl(settings, kConfigUpload, BuildUserQuery("UploadGamePic", user, token));
    if (!url) return 1;
    CDownloader client(true);
    // As the upload worker: told of the progress, acting on each new whole percent.
    int percents = 0;
    auto upload = [&](const std::string& file) {
        int shown = -1;
        return UploadScreenshot(settings, client, user, token, file, nullptr,
                                [&](std::uint64_t done, std::uint64_t total) {
                                    const int percent = static_cast<int>(done * 100 / total);
                                    if (percent != shown) ++percents;
                                    shown = percent;
                                });
    };
    std::vector<std::vector<std::string>> curlAll, curlFirst;
    for (const std::string& file : files) curlAll.push_back(CurlUpload(*url, file));
    curlFirst.push_back(curlAll.front());

    // Once each way first: both stored, and stored as the file's bytes.
    char dir[] = "/tmp/ldx-upload-bench.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::vector<std::string> replyFiles;
    for (std::size_t i = 0; i < files.size(); ++i) replyFiles.push_back(std::string(dir) + "/reply" + std::to_string(i));
    Curl(CurlRequests(curlAll, replyFiles));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const UploadReply ours = upload(files[i]);
        std::string curlReply = ReadFile(replyFiles[i]), curlAddress;
        std::remove(replyFiles[i].c_str());
        const int curlStatus = ParseContentReply(curlReply, settings.transportKey, curlAddress);
        if (ours.kind != UploadReply::Kind::Answered || ours.status != 1 || curlStatus != 1) {
            std::fprintf(stderr, "publish_vs_curl_bench: %s not accepted (ours %d, curl %d)\n", files[i].c_str(),
                         ours.status, curlStatus);
            return 1;
        }
        const std::string bytes = ReadFile(files[i]);
        for (const std::string& address : {ours.content, curlAddress}) {
            const HttpReply stored = client.Fetch({.url = address});
            if (!stored.ok || stored.body != bytes) {
                std::fprintf(stderr, "publish_vs_curl_bench: %s is not stored as its bytes\n", address.c_str());
                return 1;
            }
        }
    }
    rmdir(dir);

    Row ours, curlMany, curlOne;
    auto add = [](Row& row, Cost c) {
        row.wall.push_back(c.wallMs);
        row.cpu.push_back(c.cpuMs);
    };
    const int count = static_cast<int>(files.size());
    for (int r = 0; r < rounds; ++r) {
        auto runOurs = [&] {
            add(ours, Ours(1, [&] {
                    for (const std::string& file : files) {
                        const UploadReply reply = upload(file);
                        if (reply.kind != UploadReply::Kind::Answered || reply.status != 1) return false;
                    }
                    return true;
                }));
        };
        auto runCurl = [&] {
            add(curlMany, Curl(CurlRequests(curlAll)));
            add(curlOne, Curl(CurlRequests(curlFirst)));
        };
        InTurn(r, runOurs, runCurl);
    }
    // curl without its start-up: count uploads at the cost per upload of
    // the run of all less the run of one.
    auto withoutStart = [count](const std::vector<double>& many, const std::vector<double>& one) {
        return (Median(many) - Median(one)) * count / (count - 1);
    };
    std::printf("%d rounds, in turn; %d files uploaded one after the other (%d progress percents in all); "
                "ms for all of them, median (range)\n",
                rounds, count, percents);
    std::printf("%-44s %28s %28s\n", "", "wall", "cpu");
    std::printf("%-44s %28s %28s\n", "program (UploadScreenshot)", Span(ours.wall).c_str(), Span(ours.cpu).c_str());
    std::printf("%-44s %28s %28s\n", "curl -F, one process", Span(curlMany.wall).c_str(),
                Span(curlMany.cpu).c_str());
    std::printf("%-44s %28s %28s\n", "curl -F, first file alone", Span(curlOne.wall).c_str(),
                Span(curlOne.cpu).c_str());
    std::printf("%-44s %28.3f %28.3f\n", "curl -F, its start-up taken out", withoutStart(curlMany.wall, curlOne.wall),
                withoutStart(curlMany.cpu, curlOne.cpu));
    std::printf("program / curl (start-up out): wall %.2fx, cpu %.2fx\n",
                Median(ours.wall) / withoutStart(curlMany.wall, curlOne.wall),
                Median(ours.cpu) / withoutStart(curlMany.cpu, curlOne.cpu));
    std::printf("program / curl (whole process): wall %.2fx, cpu %.2fx\n", Median(ours.wall) / Median(curlMany.wall),
                Median(ours.cpu) / Median(curlMany.cpu));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool filesMode = argc > 2 && std::string(argv[2]) == "--files";
    if (argc < 2 || (filesMode && argc < 6)) {
        std::fprintf(stderr,
                     "usage: publish_vs_curl_bench CONFIG [ROUNDS] [REQUESTS]\n"
                     "       publish_vs_curl_bench CONFIG --files ROUNDS FILE...\n");
        return 2;
    }
    const CSettings settings = CSettings::Load(argv[1]);
    if (!CDownloader::GlobalInit()) return 1;
    const std::string user = "seller01";
    const std::string token = ComputeToken(user, std::time(nullptr), settings.transportKey);
    if (filesMode) {
        const std::vector<std::string> files(argv + 4, argv + argc);
        return UploadFiles(settings, user, token, std::max(1, std::atoi(argv[3])), files);
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    const int count = std::max(2, argc > 3 ? std::atoi(argv[3]) : 20);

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

    const std::vector<std::string> curlUpload = CurlUpload(*uploadUrl, picture);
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
        InTurn(r, ours, curl);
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
