/*
 * Runs CDownloader against local HTTP, TLS and FTP servers and checks both the bytes it sends and
 * the results it reports. The older calls such as Post leave their reply in the instance, where
 * Body() reads it, while Fetch and FetchFile return an HttpReply of their own; several tests check
 * that the two do not disturb each other. DownloaderTest gives each test a fresh server with fixed
 * routes and a fresh client, and its tests compare the server's recorded requests with what was
 * asked for. Settings made for one request, such as the referer or the accepted encodings, must be
 * gone on the next. Each suite asserts GlobalInit before its first request.
 */
#include "net/downloader.h"

#include "records/cancel_token.h"
#include "support/hang_guard.h"
#include "support/hanging_server.h"
#include "support/http_test_server.h"
#include "support/log_catcher.h"
#include "support/untrusted_tls_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using ldxtest::CHttpTestServer;
using ldxtest::CRawHttpCapture;

namespace {

// gzip of "gzip body, decoded".
const std::string kGzipBody("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\xaf\xca\x2c\x50\x48\xca\x4f"
                            "\xa9\xd4\x51\x48\x49\x4d\xce\x4f\x49\x4d\x01\x00\x93\xbc\x73\xdc\x12\x00"
                            "\x00\x00",
                            38);
// Binary on purpose: NUL and high bytes must survive files and bodies.
const std::string kFileBytes("PNG\0\x89\xff\r\nline two\n", 17);

// Reads in binary so that line ends and NUL bytes come back unchanged. A file that cannot be
// opened gives an empty string, which the comparisons then report.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces existing content but does not create directories, so callers make the parent first. The
// temporary stream closes at the end of the statement, so the bytes can be read once this returns.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A scratch directory removed when the test ends.
class CTempDir {
public:
    CTempDir() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string; m_path takes it just when the directory was really made.
        std::string pattern = (fs::temp_directory_path() / "ldx-dl-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~CTempDir() {
        // With an error code remove_all reports failure instead of throwing out of the destructor.
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    // Empty if the directory could not be made; the destructor then removes nothing.
    fs::path m_path;
};

// Server and client are members, so each test starts with no recorded requests and no reply or
// setting from the test before.
class DownloaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CDownloader::GlobalInit()); }

    // Routes are registered before Start(), and a server that does not start ends the test here.
    void SetUp() override {
        // The id comes back in the reply, so a test can tell whose answer it holds: ?id=x gives
        // "get:x", and no id gives just "get:".
        server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("get:" + req.get_param_value("id"), "application/octet-stream");
        });
        // Returns the raw request body, which shows that the fields arrive without being
        // re-encoded.
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("post:" + req.body, "application/octet-stream");
        });
        // Not a text type, so the server never compresses on its own.
        server.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(kGzipBody, "application/octet-stream");
        });
        // Sets the status and no content, for a reply that succeeds with a body of zero bytes.
        server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        server.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kFileBytes, "application/octet-stream");
        });
        // Answers with the code named in the path and repeats it in the body: /status/404 gives
        // 404 and "status 404".
        server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("status " + std::string(req.matches[1]), "application/octet-stream");
        });
        // The address is built when the request comes in, because the server is not started yet
        // when the route is registered.
        server.Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.Url("/echo?id=after-redirect"));
        });
        server.Get("/redirect-to-404", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.Url("/status/404"));
        });
        server.Post("/upload", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("stored", "application/octet-stream");
        });
        // 307 keeps the method: the body goes out a second time.
        server.Post("/upload-moved", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.Url("/upload"), 307);
        });
        ASSERT_TRUE(server.Start());
    }

    // Uses the size and not the terminator, since replies such as kFileBytes contain NUL bytes.
    std::string Body() const { return std::string(dl.GetBody(), dl.GetBodySize()); }

    CHttpTestServer server;
    CDownloader dl{true};
};

// The choice of method hangs on the fields alone: an empty string sends GET, anything else sends
// POST with the string as its body.
TEST_F(DownloaderTest, EmptyFieldsSendGetOtherwisePostWithExactBody) {
    struct Case {
        std::string fields;
        std::string method;
        std::string reply;
    };
    const Case cases[] = {
        {"", "GET", "get:"},
        {"a=1&b=%E4%B8%AD+x", "POST", "post:a=1&b=%E4%B8%AD+x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // Drops the previous case's request so that the count of 1 below holds for each case.
        server.ClearRequests();
        ASSERT_TRUE(dl.Post(server.Url("/echo"), c.fields, ""));
        EXPECT_EQ(Body(), c.reply);
        // The byte after the body is a terminator not counted in the size, so text replies can
        // also be read as C strings.
        EXPECT_EQ(dl.GetBody()[dl.GetBodySize()], '\0');
        ASSERT_EQ(server.RequestCount(), 1u);
        const auto req = server.LastRequest();
        EXPECT_EQ(req.method, c.method);
        EXPECT_EQ(req.body, c.fields);
        if (c.method == "POST") {
            EXPECT_EQ(req.Header("Content-Type"), "application/x-www-form-urlencoded");
        }
    }
}

// Without SetReferer a request names its own URL as referer. The middle request of three uses the
// value that was set, and the third shows that it was used up.
TEST_F(DownloaderTest, RefererAppliesToOneRequestThenFallsBackToOwnUrl) {
    const std::string first = server.Url("/echo?id=1");
    const std::string second = server.Url("/echo?id=2");
    const std::string third = server.Url("/echo?id=3");
    ASSERT_TRUE(dl.Post(first, "", ""));
    EXPECT_TRUE(dl.SetReferer("http://game.example/page"));
    ASSERT_TRUE(dl.Post(second, "", ""));
    ASSERT_TRUE(dl.Post(third, "", ""));

    const auto reqs = server.Requests();
    // The count must be right before the entries are indexed.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].Header("Referer"), first);
    EXPECT_EQ(reqs[1].Header("Referer"), "http://game.example/page");
    EXPECT_EQ(reqs[2].Header("Referer"), third);
}

// Four requests alternate with and without a cookie, and the third goes through
// DownloadWithCookie, so neither call may leave its cookie to the next one.
TEST_F(DownloaderTest, CookieGoesWithItsOwnRequestOnly) {
    CTempDir dir;
    ASSERT_TRUE(dl.Post(server.Url("/echo"), "", "uin=o123; skey=@abc"));
    ASSERT_TRUE(dl.Post(server.Url("/echo"), "", ""));
    ASSERT_TRUE(dl.DownloadWithCookie(server.Url("/file"), "p_skey=xyz", (dir.Path() / "f").string()));
    ASSERT_TRUE(dl.Post(server.Url("/echo"), "", ""));

    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].Header("Cookie"), "uin=o123; skey=@abc");
    EXPECT_FALSE(reqs[1].HasHeader("Cookie"));
    EXPECT_EQ(reqs[2].Header("Cookie"), "p_skey=xyz");
    EXPECT_FALSE(reqs[3].HasHeader("Cookie"));
}

