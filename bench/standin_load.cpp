// Load on one ldx-standin: N sellers at once sign in, upload a screenshot and
// publish a listing that points at it, over and over, for a bounded time.
// Not a test: run it by hand (see README). It fails (exit 1) when a request
// is lost or refused, or when the database afterwards holds a listing twice,
// half, or one that nobody published; it prints requests per second and the
// latency percentiles.
//
//   standin_load [--sellers 50] [--seconds 20] [--signin-every 5] [--picture-kb 64]
//                [--standin PATH] [--keep DIR]

#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cipher/cipher.h"
#include "market_protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keys the outer cipher in both directions: query, form fields and published document go out under
// it, it goes into the token, and replies are read with it. The game password inside a document is
// enciphered with kPasswordKey first, so it ends up under both.
constexpr const char* kKey = "Ldx17048";
constexpr const char* kPasswordKey = "LdxPwdKey1704080";
constexpr const char* kPassword = "load-pass-1";

// ParseArgs accepts the four numbers only when above zero; signinEvery is a divisor in
// CSeller::Run. An empty keep means a temporary folder that main deletes at the end.
struct CSettings {
    int sellers = 50;
    int seconds = 20;
    int signinEvery = 5;
    int pictureKb = 64;
    std::string standin = LDX_STANDIN_PATH;
    std::string keep;
};

// One kind of request and its timings.
struct CKindStats {
    // Holds one entry per request, failed ones included, so its size is the request count and the
    // percentiles cover failures too.
    std::vector<double> millis;
    long failed = 0;
};

// The single instance is shared by all seller threads, which change it under the mutex. After
// joining them, main reads it without locking.
struct CShared {
    std::mutex mutex;
    std::map<std::string, CKindStats> kinds;             // "signin", "upload", "publish"
    // The whole document text is the key, so a listing read back from the database has to match
    // byte for byte to be found here.
    std::map<std::string, std::string> published;        // document -> seller, as accepted
    std::vector<std::string> failures;                   // the first few, for the report
    long failures_total = 0;

    void Record(const std::string& kind, double ms, bool ok, const std::string& why) {
        std::lock_guard lock(mutex);
        CKindStats& stats = kinds[kind];
        stats.millis.push_back(ms);
        if (!ok) {
            ++stats.failed;
            ++failures_total;
            if (failures.size() < 10) failures.push_back(kind + ": " + why);
        }
    }
};

std::optional<std::string> Decipher(const std::string& body) { return DecryptText(body, kKey); }

// "status" of an enciphered reply as text (a number is written as digits),
// with its "content" or "message".
bool ReadReply(const httplib::Result& res, std::string& status, std::string& text) {
    // A lost request, an HTTP status other than 200, an undecipherable body and a reply without a
    // usable status all give false. Callers can't tell these apart from the result alone, so Timed
    // looks at res again for its message.
    if (!res || res->status != 200) return false;
    std::optional<std::string> plain = Decipher(res->body);
    if (!plain) return false;
    // On malformed JSON the pointer is null; cJSON's lookup and type checks accept null, so such a
    // reply falls through to the final return false.
    CJsonPtr json(cJSON_Parse(plain->c_str()));
    const cJSON* s = cJSON_GetObjectItemCaseSensitive(json.get(), "status");
    if (cJSON_IsString(s))
        status = s->valuestring;
    else if (cJSON_IsNumber(s))
        status = std::to_string(s->valueint);
    else
        return false;
    // When both keys hold strings, "message" wins because it is read last. With neither, text
    // keeps the caller's value.
    for (const char* key : {"content", "message"}) {
        const cJSON* t = cJSON_GetObjectItemCaseSensitive(json.get(), key);
        if (cJSON_IsString(t)) text = t->valuestring;
    }
    return true;
}

// Seller and serial together make each document unique, which lets main recognise a double store
// by its text. The arguments are pasted in unescaped, so they must be valid inside a JSON string.
std::string Document(const std::string& seller, long serial, const std::string& picture) {
    const std::string passwd = EncryptText("game-pass-" + std::to_string(serial), kPasswordKey).value_or("");
    return R"({"game":"王者荣耀","loginuser":")" + seller +
           R"(","area":"安卓","partition":"安卓QQ1区-王者之巅","level":30,"name":"角色)" + std::to_string(serial) +
           R"(","credit_value":100,"wzry_server_id":1011,"tier":"荣耀王者","frame":"","champion":["廉颇","小乔"],)"
           R"("skin":[{"廉颇":["地狱岩魂"]},{"小乔":[]}],"accountlabel":["全英雄"],"user":"game)" + seller +
           R"(","passwd":")" + passwd + R"(","product":"压测商品 )" + seller + " 第" + std::to_string(serial) +
           R"(单","appointment":1,"ranking":0,"limit":0,"money":1.500000,"deposit":0,"10benifit":10,)"
           R"("morningbenifit":5,"nightbenifit":9,"daybenifit":24,"weekbenifit":168,"shortesttime":1,)"
           R"("longesttime":30,"starttime":"08:00","endtime":"23:00","errorpay":0,"decription":"压测描述",)"
           R"("picture":[")" + picture + R"("]})";
}

