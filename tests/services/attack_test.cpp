// The stand-in under attack from outside: every request goes over HTTP, as a
// hostile client would send it. Each is refused with the marketplace's
// answer, leaves the database as it was, and the server answers afterwards.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "standin_fixture.h"

namespace {

// Only the 8 signature bytes matter here; the 64 bytes after them are filler and no real image.
// Uploads that test the file name use it so that the content cannot be the cause of the refusal.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\x01');

// What came back: the HTTP status, and for an enciphered reply its "status"
// (a JSON number is written as its digits) and its "content" or "message".
struct COutcome {
    int http = 0;  // 0: the connection ended without a reply
    // Stays empty when the reply could not be opened as an enciphered one, and is "<missing>" when
    // it opened but had no status that is text or a number.
    std::string status;
    std::string text;
};

// Expected: an enciphered refusal (status and text), or a plain HTTP
// refusal (status "" and any of the codes, 0 for a closed connection).
struct CExpected {
    // Several codes are listed where more than one kind of refusal is acceptable; matching one of
    // them is enough.
    std::vector<int> http;
    std::string status;
    std::string text;
};

// Starts with one published listing and offers two ways to send: helpers that build well-formed
// requests with a single part spoilt, and a raw socket for requests the HTTP client should not
// shape. Read and RawStatus turn the answers into values the table can compare, and Snapshot shows
// whether anything was stored.
class AttackTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the server is used.
        if (HasFatalFailure()) return;
        // A listing of seller01's that others try to change.
        std::string document = Document(R"("starttime":"08:00")");
        // The query is enciphered by Post, the document by Enc here; a body is sent exactly as the
        // caller built it.
        httplib::Result res = Post(SellerQuery("qorvel", "seller01", "&actid="), "data=" + Enc(document));
        ASSERT_TRUE(res);
        COutcome outcome = Read(res);
        ASSERT_EQ(outcome.status, "1") << outcome.text;
        // Reached only after the publish was answered with status 1, because front() on an empty
        // list is undefined.
        m_listingId = std::to_string(Server().Store().AllListings().front().id);
    }

    // Leaves the JSON object open. A modify request closes it with "}", while Document goes on
    // adding members.
    static std::string RolePart() {
        return R"({"game":"王者荣耀","loginuser":"seller01","area":"安卓","partition":"安卓QQ1区-王者之巅","level":30,)"
               R"("name":"小明","credit_value":100,"wzry_server_id":1011,"tier":"荣耀王者","frame":"",)"
               R"("champion":["廉颇"],"skin":[{"廉颇":["地狱岩魂"]}],"accountlabel":["全英雄"])";
    }
    // A publish document with one member spelt as given.
    static std::string Document(const std::string& startTime, const std::string& money = R"("money":1.5)") {
        return RolePart() + R"(,"user":"gameuser1","passwd":")" + Enc("game-secret", kPasswordKey) +
               R"(","product":"国服小乔","appointment":1,"ranking":0,"limit":0,)" + money +
               R"(,"deposit":0,"10benifit":10,"morningbenifit":5,"nightbenifit":9,"daybenifit":24,)"
               R"("weekbenifit":168,"shortesttime":1,"longesttime":30,)" + startTime +
               R"(,"endtime":"23:00","errorpay":0,"decription":"描述"})";
    }

    // The key applies to the query only. To spoil the document instead, a case enciphers the body
    // under another key and leaves this one at its default.
    httplib::Result Post(const std::string& query, const std::string& body, const std::string& key = kKey) {
        return Client().Post(("/business/Qorvel?" + Enc(query, key)).c_str(), body,
                             "application/x-www-form-urlencoded");
    }
    // The query is that of a properly signed-in seller01, so a refusal can only be about the
    // file's name, type or bytes.
    httplib::Result Upload(const std::string& bytes, const std::string& filename,
                           const std::string& type = "image/png") {
        httplib::MultipartFormDataItems items = {{"photo", bytes, filename, type}};
        return Client().Post(("/business/Qorvel?" + Enc(SellerQuery("UploadGamePic", "seller01"))).c_str(), items);
    }
    // Name and password are enciphered one by one and the form around them stays plain, unlike
    // Post, which enciphers its query as a whole.
    httplib::Result SignIn(const std::string& name, const std::string& password, const std::string& key = kKey) {
        return Client().Post("/login/zsLogin", "username=" + Enc(name, key) + "&password=" + Enc(password, key),
                             "application/x-www-form-urlencoded");
    }

    static COutcome Read(const httplib::Result& res) {
        COutcome outcome;
        // No HTTP result at all leaves http at 0, the same value RawStatus uses for a closed
        // connection.
        if (!res) return outcome;
        outcome.http = res->status;
        CJsonPtr reply = Open(res->body);
        // A plain HTTP refusal ends here with its code set and status empty, which is how the
        // table tells it from an enciphered one.
        if (!reply) return outcome;
        const cJSON* status = cJSON_GetObjectItemCaseSensitive(reply.get(), "status");
        // A number 0 and a text "0" both come out as "0", so an expected status need not say which
        // type the server uses.
        outcome.status = cJSON_IsString(status)   ? status->valuestring
                         : cJSON_IsNumber(status) ? std::to_string(status->valueint)
                                                  : "<missing>";
        // "message" wins when both members are present.
        outcome.text = Str(reply.get(), cJSON_HasObjectItem(reply.get(), "message") ? "message" : "content");
        return outcome;
    }

    // Sends raw bytes and reads the status code of the answer; 0 when the
    // server closed the connection without one. Sending may fail part way
    // once the server has had enough.
    int RawStatus(const std::string& request) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // -1 means the test's own socket failed. No case lists it as expected, so it shows up as a
        // failure and is not taken for a refusal.
        if (fd < 0) return -1;
        // Ten seconds for each send or receive, so that a silent server cannot hang the run.
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Port and address must be in network byte order, hence htons and htonl.
        address.sin_port = htons(static_cast<uint16_t>(Server().HttpPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        for (std::size_t sent = 0; sent < request.size();) {
            // Writing to a connection the server has already closed would otherwise raise SIGPIPE
            // and end the whole test program. send may also take only part of the data, so the
            // loop goes on from what was sent.
            ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            // Leaves the loop but not the function: the server may have answered before it stopped
            // reading, and that answer is still to be read.
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        std::string reply;
        char buffer[4096];
        ssize_t n;
        // Stops at the first line end, as only the status line is needed. It may arrive in several
        // pieces, so the search covers all that was collected so far.
        while (reply.find("\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        // "HTTP/1.1 414 ..."
        if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12) return 0;
        // "HTTP/1.1 " is 9 characters and the code the next 3, which is why a reply shorter than
        // 12 was turned away above.
        return std::stoi(reply.substr(9, 3));
    }

    // Everything a request could have left behind.
    std::string Snapshot() {
        httplib::Result listings = Client().Get("/listings.json?raw=1");
        return (listings ? listings->body : std::string("<no answer>")) + "|pictures=" +
               std::to_string(Server().Store().CountPictures()) +
               "|accounts=" + std::to_string(Server().Store().CountAccounts());
    }

    // Id of the listing published in SetUp, as text ready to go into a query. It belongs to
    // seller01.
    std::string m_listingId;
};

TEST_F(AttackTest, EveryAttackIsRefusedAndLeavesNothingBehind) {
    // Built by length, since a "\0" literal joined to a string would add nothing: it ends at its
    // first NUL.
    const std::string nul(1, '\0');
    // Made for the right seller but for the date 3 * 86400 = 259200 seconds ago, so only its age
    // is wrong.
    const std::string stale = "&token=" + TokenFor("seller01", LocalDateText(std::time(nullptr) - 3 * 86400));
    // Carries no token; each case that uses it appends its own.
    const std::string base = "qorvel?uname=seller01&version=1.0.0.8&actid=";
    // Has single quotes but no double quote or backslash, so it stays a valid JSON text inside a
    // document. The refusal is then about the value and not about broken JSON.
    const std::string sql = "x' OR '1'='1'; DROP TABLE listings; --";
    const std::string megabyte(1024 * 1024, 'a');
    const std::string expired = "登录已失效，请重新登录";
    const std::string wrongName = "账号或密码错误";
    const std::string badName = "文件名不合法";
    const std::string notPicture = "只能上传PNG或JPG格式的图片";
    std::string manyHeaders = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // 1024 headers of about 1 KB each. None is long by itself, so this tests the total, where the
    // case before it tests a single header.
    for (int i = 0; i < 1024; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'h') + "\r\n";
    manyHeaders += "\r\n";

    struct {
        const char* what;
        // A case with nullptr here is sent from raw through RawStatus. The lambdas capture by
        // reference and run inside this test, while the locals they use still exist.
        std::function<httplib::Result()> send;  // or, for raw requests:
        std::string raw;
        CExpected expected;
    } cases[] = {
        // Tokens.
        {"forged token", [&] { return Post(base + "&token=" + std::string(32, 'f'), "data=" + Enc(Document(R"("starttime":"08:00")"))); },
         "", {{200}, "0", expired}},
        {"token of three days ago", [&] { return Post(base + stale, "data=" + Enc(Document(R"("starttime":"08:00")"))); },
         "", {{200}, "0", expired}},
        {"token of another seller", [&] {
             // The token is properly made, but for seller02, while base names seller01.
             return Post(base + "&token=" + TokenFor("seller02"), "data=" + Enc(Document(R"("starttime":"08:00")")));
         }, "", {{200}, "0", expired}},
        {"token with a NUL tail", [&] {
             // The query up to the NUL is complete and valid. Reading it only as far as the NUL
             // would let the request through.
             return Post(SellerQuery("qorvel", "seller01", "&actid=") + nul + "&token=x",
                         "data=" + Enc(Document(R"("starttime":"08:00")")));
         }, "", {{400}, "", ""}},
        // Transport key.
        {"query under another key", [&] {
             // Without a readable query the server gives a plain 400. In the next case the query
             // is readable and only the document is not, so the refusal comes enciphered with a
             // text.
             return Post(SellerQuery("qorvel", "seller01", "&actid="), "data=" + Enc(Document(R"("starttime":"08:00")")),
                         "OtherKey");
         }, "", {{400}, "", ""}},
        {"document under another key", [&] {
             return Post(SellerQuery("qorvel", "seller01", "&actid="),
                         "data=" + Enc(Document(R"("starttime":"08:00")"), "OtherKey"));
         }, "", {{200}, "0", "商品数据格式错误"}},
        {"sign-in under another key", [&] { return SignIn("seller01", kDemoPassword, "OtherKey"); }, "",
         {{200}, "0", wrongName}},
        // SQL-looking text in every field.
        {"SQL as the user name", [&] {
             return Post(SellerQuery("qorvel", sql, "&actid="), "data=" + Enc(Document(R"("starttime":"08:00")")));
         }, "", {{200}, "0", "账号不存在"}},
        {"SQL as the version", [&] {
             return Post(SellerQuery("qorvel", "seller01", "&actid=", sql), "data=" + Enc(Document(R"("starttime":"08:00")")));
         }, "", {{200}, "0", "当前版本不可用，请到官网下载最新版本！"}},
        {"SQL as the token", [&] { return Post(base + "&token=" + sql, "data=" + Enc(Document(R"("starttime":"08:00")"))); },
         "", {{200}, "0", expired}},
        {"SQL as the shelf id", [&] {
             // Begins with the id of a real listing, so a server that read only the leading digits
             // would find one. RolePart needs the closing brace added here.
             return Post(SellerQuery("lolEditHelper", "seller01", "&actid=" + m_listingId + " OR 1=1"),
                         "data=" + Enc(RolePart() + "}"));
         }, "", {{200}, "0", "商品编号不正确"}},
        {"SQL as a price", [&] {
             // The price becomes a JSON text. A member of the wrong type is reported in the same
             // words as one that is missing.
             return Post(SellerQuery("qorvel", "seller01", "&actid="),
                         "data=" + Enc(Document(R"("starttime":"08:00")", R"("money":")" + sql + R"(")")));
         }, "", {{200}, "0", "商品数据缺少字段：money"}},
        {"SQL as a time", [&] {
             return Post(SellerQuery("qorvel", "seller01", "&actid="),
                         "data=" + Enc(Document(R"("starttime":")" + sql + R"(")")));
         }, "", {{200}, "0", "可租时间段格式错误"}},
        {"SQL as the sign-in name", [&] { return SignIn(sql, kDemoPassword); }, "", {{200}, "0", wrongName}},
        {"SQL as the sign-in password", [&] { return SignIn("seller01", sql); }, "", {{200}, "0", wrongName}},
        {"SQL as a registered name", [&] {
             // Registration is an ordinary web form, so nothing is enciphered and the refusal is a
             // plain 400.
             return Client().Post("/login/register.html",
                                  httplib::Params{{"username", sql}, {"password", "whatever1"}, {"password2", "whatever1"}});
         }, "", {{400}, "", ""}},
        // Upload file names.
        {"parent folders in the file name", [&] { return Upload(kPng, "../../etc/passwd"); }, "", {{200}, "0", badName}},
        {"absolute file name", [&] { return Upload(kPng, "/etc/cron.d/x.png"); }, "", {{200}, "0", badName}},
        {"backslash path", [&] { return Upload(kPng, "..\\..\\x.png"); }, "", {{200}, "0", badName}},
        {"dot-dot alone", [&] { return Upload(kPng, ".."); }, "", {{200}, "0", badName}},
        {"NUL in the file name", [&] { return Upload(kPng, "shot.png" + nul + ".sh"); }, "",
         {{200, 400}, "0", badName}},
        // Upload contents.
        {"over the size cap", [&] { return Upload(kPng + std::string(4 * 1024 * 1024, '\0'), "big.png"); }, "",
         {{200}, "0", "图片不能超过4MB"}},
        {"HTML posing as PNG", [&] { return Upload("<html><script>alert(1)</script></html>", "x.png"); }, "",
         {{200}, "0", notPicture}},
        {"SVG with its own type", [&] { return Upload("<svg onload=alert(1)/>", "x.svg", "image/svg+xml"); }, "",
         {{200}, "0", notPicture}},
        {"GIF", [&] { return Upload("GIF89a" + std::string(32, '\0'), "x.gif", "image/gif"); }, "",
         {{200}, "0", notPicture}},
        {"script as PNG", [&] { return Upload("#!/bin/sh\nrm -rf /\n", "x.png", "application/x-sh"); }, "",
         {{200}, "0", notPicture}},
        // Another seller's listing.
        {"modify of another seller's listing", [&] {
             // seller02 is properly signed in and the listing exists; ownership is the only thing
             // wrong.
             return Post(SellerQuery("lolEditHelper", "seller02", "&actid=" + m_listingId),
                         "data=" + Enc(RolePart() + "}"));
         }, "", {{200}, "0", "无权修改该商品"}},
        {"modify of the listing with a forged owner token", [&] {
             // Names the true owner and a real listing, so the token alone must stop it.
             return Post("lolEditHelper?uname=seller01&version=1.0.0.8&actid=" + m_listingId + "&token=" +
                             std::string(32, '0'),
                         "data=" + Enc(RolePart() + "}"));
         }, "", {{200}, "0", expired}},
        // Sizes.
        // A sign-in form is small; the HTTP library refuses one over 8 KB.
        {"a sign-in name of 1 MB", [&] { return SignIn(megabyte, kDemoPassword); }, "", {{413}, "", ""}},
        {"a sign-in name of 2 KB", [&] { return SignIn(std::string(2048, 'n'), kDemoPassword); }, "",
         {{200}, "0", wrongName}},
        {"request line of 1 MB", nullptr, "GET /" + megabyte + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         {{414, 400, 0}, "", ""}},
        {"one header of 1 MB", nullptr, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + megabyte + "\r\n\r\n",
         {{400, 431, 0}, "", ""}},
        {"1 MB of headers", nullptr, manyHeaders, {{400, 431, 0}, "", ""}},
    };

    // Taken once and compared after each case, so a leftover from one case goes on failing in
    // those that follow.
    const std::string before = Snapshot();
    // Proves that the snapshot really contains the published listing. Without this, two snapshots
    // that both read "<no answer>" would compare equal and hide a change.
    ASSERT_NE(before.find("国服小乔"), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COutcome outcome;
        if (c.send)
            outcome = Read(c.send());
        else
            outcome.http = RawStatus(c.raw);
        EXPECT_NE(std::find(c.expected.http.begin(), c.expected.http.end(), outcome.http), c.expected.http.end())
            << "HTTP " << outcome.http;
        // Status and text exist only in an enciphered reply. The file name with a NUL may end in
        // either way: a 200 has to carry the right text, a 400 is enough by itself.
        if (!c.expected.status.empty() && outcome.http == 200) {
            EXPECT_EQ(outcome.status, c.expected.status);
            EXPECT_EQ(outcome.text, c.expected.text);
        }
        EXPECT_EQ(Snapshot(), before) << "something was stored";
        httplib::Result alive = Client().Get("/");
        // Fatal, because once the server is gone the remaining cases would only repeat the same
        // failure.
        ASSERT_TRUE(alive) << "the server no longer answers";
        EXPECT_EQ(alive->status, 200);
    }
}

}  // namespace