// The /gzip route labels and sends compressed bytes whether or not the client offered gzip, so the
// body shows whether the client decoded: readable text the first time, the raw bytes the second.
TEST_F(DownloaderTest, AcceptEncodingDecodesGzipForOneRequestOnly) {
    dl.SetAcceptEncoding("gzip,deflate");
    ASSERT_TRUE(dl.Post(server.Url("/gzip"), "", ""));
    EXPECT_EQ(Body(), "gzip body, decoded");

    // Nothing offered and nothing decoded on the next request.
    ASSERT_TRUE(dl.Post(server.Url("/gzip"), "", ""));
    EXPECT_EQ(Body(), kGzipBody);

    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].Header("Accept-Encoding"), "gzip,deflate");
    EXPECT_FALSE(reqs[1].HasHeader("Accept-Encoding"));
}

// libcurl itself takes an empty encoding string as an offer of everything it can decode, so the
// client must not pass the empty string on as it is.
TEST_F(DownloaderTest, EmptyEncodingListOffersNothing) {
    dl.SetAcceptEncoding("");
    ASSERT_TRUE(dl.Post(server.Url("/echo"), "", ""));
    EXPECT_FALSE(server.LastRequest().HasHeader("Accept-Encoding"));
}

// Redirects are followed and the last status decides. Other codes of the 2xx range, here 201 and
// 204, count as failures too.
TEST_F(DownloaderTest, OnlyAFinal200CountsAsSuccess) {
    struct Case {
        std::string path;
        bool ok;
        std::string body;
    };
    const Case cases[] = {
        {"/redirect", true, "get:after-redirect"},
        {"/redirect-to-404", false, "status 404"},
        {"/status/404", false, "status 404"},
        {"/status/500", false, "status 500"},
        {"/status/204", false, ""},
        {"/status/201", false, "status 201"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The same instance serves each case, so a body left over from the case before would show
        // in the next comparison.
        EXPECT_EQ(dl.Post(server.Url(c.path), "", ""), c.ok);
        // The body holds what the server sent, even on failure.
        EXPECT_EQ(Body(), c.body);
    }
}

TEST_F(DownloaderTest, EmptyReplyIsSuccessWithEmptyBody) {
    // Fills the body first, so that the empty result below proves it was replaced and not just
    // never set.
    ASSERT_TRUE(dl.Post(server.Url("/echo?id=previous"), "", ""));
    ASSERT_TRUE(dl.Post(server.Url("/empty"), "", ""));
    EXPECT_EQ(dl.GetBodySize(), 0u);
    EXPECT_STREQ(dl.GetBody(), "");
}

TEST_F(DownloaderTest, EmptyUrlFailsWithoutTrafficAndStillResets) {
    // Set before a call that fails early, to show that the early return still clears the settings
    // of one request.
    dl.SetReferer("http://stale.example/");
    EXPECT_FALSE(dl.Post("", "a=1", "c=1"));
    EXPECT_EQ(server.RequestCount(), 0u);

    // The failed call consumed the referer like any other request.
    const std::string url = server.Url("/echo?id=next");
    ASSERT_TRUE(dl.Post(url, "", ""));
    // The URL itself is back as referer, so neither the stale referer nor the failed call's cookie
    // reached this request.
    EXPECT_EQ(server.LastRequest().Header("Referer"), url);
    EXPECT_FALSE(server.LastRequest().HasHeader("Cookie"));
}

TEST_F(DownloaderTest, ConnectionFailureIsFalseAndInstanceStaysUsable) {
    int deadPort;
    {
        // Started just to be given a port; it is destroyed at the end of the block, which leaves a
        // port where nothing listens.
        CRawHttpCapture closed;
        ASSERT_TRUE(closed.Start());
        deadPort = closed.Port();
    }
    EXPECT_FALSE(dl.Post("http://127.0.0.1:" + std::to_string(deadPort) + "/", "", ""));
    // The same instance must work again straight after the failed connection.
    EXPECT_TRUE(dl.Post(server.Url("/echo?id=x"), "", ""));
    EXPECT_EQ(Body(), "get:x");
}

TEST_F(DownloaderTest, DownloadWritesReplyToFile) {
    CTempDir dir;
    // The directory name is not ASCII, so the path also has to reach the file system as UTF-8.
    const fs::path target = dir.Path() / "下载" / "out.bin";
    fs::create_directories(target.parent_path());
    // Longer than the 17 bytes of the reply: if the file were written over without being cut, the
    // old tail would remain and the comparison would fail.
    WriteFile(target, "old content that is longer than the new one........");

    ASSERT_TRUE(dl.Download(server.Url("/file"), target.string()));
    EXPECT_EQ(ReadFile(target), kFileBytes);  // truncated, not overwritten in place
    // A status other than 200 makes a download fail just as it does for Post.
    EXPECT_FALSE(dl.Download(server.Url("/status/404"), (dir.Path() / "x").string()));
}

// A target that cannot be opened must be noticed before anything is sent, so the server sees no
// request from either call.
TEST_F(DownloaderTest, DownloadIntoMissingDirectoryFailsWithoutRequest) {
    CTempDir dir;
    EXPECT_FALSE(dl.Download(server.Url("/file"), (dir.Path() / "no-such-dir" / "f.bin").string()));
    EXPECT_FALSE(dl.DownloadWithCookie(server.Url("/file"), "a=b",
                                       (dir.Path() / "no-such-dir" / "f.bin").string()));
    EXPECT_EQ(server.RequestCount(), 0u);
    // The cookie of the failed call does not leak into the next download.
    ASSERT_TRUE(dl.Download(server.Url("/file"), (dir.Path() / "f.bin").string()));
    EXPECT_FALSE(server.LastRequest().HasHeader("Cookie"));
}

TEST_F(DownloaderTest, PostFileSendsOnePartWithNameFileNameAndType) {
    CTempDir dir;
    // A screenshot in a folder with a Chinese name: the path is UTF-8.
    const fs::path shot = dir.Path() / "截图 文件夹" / "shot 1.png";
    fs::create_directories(shot.parent_path());
    WriteFile(shot, kFileBytes);

    // An upload has to work with an encoding offered too; the plain reply "stored" then arrives
    // unchanged.
    dl.SetAcceptEncoding("gzip,deflate");
    ASSERT_TRUE(dl.PostFile(server.Url("/upload"), shot.string(), "photo", "image/png"));
    EXPECT_EQ(Body(), "stored");

    const auto req = server.LastRequest();
    EXPECT_EQ(req.method, "POST");
    // The boundary is chosen anew by the sender, so just the part before it can be compared.
    EXPECT_EQ(req.Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    ASSERT_EQ(req.files.size(), 1u);
    // The server keeps parts by field name; there is just one, so the first entry is the upload.
    const auto& part = req.files.begin()->second;
    EXPECT_EQ(part.name, "photo");
    // The last component of the path alone, with its blank kept; the local directory names are not
    // sent.
    EXPECT_EQ(part.filename, "shot 1.png");
    EXPECT_EQ(part.content_type, "image/png");
    EXPECT_EQ(part.content, kFileBytes);
}

TEST_F(DownloaderTest, PostFileWithUnreadableFileSendsNothing) {
    CTempDir dir;
    EXPECT_FALSE(dl.PostFile(server.Url("/upload"), (dir.Path() / "missing.png").string(), "photo",
                             "image/png"));
    // A directory exists but cannot be sent as a file, so it is refused like a missing path.
    EXPECT_FALSE(dl.PostFile(server.Url("/upload"), dir.Path().string(), "photo", "image/png"));
    // Holds for both refused uploads together.
    EXPECT_EQ(server.RequestCount(), 0u);
    // A following plain request is a GET again, not a leftover form.
    ASSERT_TRUE(dl.Post(server.Url("/echo"), "", ""));
    EXPECT_EQ(server.LastRequest().method, "GET");
}

// The upload's progress as the seller's slot shows it: every call moves
// forward over one total, and a finished upload ends at that total, also when
// a redirect makes libcurl send the body (and count it) a second time.
TEST_F(DownloaderTest, UploadProgressMovesForwardAndEndsAtTheTotal) {
    CTempDir dir;
    const fs::path shot = dir.Path() / "big.png";
    // 3 << 20 is 3145728 bytes, enough for the body to go out in several pieces and so for
    // progress to be reported more than once.
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    WriteFile(shot, bytes);

    // The second route answers 307 to /upload, so the whole body is sent twice within one call of
    // FetchFile.
    for (const char* path : {"/upload", "/upload-moved"}) {
        SCOPED_TRACE(path);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
        const HttpReply reply = dl.FetchFile({.url = server.Url(path),
                                              .filePath = shot.string(),
                                              .fieldName = "photo",
                                              .contentType = "image/png",
                                              .progress = [&](std::uint64_t done, std::uint64_t total) {
                                                  // Keeps each report in order; the checks run after
                                                  // FetchFile has returned.
                                                  calls.emplace_back(done, total);
                                              }});
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.body, "stored");
        ASSERT_GE(calls.size(), 2u) << "a 3 MiB body is sent in more than one piece";
        // The total of the first report is the yardstick: the later ones must repeat it, also when
        // the body is sent again after the redirect.
        const std::uint64_t total = calls.front().second;
        // The multipart body: the file and the part's head and boundaries.
        EXPECT_GT(total, bytes.size());
        // The part's head and boundaries add some bytes to the file, but less than 1 KiB.
        EXPECT_LT(total, bytes.size() + 1024);
        // The first report must come before the end, or the slot would jump straight to finished.
        EXPECT_LT(calls.front().first, total);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].second, total) << "call " << i;
            if (i > 0) {
                // Strictly greater, so a report that repeats a value fails as well as one that
                // goes back, for instance when the second sending starts from zero.
                EXPECT_GT(calls[i].first, calls[i - 1].first) << "call " << i;
            }
        }
        // Ends at the total exactly, neither short of it nor at twice the size after the redirect.
        EXPECT_EQ(calls.back().first, total);
    }
}