class CSeller {
public:
    // Settings, shared state and picture are kept as references, so they must outlive the seller;
    // main declares them before the sellers. The one client keeps its connection alive between
    // requests.
    CSeller(std::string name, int port, const CSettings& settings, CShared& shared, const std::string& picture)
        : m_name(std::move(name)), m_client("127.0.0.1", port), m_settings(settings), m_shared(shared),
          m_picture(picture) {
        m_client.set_keep_alive(true);
        m_client.set_connection_timeout(10, 0);
        m_client.set_read_timeout(60, 0);
        m_client.set_write_timeout(60, 0);
    }

    // The deadline is checked between rounds, so a round begun just before it still runs to its
    // end. That is why main measures the elapsed time instead of using the requested seconds.
    void Run(Clock::time_point end) {
        for (long round = 0; Clock::now() < end; ++round) {
            // With the default of 5, sign-in happens in rounds 0, 5, 10 and so on. A failed
            // sign-in or upload abandons the round, but the counter still advances, so no serial
            // is used twice by one seller.
            if (round % m_settings.signinEvery == 0 && !SignIn()) continue;
            std::string address;
            if (!Upload(address)) continue;
            Publish(round, address);
        }
    }

private:
    // The action with its parameters is enciphered as one text, which becomes the real query
    // string. The token depends on the local date, so it is made anew for each request and stays
    // current when a run passes midnight.
    std::string Query(const std::string& action, const std::string& extra = "") const {
        const std::string token = MakeMarketToken(m_name, LocalDateText(std::time(nullptr)), kKey);
        return "/business/Qorvel?" +
               EncryptText(action + "?uname=" + m_name + "&version=1.0.0.8" + extra + "&token=" + token, kKey)
                   .value_or("");
    }

    // Calls send once, then reads and records the reply. The clock covers whatever the lambda
    // does: for uploads and publishes that includes building the query, while bodies are prepared
    // beforehand and the reply is deciphered after the clock stops.
    template <typename Send>
    bool Timed(const char* kind, Send send, const char* wanted, std::string* text) {
        auto start = Clock::now();
        httplib::Result res = send();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::string status, content;
        bool read = ReadReply(res, status, content);
        bool ok = read && status == wanted;
        // The result must be tested before its status is touched, since a lost request has no
        // response. "HTTP 200" in the report therefore means that an answer came but its body
        // could not be read.
        std::string why = !res ? "no answer (" + httplib::to_string(res.error()) + ")"
                          : !read ? "HTTP " + std::to_string(res->status)
                                  : "status " + status + " " + content;
        m_shared.Record(kind, ms, ok, m_name + " " + why);
        // The caller's text changes on success only; SignIn passes null because it needs no
        // content.
        if (ok && text) *text = content;
        return ok;
    }

    bool SignIn() {
        const std::string body = "username=" + EncryptText(m_name, kKey).value_or("") +
                                 "&password=" + EncryptText(kPassword, kKey).value_or("");
        return Timed("signin", [&] { return m_client.Post("/login/zsLogin", body, "application/x-www-form-urlencoded"); },
                     "1", nullptr);
    }

    // On success the reply's content is the address of the stored picture, which Publish then puts
    // into the listing.
    bool Upload(std::string& address) {
        httplib::MultipartFormDataItems items = {{"photo", m_picture, "shot.png", "image/png"}};
        return Timed("upload", [&] { return m_client.Post(Query("UploadGamePic").c_str(), items); }, "1", &address);
    }

    void Publish(long round, const std::string& picture) {
        const std::string document = Document(m_name, round, picture);
        const std::string body = "data=" + EncryptText(document, kKey).value_or("");
        std::string content;
        if (Timed("publish",
                  [&] { return m_client.Post(Query("qorvel", "&actid=").c_str(), body, "application/x-www-form-urlencoded"); },
                  "1", &content)) {
            // The lock is taken after Timed has returned: Record locks the same non-recursive
            // mutex, so holding it across the call would deadlock.
            std::lock_guard lock(m_shared.mutex);
            m_shared.published.emplace(document, m_name);
        }
    }