// The file is checked before the transfer starts, so the callback must not run even once, not even
// with zero bytes done.
TEST_F(DownloaderTest, UploadProgressIsNotCalledForAFileThatCannotBeSent) {
    CTempDir dir;
    int calls = 0;
    const HttpReply reply = dl.FetchFile({.url = server.Url("/upload"),
                                          .filePath = (dir.Path() / "missing.png").string(),
                                          .fieldName = "photo",
                                          .contentType = "image/png",
                                          .progress = [&](std::uint64_t, std::uint64_t) { ++calls; }});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(server.RequestCount(), 0u);
}

// The wide variant converts UTF-16 to code page 936 before sending: 中文 becomes D6 D0 CE C4 and 值
// becomes D6 B5, in the fields and the cookie alike. The bytes go out as they are, without percent
// encoding.
TEST_F(DownloaderTest, PostWSendsCodePage936) {
    const std::string url = server.Url("/echo");
    // The server's URL is plain ASCII, so widening it one char at a time gives valid UTF-16.
    ASSERT_TRUE(dl.PostW(std::u16string(url.begin(), url.end()), u"name=中文", u"k=值"));
    const auto req = server.LastRequest();
    EXPECT_EQ(req.body, "name=\xD6\xD0\xCE\xC4");
    EXPECT_EQ(req.Header("Cookie"), "k=\xD6\xB5");
}

// The User-Agent every request of the client sends, as the marketplace sees it.
const char* const kClientAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/43.0.2357.130 "
    "Safari/537.36 qblink tgp_daemon.exe QBCore/3.43.45.400 QQBrowser/9.0.2524.400";

// Fetch and the older Post each set up their own transfer on the shared core:
// both must put the same bytes on the wire.
TEST(DownloaderWire, HeadersGoOutByteOrderedWithoutBlankAndStay) {
    ASSERT_TRUE(CDownloader::GlobalInit());
    struct Way {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        bool (*send)(CDownloader&, const std::string& url, const std::string& fields);
    } ways[] = {
        {"Post", [](CDownloader& dl, const std::string& url, const std::string& fields) {
             return dl.Post(url, fields, "") && std::string(dl.GetBody()) == "ok";
         }},
        {"Fetch", [](CDownloader& dl, const std::string& url, const std::string& fields) {
             // The reply is checked in the HttpReply here and in the instance for Post, since that
             // is where each way leaves it.
             const HttpReply reply = dl.Fetch({.url = url, .postFields = fields});
             return reply.ok && reply.body == "ok";
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Capture and client are new for each way, so the header lists and the two requests below
        // belong to this way alone.
        CRawHttpCapture capture;
        ASSERT_TRUE(capture.Start());
        CDownloader dl(true);
        // Added in the reverse of the order expected on the wire, so that sending them in the
        // order of insertion would fail.
        EXPECT_TRUE(dl.AddHeader("b-lower", "3"));
        EXPECT_TRUE(dl.AddHeader("Z-upper", "2"));
        EXPECT_TRUE(dl.AddHeader("A-first", "1"));
        // A name that is already there is refused and its first value stays: the wire must show
        // A-first:1.
        EXPECT_FALSE(dl.AddHeader("A-first", "replaced"));

        const std::string url = capture.Url("/path?q=1");
        EXPECT_TRUE(way.send(dl, url, ""));
        // A second request on the same instance, to show that added headers last, unlike the
        // referer or the cookie.
        EXPECT_TRUE(way.send(dl, url, "x=1"));

        const auto raw = capture.Requests();
        ASSERT_EQ(raw.size(), 2u);
        EXPECT_EQ(raw[0].rfind("GET /path?q=1 HTTP/1.1\r\n", 0), 0u);
        EXPECT_EQ(raw[1].rfind("POST /path?q=1 HTTP/1.1\r\n", 0), 0u);
        // The raw request ends with its body, so the last three bytes are the fields.
        EXPECT_EQ(raw[1].substr(raw[1].size() - 3), "x=1");
        for (const std::string& request : raw) {
            std::vector<std::string> added;
            bool agent = false, referer = false;
            for (const std::string& line : ldxtest::RawHeaderLines(request)) {
                // Whole lines are compared, so "A-first: 1" with a blank after the colon would not
                // match.
                if (line == "A-first:1" || line == "Z-upper:2" || line == "b-lower:3") added.push_back(line);
                agent |= line == std::string("User-Agent: ") + kClientAgent;
                // No referer was set, so the request's own URL is expected.
                referer |= line == "Referer: " + url;
            }
            // Order by byte value: A is 41, Z is 5A and b is 62 in hexadecimal, so capitals come
            // before small letters.
            EXPECT_EQ(added, (std::vector<std::string>{"A-first:1", "Z-upper:2", "b-lower:3"}));
            EXPECT_TRUE(agent);
            EXPECT_TRUE(referer);
        }
    }
}

// The shared instance: a caller holding Lock() keeps every other thread's
// request out until it has read its reply.
TEST_F(DownloaderTest, LockKeepsOtherThreadsOutUntilBodyIsRead) {
    // The mutex is recursive, so this thread can still call Post while it holds the lock.
    std::unique_lock<std::recursive_mutex> hold = dl.Lock();
    ASSERT_TRUE(dl.Post(server.Url("/echo?id=mine"), "", ""));

    std::atomic<bool> done{false};
    std::thread other([&] {
        // Waits inside Post until the main thread lets go of the lock.
        dl.Post(server.Url("/echo?id=theirs"), "", "");
        done = true;
    });
    // Gives the other thread time to reach the lock. If it were not kept out, its request would
    // show in the count and its reply in the body checked below.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(Body(), "get:mine");
    // Released before join(), since the other thread cannot finish while the lock is held.
    hold.unlock();
    other.join();
    // The waiting request was just delayed, not dropped.
    EXPECT_EQ(server.RequestCount(), 2u);
}

// Both ways of sharing the instance: callers holding Lock() around Post and
// GetBody, and callers of Fetch, which hold nothing. Each caller gets its own
// reply while the others send requests of their own.
TEST_F(DownloaderTest, ConcurrentCallersEachGetTheirOwnReply) {
    struct Way {
        const char* name;
        // Returns nothing if the request failed, which the worker counts as a mismatch like a
        // wrong body.
        std::function<std::optional<std::string>(CDownloader&, const std::string& url)> send;
    } ways[] = {
        {"Lock, Post, GetBody",
         [](CDownloader& dl, const std::string& url) -> std::optional<std::string> {
             // Held until the body has been copied into the return value; released earlier,
             // another thread's Post could replace the body in between.
             auto hold = dl.Lock();
             if (!dl.Post(url, "", "")) return std::nullopt;
             return std::string(dl.GetBody(), dl.GetBodySize());
         }},
        {"Fetch",
         [](CDownloader& dl, const std::string& url) -> std::optional<std::string> {
             const HttpReply reply = dl.Fetch({.url = url});
             if (!reply.ok || reply.status != 200) return std::nullopt;
             return reply.body;
         }},
    };
    // Runs on over both ways because the server's requests are not cleared: 75 after the first
    // way, 150 after the second.
    std::size_t sent = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        std::atomic<int> mismatches{0};
        // The tag and the number make each id different, such as a0 or c24, so a reply that went
        // to the wrong caller cannot match by chance.
        auto worker = [&](const std::string& tag) {
            for (int i = 0; i < 25; ++i) {
                const std::string id = tag + std::to_string(i);
                if (way.send(dl, server.Url("/echo?id=" + id)) != "get:" + id) ++mismatches;
            }
        };
        // The three threads share one client, and each sends 25 requests.
        std::thread a(worker, "a"), b(worker, "b"), c(worker, "c");
        a.join();
        b.join();
        c.join();
        EXPECT_EQ(mismatches, 0);
        sent += 75;
        EXPECT_EQ(server.RequestCount(), sent);
    }
}

// Status, body and headers all have to come from the last response of a redirect, and a failed
// status still brings its body along.
TEST_F(DownloaderTest, FetchReportsTheFinalResponse) {
    struct Case {
        std::string path;
        bool ok;
        long status;
        std::string body;
    } cases[] = {
        {"/echo?id=1", true, 200, "get:1"},
        {"/redirect", true, 200, "get:after-redirect"},
        {"/redirect-to-404", false, 404, "status 404"},
        {"/status/500", false, 500, "status 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpReply reply = dl.Fetch({.url = server.Url(c.path)});
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        // Only the final response's fields: the redirect's Location is gone.
        bool location = false, type = false;
        // Walks all the fields, since a Location left over from the redirect could stand anywhere
        // among them.
        for (const auto& [name, value] : reply.headers) {
            if (name == "Location") location = true;
            if (name == "Content-Type") type = value == "application/octet-stream";
        }
        EXPECT_FALSE(location);
        EXPECT_TRUE(type);
    }
}

// Fetch takes its fields, cookie and referer in the request itself, so a second call that names
// none of them must be a plain GET with its own URL as referer.
TEST_F(DownloaderTest, FetchSendsItsOwnFieldsOnceAndLeavesNothingBehind) {
    const HttpReply posted = dl.Fetch({.url = server.Url("/echo"),
                                       .postFields = "a=1",
                                       .cookie = "k=v",
                                       .referer = "http://game.example/page"});
    EXPECT_EQ(posted.body, "post:a=1");
    auto req = server.LastRequest();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.Header("Cookie"), "k=v");
    EXPECT_EQ(req.Header("Referer"), "http://game.example/page");

    const std::string url = server.Url("/echo?id=2");
    const HttpReply plain = dl.Fetch({.url = url});
    EXPECT_EQ(plain.body, "get:2");
    req = server.LastRequest();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.Header("Cookie"), "");
    EXPECT_EQ(req.Header("Referer"), url);
    EXPECT_EQ(dl.GetBodySize(), 0u);  // the reply went to the caller, not into the instance

    // Nothing answers at this address, so there is no status to report: 0 tells a failed
    // connection from a refusal by the server.
    const HttpReply refused = dl.Fetch({.url = "http://127.0.0.1:1/"});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(refused.body.empty());
}