    std::string m_name;
    httplib::Client m_client;
    const CSettings& m_settings;
    CShared& m_shared;
    const std::string& m_picture;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// The child ldx-standin: started with a fresh database file, stopped with
// SIGTERM (and reaped) whatever happens.
class CStandinProcess {
public:
    // The child's standard output is a pipe, and its first line must name the port it listens on.
    // Reading that line also makes the parent wait until the server has announced itself.
    bool Start(const std::string& binary, const std::string& db) {
        int out[2];
        if (pipe(out) != 0) return false;
        m_pid = fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl(binary.c_str(), binary.c_str(), "--db", db.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stdio buffers
            // copied from the parent; the closing pipe then gives the parent an empty line, and
            // Start fails.
            _exit(127);
        }
        // The parent has to drop its own write end, or the read below would never see end of file
        // if the child died without printing a line.
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        const std::string mark = "http=http://127.0.0.1:";
        std::size_t at = line.find(mark);
        if (at == std::string::npos) return false;
        // atoi stops at the first non-digit, so text after the port does no harm; a missing number
        // gives 0 and is refused.
        m_port = std::atoi(line.c_str() + at + mark.size());
        return m_port > 0;
    }
    // Waits without a time limit for the child to end. True means it exited with status 0; death
    // by a signal, or a call with no child running, gives false. Clearing m_pid keeps the
    // destructor from signalling a reaped process.
    bool Stop() {
        if (m_pid <= 0) return false;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~CStandinProcess() {
        // Covers main's early returns, where Stop was not reached. The test must be above zero,
        // because a failed fork leaves -1 and kill(-1) would signal every process the user may
        // signal.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    int Port() const { return m_port; }

private:
    pid_t m_pid = 0;
    int m_port = 0;
};

bool ParseArgs(int argc, char** argv, CSettings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i], value = argv[i + 1];
        if (name == "--sellers") settings.sellers = std::atoi(value.c_str());
        else if (name == "--seconds") settings.seconds = std::atoi(value.c_str());
        else if (name == "--signin-every") settings.signinEvery = std::atoi(value.c_str());
        else if (name == "--picture-kb") settings.pictureKb = std::atoi(value.c_str());
        else if (name == "--standin") settings.standin = value;
        else if (name == "--keep") settings.keep = value;
        else return false;
    }
    // An even argc means an option without its value, which the loop leaves unread: "--sellers 10
    // --seconds" gives argc 4. Text that is not a number becomes 0 through atoi and is refused
    // here as well.
    return argc % 2 == 1 && settings.sellers > 0 && settings.seconds > 0 && settings.signinEvery > 0 &&
           settings.pictureKb > 0;
}

}  // namespace