// A Fetch in the middle of an older sequence neither takes what was set for
// the sequence's next request nor replaces the reply the sequence reads.
TEST_F(DownloaderTest, FetchLeavesTheOlderOperationsStateAlone) {
    ASSERT_TRUE(dl.Post(server.Url("/echo?id=mine"), "", ""));
    // Meant for the next Post. The Fetch in between must send its own URL instead and leave this
    // value waiting.
    dl.SetReferer("http://game.example/page");
    const std::string url = server.Url("/echo?id=between");
    EXPECT_EQ(dl.Fetch({.url = url}).body, "get:between");
    EXPECT_EQ(server.LastRequest().Header("Referer"), url);
    // Still the reply of the first Post, although a Fetch has completed since.
    EXPECT_EQ(Body(), "get:mine");

    ASSERT_TRUE(dl.Post(server.Url("/echo?id=next"), "", ""));
    // The waiting referer is used here, one Fetch later than it was set.
    EXPECT_EQ(server.LastRequest().Header("Referer"), "http://game.example/page");
    EXPECT_EQ(dl.Fetch({.url = ""}).status, 0);  // nothing sent, nothing of the last reply
}

// A reply body is kept up to the limit and no further: at the limit it
// arrives whole; one byte more fails the transfer, whether the length is
// announced, the body comes in chunks, or it only grows that large once
// decoded. The instance serves the next request as before.
TEST(DownloaderLimit, BodiesOverTheLimitFail) {
    ASSERT_TRUE(CDownloader::GlobalInit());
    // Taken from the class, so the test moves along with the limit.
    constexpr std::size_t kLimit = CDownloader::kMaxReplyBytes;
    // One byte longer than the limit, so both sizes under test can be cut from this one string.
    // The routes refer to it, so it is declared before the server and outlives it.
    const std::string full(kLimit + 1, 'x');
    CHttpTestServer server;
    // Not a text type: sent as it is, with its length.
    server.Get(R"(/sized/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_content(full.substr(0, std::stoul(req.matches[1])), "application/octet-stream");
    });
    // A text type: compressed when the client offers gzip, which leaves a
    // few dozen kilobytes on the wire.
    server.Get(R"(/text/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_content(full.substr(0, std::stoul(req.matches[1])), "text/plain");
    });
    server.Get(R"(/chunked/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        // The size asked for is copied into the provider, because the provider runs after this
        // handler has returned.
        const std::size_t size = std::stoul(req.matches[1]);
        // The provider is called again and again with the number of bytes sent so far, and no
        // total length is announced, so the client can find the excess just by counting.
        res.set_chunked_content_provider("application/octet-stream",
                                         [&full, size](std::size_t offset, httplib::DataSink& sink) {
                                             if (offset < size) {
                                                 // At most 1 MiB for each call; the last piece is
                                                 // whatever is left of the size.
                                                 sink.write(full.data(), std::min<std::size_t>(size - offset, 1 << 20));
                                             } else {
                                                 sink.done();
                                             }
                                             // True asks the server to carry on; the end is
                                             // signalled by done() and not by this value.
                                             return true;
                                         });
    });
    ASSERT_TRUE(server.Start());

    // The three ways in which a body can exceed the limit: an announced length, chunks without a
    // length, and a small compressed body that grows when decoded.
    const struct {
        const char* route;
        const char* encoding;
    } shapes[] = {{"/sized/", ""}, {"/chunked/", ""}, {"/text/", "gzip"}};
    CDownloader dl(true);
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.route);
        HttpReply reply =
            dl.Fetch({.url = server.Url(shape.route + std::to_string(kLimit)), .acceptEncoding = shape.encoding});
        EXPECT_TRUE(reply.ok);
        // Exactly the limit is still accepted in full.
        EXPECT_EQ(reply.body.size(), kLimit);
        // Where gzip is offered the wire really carries the compressed form.
        bool gzipped = false;
        for (const auto& [name, value] : reply.headers)
            if (name == "Content-Encoding" && value == "gzip") gzipped = true;
        // Expected just for the shape that offers gzip. Without this check the /text/ case could
        // pass uncompressed and test nothing new.
        EXPECT_EQ(gzipped, *shape.encoding != '\0');

        reply = dl.Fetch({.url = server.Url(shape.route + std::to_string(kLimit + 1)),
                          .acceptEncoding = shape.encoding});
        EXPECT_FALSE(reply.ok);
        // An oversized body is dropped as a whole; the caller is not given the part that fitted.
        EXPECT_TRUE(reply.body.empty());

        // The same through the older calls, and the next request is served.
        EXPECT_FALSE(dl.Post(server.Url(shape.route + std::to_string(kLimit + 1)), "", ""));
        EXPECT_EQ(dl.GetBodySize(), 0u);
        // Three bytes on the same instance show that the aborted transfer left nothing behind,
        // neither data nor a count.
        ASSERT_TRUE(dl.Post(server.Url(std::string(shape.route) + "3"), "", ""));
        EXPECT_EQ(std::string(dl.GetBody()), "xxx");
    }
}

// A file download is not read whole, so it has no such limit.
TEST(DownloaderLimit, DownloadsToAFileAreNotLimited) {
    ASSERT_TRUE(CDownloader::GlobalInit());
    // Ten bytes over the limit that holds for replies kept in memory.
    const std::string body(CDownloader::kMaxReplyBytes + 10, 'y');
    CHttpTestServer server;
    server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    ASSERT_TRUE(server.Start());
    CTempDir dir;
    CDownloader dl(true);
    ASSERT_TRUE(dl.Download(server.Url("/big"), (dir.Path() / "big.bin").string()));
    // Success alone is not enough: the file must hold all the bytes, not just the first part up to
    // the limit.
    EXPECT_EQ(fs::file_size(dir.Path() / "big.bin"), body.size());
}

// A certificate nobody trusts must stop the request before anything is sent.
// A peer that takes the request and never answers: cancelling the token from
// another thread ends the transfer, and the instance serves the next request.
TEST_F(DownloaderTest, CancelEndsAHangingFetch) {
    ldxtest::CHangingServer hanging("/hang", "late");
    ASSERT_TRUE(hanging.Start());

    CCancelToken cancel;
    std::thread canceller([&] {
        // Waits until the server has the request, so that the cancel meets a transfer under way
        // and not one that has yet to start.
        hanging.WaitForRequest();
        cancel.Cancel();
    });
    // Cancels and also releases the server, so either way out is open if the transfer does not end
    // by itself.
    ldxtest::CHangGuard guard([&] {
        cancel.Cancel();
        hanging.Release();
    });
    // Blocks this thread, which is why the cancel has to come from another. The token is passed by
    // address and must live until the call returns.
    const HttpReply reply = dl.Fetch({.url = hanging.Url("/hang"), .cancel = &cancel});
    EXPECT_TRUE(guard.Finish());
    // Joined before the token and the server go out of scope, as the thread uses both.
    canceller.join();
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.body.empty());

    // A fresh request without a token, to show that the cancel belonged to the one call and not to
    // the instance.
    const HttpReply next = dl.Fetch({.url = server.Url("/echo?id=next")});
    EXPECT_TRUE(next.ok);
    EXPECT_EQ(next.body, "get:next");
}