int main(int argc, char** argv) {
    CSettings settings;
    if (!ParseArgs(argc, argv, settings)) {
        std::fprintf(stderr, "usage: standin_load [--sellers N] [--seconds S] [--signin-every K] [--picture-kb KB] "
                             "[--standin PATH] [--keep DIR]\n");
        return 2;
    }
    // A write to a closed connection now returns an error to be counted instead of ending the run.
    // The ignored signal is also inherited through execl, which matters to the child because Start
    // closes the reading end of its output.
    signal(SIGPIPE, SIG_IGN);
    // mkdtemp writes the chosen name over the X's, so this has to be a modifiable array.
    char folderTemplate[] = "/tmp/ldx-standin-load-XXXXXX";
    std::string folder = settings.keep.empty() ? std::string(mkdtemp(folderTemplate)) : settings.keep;
    std::filesystem::create_directories(folder);
    const std::string db = folder + "/standin.db";
    // With --keep the folder may hold an earlier run's database, whose rows would distort the
    // counts below.
    std::filesystem::remove(db);

    CStandinProcess standin;
    if (!standin.Start(settings.standin, db)) {
        std::fprintf(stderr, "cannot start %s\n", settings.standin.c_str());
        return 1;
    }

    // Accounts first, outside the measured time.
    std::vector<std::string> names;
    {
        httplib::Client admin("127.0.0.1", standin.Port());
        admin.set_read_timeout(60, 0);
        for (int i = 0; i < settings.sellers; ++i) {
            char name[32];
            // Gives load001, load002 and so on; the width is a minimum, so number 1000 becomes
            // load1000 and names stay distinct.
            std::snprintf(name, sizeof name, "load%03d", i + 1);
            httplib::Result res = admin.Post("/login/register.html",
                                             httplib::Params{{"username", name}, {"password", kPassword},
                                                             {"password2", kPassword}});
            if (!res || res->status != 200) {
                std::fprintf(stderr, "cannot register %s\n", name);
                return 1;
            }
            names.push_back(name);
        }
    }
    // Just the eight signature bytes are real PNG; the rest is filler up to exactly the requested
    // size, 65536 bytes for 64 KB. The filler runs 0, 131, 11 and repeats after 251 bytes.
    std::string picture = std::string("\x89PNG\r\n\x1a\n", 8);
    for (std::size_t i = 0; picture.size() < static_cast<std::size_t>(settings.pictureKb) * 1024; ++i)
        picture += static_cast<char>(i * 131 % 251);

    CShared shared;
    std::vector<std::unique_ptr<CSeller>> sellers;
    for (const std::string& name : names)
        sellers.push_back(std::make_unique<CSeller>(name, standin.Port(), settings, shared, picture));
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(settings.seconds);
    std::vector<std::thread> threads;
    // Each thread holds a reference to a vector element, so the vector must be complete before the
    // first thread starts and stay unchanged until all are joined.
    for (auto& seller : sellers) threads.emplace_back([&seller, end] { seller->Run(end); });
    for (std::thread& thread : threads) thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const bool stoppedCleanly = standin.Stop();

    // What the database holds once the server has stopped.
    std::map<std::string, int> stored;  // document -> times stored
    long strangers = 0, wrongSeller = 0;
    {
        sqlite3* handle = nullptr;
        if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "cannot open %s\n", db.c_str());
            return 1;
        }
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(handle, "SELECT seller, document FROM listings", -1, &stmt, nullptr);
        // If the query could not be prepared, stmt is null and no rows are read; every accepted
        // listing then counts as missing and the run fails.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            std::string seller(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            std::string document(static_cast<const char*>(sqlite3_column_blob(stmt, 1)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
            ++stored[document];
            auto sent = shared.published.find(document);
            if (sent == shared.published.end())
                ++strangers;  // half a document, or one nobody had accepted
            else if (sent->second != seller)
                ++wrongSeller;
        }
        sqlite3_finalize(stmt);
        sqlite3_close(handle);
    }
    // twice counts documents, not extra rows: one stored three times adds 1. strangers and
    // wrongSeller, by contrast, count rows.
    long twice = 0, missing = 0;
    for (const auto& [document, times] : stored) twice += times > 1;
    for (const auto& [document, seller] : shared.published) missing += stored.count(document) == 0;

    long requests = 0;
    std::vector<double> all;
    std::printf("ldx-standin under load: %d sellers, %.1f s, sign-in every %d rounds, %d KB pictures\n",
                settings.sellers, elapsed, settings.signinEvery, settings.pictureKb);
    std::printf("%-8s %8s %8s %9s %9s %9s %9s\n", "request", "count", "failed", "p50 ms", "p90 ms", "p99 ms", "max ms");
    for (const auto& [kind, stats] : shared.kinds) {
        requests += static_cast<long>(stats.millis.size());
        // The "all" line is computed from the pooled timings, since percentiles of the separate
        // kinds cannot be combined.
        all.insert(all.end(), stats.millis.begin(), stats.millis.end());
        std::printf("%-8s %8zu %8ld %9.1f %9.1f %9.1f %9.1f\n", kind.c_str(), stats.millis.size(), stats.failed,
                    Percentile(stats.millis, 0.5), Percentile(stats.millis, 0.9), Percentile(stats.millis, 0.99),
                    Percentile(stats.millis, 1.0));
    }
    std::printf("%-8s %8ld %8ld %9.1f %9.1f %9.1f %9.1f\n", "all", requests, shared.failures_total,
                Percentile(all, 0.5), Percentile(all, 0.9), Percentile(all, 0.99), Percentile(all, 1.0));
    std::printf("throughput: %.1f requests/s, %.1f listings/s\n", static_cast<double>(requests) / elapsed,
                static_cast<double>(shared.published.size()) / elapsed);
    std::printf("listings accepted %zu, stored %zu; stored twice %ld, accepted but missing %ld, "
                "stored but never accepted %ld, under the wrong seller %ld\n",
                shared.published.size(), stored.size(), twice, missing, strangers, wrongSeller);
    for (const std::string& failure : shared.failures) std::printf("  failed: %s\n", failure.c_str());

    // At least one accepted listing is required, so a run that published nothing cannot pass on
    // zero counts alone.
    bool ok = shared.failures_total == 0 && twice == 0 && missing == 0 && strangers == 0 && wrongSeller == 0 &&
              !shared.published.empty() && stoppedCleanly;
    if (!stoppedCleanly) std::printf("the stand-in did not stop cleanly\n");
    if (settings.keep.empty()) std::filesystem::remove_all(folder);
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