// Both ends of a token's use: one that is not cancelled must not alter the request, and one
// cancelled beforehand must stop it before any traffic.
TEST_F(DownloaderTest, CancelledTokenSendsNothingAndAnIdleTokenChangesNothing) {
    CCancelToken idle;
    const HttpReply reply = dl.Fetch({.url = server.Url("/echo?id=1"), .cancel = &idle});
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.body, "get:1");

    CCancelToken cancelled;
    cancelled.Cancel();
    // Removes the first request, so the count of 0 below speaks for the cancelled one alone.
    server.ClearRequests();
    const HttpReply none = dl.Fetch({.url = server.Url("/echo?id=2"), .cancel = &cancelled});
    EXPECT_FALSE(none.ok);
    // No response was received, so the status is 0 as with a failed connection.
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(cancelled.WaitFor(std::chrono::hours(1)));  // returns at once once cancelled
}

// Adds a log catcher to the same server, routes and client. As a member it is in place before
// SetUp runs.
class DownloaderLogTest : public DownloaderTest {
protected:
    // Taking the lines also removes them, so each check sees just what was logged since the one
    // before.
    std::vector<std::string> TakeLogLines() { return log.Take(); }
    ldxtest::CLogCatcher log;
};

// One line per failed request, named as its caller named it, with the
// address but not its query; a request that went well, or that its caller
// cancelled, says nothing.
TEST_F(DownloaderLogTest, EachFailedRequestLeavesOneLine) {
    // Goes well and must log nothing; the single line found below therefore belongs to the 404
    // that follows.
    EXPECT_TRUE(dl.Fetch({.url = server.Url("/echo?id=1"), .name = "server areas"}).ok);
    EXPECT_FALSE(dl.Fetch({.url = server.Url("/status/404?token=t0k3n"), .name = "server areas"}).ok);
    const std::vector<std::string> refused = TakeLogLines();
    ASSERT_EQ(refused.size(), 1u);
    // The query string, which may carry a token, is cut from the address, while the path and the
    // caller's name for the request are kept.
    EXPECT_EQ(refused[0], "server areas request to " + server.Url("/status/404") + " failed: HTTP status 404");

    // Nobody listens on the refused port.
    const HttpReply down = dl.Fetch({.url = "http://127.0.0.1:1/login/zsLogin?k=1", .name = "sign-in"});
    EXPECT_FALSE(down.ok);
    // The reason is also given to the caller, and the log line below has to end with that same
    // text.
    EXPECT_FALSE(down.error.empty());
    const std::vector<std::string> lines = TakeLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "sign-in request to http://127.0.0.1:1/login/zsLogin failed: " + down.error);

    const HttpReply upload = dl.FetchFile({.url = server.Url("/upload?u=seller01"),
                                           .filePath = "/nonexistent/shot.png",
                                           .fieldName = "photo",
                                           .name = "screenshot upload"});
    EXPECT_FALSE(upload.ok);
    // An upload that fails before any connection is logged in the same form, with its own reason
    // in place of a status.
    EXPECT_EQ(TakeLogLines(), std::vector<std::string>{"screenshot upload request to " + server.Url("/upload") +
                                                       " failed: the file to upload cannot be read"});

    CCancelToken cancelled;
    cancelled.Cancel();
    // The route would answer 500, which is normally logged; the cancelled token keeps the log
    // empty.
    EXPECT_FALSE(dl.Fetch({.url = server.Url("/status/500"), .cancel = &cancelled, .name = "publish"}).ok);
    EXPECT_TRUE(TakeLogLines().empty());
}

// Once the client is ended nothing more leaves it: not a request made
// afterwards, nor one that was already waiting for another to finish.
TEST_F(DownloaderLogTest, AnEndedClientSendsNothingMore) {
    std::unique_lock<std::recursive_mutex> busy = dl.Lock();  // another request is out
    std::atomic<bool> waiting{false};
    // Written by the other thread and read here after join(), so it needs no lock of its own.
    HttpReply waited;
    std::thread publish([&] {
        // Set just before Fetch. It tells that the thread runs, not that it has reached the lock,
        // hence the short sleep further down.
        waiting = true;
        waited = dl.Fetch({.url = server.Url("/echo?id=late"), .name = "publish"});
    });
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // into the lock's wait
    EXPECT_FALSE(dl.Ended());
    // Called while the other request still waits for the lock, so that request has to notice the
    // end after it gets the lock and not just on entry.
    dl.EndRequests();
    EXPECT_TRUE(dl.Ended());
    busy.unlock();
    publish.join();
    EXPECT_FALSE(waited.ok);
    // A request made after the end is refused too, not just the one that was waiting.
    EXPECT_FALSE(dl.Fetch({.url = server.Url("/echo?id=after")}).ok);
    EXPECT_FALSE(dl.FetchFile({.url = server.Url("/upload"), .filePath = "/dev/null", .fieldName = "photo"}).ok);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(TakeLogLines().empty()) << "the end is no failure";
}

TEST(DownloaderTls, UntrustedCertificateIsRefused) {
    ASSERT_TRUE(CDownloader::GlobalInit());
    ldxtest::CUntrustedTlsServer tls;
    ASSERT_TRUE(tls.Start());
    CDownloader dl(true);
    // The certificate is checked during the handshake, so the call fails before the request itself
    // is sent.
    EXPECT_FALSE(dl.Post(tls.Base() + "/", "", ""));
    // No request was served, which tells a refused certificate from a reply that was merely thrown
    // away.
    EXPECT_EQ(tls.Served(), 0);
    EXPECT_EQ(dl.GetBodySize(), 0u);
}

// ---- FTP against pyftpdlib on loopback ----

const char kFtpServerScript[] = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
auth = DummyAuthorizer()
auth.add_user(sys.argv[1], sys.argv[2], sys.argv[3], perm='elradfmw')
FTPHandler.authorizer = auth
FTPHandler.auth_failed_timeout = 0
server = FTPServer(('127.0.0.1', 0), FTPHandler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

// pyftpdlib in a child process serving root; killed in the destructor.
class CFtpServerProcess {
public:
    // Forks, runs the script in the child and reads the port from its first line of output. The
    // script binds to port 0, so the system picks a free port and parallel runs do not collide. If
    // any step fails, Port() stays 0.
    CFtpServerProcess(const fs::path& root, const std::string& user, const std::string& password) {
        int out[2];
        // Close-on-exec keeps the pipe's own descriptors out of the Python process; the copy made
        // by dup2 does not inherit the flag and stays open as its standard output.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(LDX_PYTHON, LDX_PYTHON, "-c", kFtpServerScript, user.c_str(), password.c_str(),
                    root.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char ch;
        // Watches the reading end, so that a silent child cannot block the test for good.
        pollfd p{out[0], POLLIN, 0};
        // Reads one byte at a time and waits up to 10 seconds for each. It stops at the line end,
        // on a timeout, or at end of file, which comes when the child exits early, as the parent's
        // own writing end is closed above.
        while (m_pid > 0 && ::poll(&p, 1, 10000) > 0 && ::read(out[0], &ch, 1) == 1 && ch != '\n')
            line += ch;
        ::close(out[0]);
        if (!line.empty()) m_port = std::atoi(line.c_str());
    }
    ~CFtpServerProcess() {
        // Needed because kill with -1 would signal every process this user may signal. waitpid
        // then collects the child so that no zombie is left.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // 0 means that the server did not start.
    int Port() const { return m_port; }

private:
    // -1 until the fork, and again if the fork fails.
    pid_t m_pid = -1;
    int m_port = 0;
};

// Each test gets its own server process over its own directory, so files stored by one test are
// not seen by another.
class DownloaderFtpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CDownloader::GlobalInit()); }
    void SetUp() override {
        // The directory and its file must be there before the server starts to serve them.
        fs::create_directories(root());
        WriteFile(root() / "hello.bin", kFileBytes);
        ftp = std::make_unique<CFtpServerProcess>(root(), "seller", "s3cret");
        // Without a port the URLs would be useless, so the test stops here and names the
        // interpreter it tried.
        ASSERT_GT(ftp->Port(), 0) << "pyftpdlib did not start with " LDX_PYTHON;
    }
    // A directory below the scratch one, so the local files of the tests lie beside the served
    // tree and not in it.
    fs::path root() const { return dir.Path() / "ftp-root"; }
    std::string Url(const std::string& path) const {
        return "ftp://127.0.0.1:" + std::to_string(ftp->Port()) + path;
    }

    // Declared before the server, so it is destroyed after it: the process has ended before its
    // files are removed.
    CTempDir dir;
    std::unique_ptr<CFtpServerProcess> ftp;
    CDownloader dl{false};
};

TEST_F(DownloaderFtpTest, GetDownloadAndUploadMoveTheBytes) {
    // Leaves the file in the instance's body, like Post; the two calls after it work with local
    // files instead.
    ASSERT_TRUE(dl.FtpGet(Url("/hello.bin"), "seller", "s3cret"));
    EXPECT_EQ(std::string(dl.GetBody(), dl.GetBodySize()), kFileBytes);

    const fs::path local = dir.Path() / "本地.bin";
    ASSERT_TRUE(dl.FtpDownload(Url("/hello.bin"), "seller", "s3cret", local.string()));
    EXPECT_EQ(ReadFile(local), kFileBytes);

    const fs::path upload = dir.Path() / "up.bin";
    // Different from hello.bin by its ending, so the stored file cannot be mistaken for a copy of
    // the one served.
    WriteFile(upload, kFileBytes + "uploaded");
    ASSERT_TRUE(dl.FtpUpload(Url("/stored.bin"), "seller", "s3cret", upload.string()));
    // Read straight from the served directory, so the upload is checked without relying on a
    // download.
    EXPECT_EQ(ReadFile(root() / "stored.bin"), kFileBytes + "uploaded");
}

TEST_F(DownloaderFtpTest, FailuresAreFalse) {
    // The parent directory does not exist, so this path can be neither written as a download nor
    // read as an upload.
    const fs::path missingDir = dir.Path() / "nowhere" / "f.bin";
    // Right file, wrong password; the next line turns it round with the right password and a file
    // that does not exist.
    EXPECT_FALSE(dl.FtpGet(Url("/hello.bin"), "seller", "wrong"));
    EXPECT_FALSE(dl.FtpGet(Url("/absent.bin"), "seller", "s3cret"));
    EXPECT_FALSE(dl.FtpGet("", "seller", "s3cret"));
    EXPECT_FALSE(dl.FtpDownload(Url("/hello.bin"), "seller", "s3cret", missingDir.string()));
    EXPECT_FALSE(dl.FtpUpload(Url("/x.bin"), "seller", "s3cret", missingDir.string()));
    // A source that cannot be read must not leave an empty file on the server.
    EXPECT_FALSE(fs::exists(root() / "x.bin"));
    // And the instance still works afterwards.
    EXPECT_TRUE(dl.FtpGet(Url("/hello.bin"), "seller", "s3cret"));
}

}  // namespace
