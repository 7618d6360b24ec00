/*
 * Checks the marketplace protocol as plain functions on text, with no network: queries, request
 * addresses and tokens on the way out, sealed replies on the way in. Outgoing, a query is built in
 * a fixed order, enciphered to hex and put behind the base address, with a token tied to the local
 * calendar date. Incoming, a reply is cut, stripped of blanks, deciphered and parsed, and the
 * readers differ in the type of status they take. They edit the reply they are given, so a test
 * that reads one twice needs a fresh copy.
 */
#include "market/protocol.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "cipher/cipher.h"

namespace {

const std::string kKey = "T7k#pQ2m";

// Seals a JSON text as the marketplace would. The optional is dereferenced unchecked, which holds
// as long as kKey is a key EncryptText accepts.
std::string Sealed(const std::string& json) { return *EncryptText(json, kKey); }

// Runs the test body in a fixed time zone and restores the previous one.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // The value is copied because setenv may change the storage getenv points to. m_had
        // records whether there was a value at all, so that an unset TZ can be told from an empty
        // one.
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", tz, 1);
        // Makes the C library's local-time functions take up the new zone; the destructor needs
        // the same call after it puts the old one back.
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

TEST(Protocol, QueryTextsKeepTheirOrder) {
    EXPECT_EQ(BuildUserQuery("getWzryServer", "abc", "0123abcd"),
              "getWzryServer?uname=abc&version=1.0.0.8&token=0123abcd");
    // A pointer to an empty text writes an empty actid, while leaving the argument out, as above,
    // drops the member.
    const std::string none;
    EXPECT_EQ(BuildUserQuery("qorvel", "abc", "t", &none), "qorvel?uname=abc&version=1.0.0.8&actid=&token=t");
    const std::string shelf = "889";
    // The blank and the ampersand go in unescaped. The whole query is enciphered to hex
    // afterwards, so they never show in the address.
    EXPECT_EQ(BuildUserQuery("lolEditHelper", "a b&c", "t", &shelf),
              "lolEditHelper?uname=a b&c&version=1.0.0.8&actid=889&token=t");
}

TEST(Protocol, RequestUrlIsBasePlusEncipheredQuery) {
    const std::string base = "http://127.0.0.1:8080/business/Qorvel?";
    auto url = ComposeRequestUrl(base, "GetCommonSetting", kKey);
    ASSERT_TRUE(url);
    ASSERT_EQ(url->substr(0, base.size()), base);
    const std::string hex = url->substr(base.size());
    // The query is 16 characters long and each byte becomes two hex digits, so 32 means that no
    // padding was added.
    EXPECT_EQ(hex.size(), 32u);
    EXPECT_EQ(DecryptText(hex, kKey), "GetCommonSetting");
    EXPECT_FALSE(ComposeRequestUrl(base, "GetCommonSetting", ""));
}

TEST(Protocol, TokenIsDigestOfUserDateAndKey) {
    // The date is taken in local time, so the zone is pinned to make the expected day hold on any
    // machine.
    ScopedTimeZone utc("UTC0");
    const std::int64_t jan13 = 1578873600;  // 2020-01-13 00:00:00 UTC
    EXPECT_EQ(TokenDate(jan13), "2020-01-13");
    const std::string token = ComputeToken("abc", jan13, kKey);
    EXPECT_EQ(token, Md5Hex("abc2020-01-13" + kKey));
    // 86399 seconds later is 23:59:59 of the same day and gives the same token; one second more is
    // 14 January and gives another.
    EXPECT_EQ(ComputeToken("abc", jan13 + 86399, kKey), token);
    EXPECT_NE(ComputeToken("abc", jan13 + 86400, kKey), token);
}

TEST(Protocol, TokenDateFollowsTheLocalTimeZone) {
    // POSIX zone texts count westwards, so CST-8 means eight hours ahead of UTC.
    ScopedTimeZone china("CST-8");
    // 2020-01-12 23:00 UTC is already 13 January in UTC+8.
    EXPECT_EQ(TokenDate(1578873600 - 3600), "2020-01-13");
}

// Each time's calendar date, and the token made of it: the digest of user,
// date and key, or none when the time has no four-digit year.
TEST(Protocol, TokenDateAndTokenAtTheEdgesOfTime) {
    // With UTC fixed, the table's edges are exact: 253402300799 is the last second of the year
    // 9999. The two int64 limits have to come back without a date and not overflow on the way.
    ScopedTimeZone utc("UTC0");
    struct Case {
        std::int64_t time;
        std::optional<std::string> date;
    } cases[] = {
        {0, "1970-01-01"},
        {-1, "1969-12-31"},  // before 1970: still a calendar date, no failure
        {-86400, "1969-12-31"},
        {1578873600 + 3600, "2020-01-13"},
        {2147483648LL, "2038-01-19"},  // past 32-bit time
        {4294967296LL, "2106-02-07"},
        {253402300799LL, "9999-12-31"},
        {253402300800LL, std::nullopt},  // year 10000 has no four-digit year
        {std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(TokenDate(c.time), c.date);
        // A time without a date gives an empty token, not the digest of a text with the date
        // missing.
        EXPECT_EQ(ComputeToken("abc", c.time, kKey), c.date ? Md5Hex("abc" + *c.date + kKey) : "");
    }
}

// One reply text, what each reader makes of it.
struct ReaderCase {
    const char* what;
    std::string reply;
    // This reader takes a JSON number: 1 gives 1, a string such as "1" gives 0, and -1 stands for
    // no status or a reply that cannot be read.
    int messageStatus;  // ParseMessageReply
    // These two read the status the other way round: a string by its leading digits, so "12ab"
    // gives 12 and "ok" gives 0, while a JSON number gives 0.
    int contentStatus;  // ParseContentReply and ParseSettingsReply
};

TEST(Protocol, ReadersStatusTable) {
    const ReaderCase cases[] = {
        {"number status", Sealed(R"({"status":1,"message":"m","content":"c"})"), 1, 0},
        {"string status", Sealed(R"({"status":"1","message":"m","content":"c"})"), 0, 1},
        {"string status with tail", Sealed(R"({"status":"12ab"})"), 0, 12},
        {"string status without digits", Sealed(R"({"status":"ok"})"), 0, 0},
        {"key in other letter case", Sealed(R"({"STATUS":"3"})"), 0, 3},
        {"no status", Sealed(R"({"message":"m","content":"c"})"), -1, -1},
        {"not json", Sealed("status=1"), -1, -1},
        {"line break and more", Sealed(R"({"status":"1"})") + "\r\nServer: x", 0, 1},
        {"blanks between digits", [] {
             std::string hex = Sealed(R"({"status":"1"})");
             // Goes from the back in steps of two, so an insertion does not shift the positions
             // still to come.
             for (std::size_t n = hex.size() - 2; n > 0; n -= 2) hex.insert(n, " ");
             return " " + hex + " ";
         }(), 0, 1},
        {"lower-case hex", [] {
             std::string hex = Sealed(R"({"status":"1"})");
             for (auto& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             return hex;
         }(), -1, -1},
        {"odd length", Sealed(R"({"status":"1"})") + "A", -1, -1},
        {"empty", "", -1, -1},
        {"wrong key", *EncryptText(R"({"status":"1"})", "otherkey"), -1, -1},
    };
    for (const auto& c : cases) {
        // Marker texts: still finding them afterwards shows that a reader did not touch its
        // outputs.
        std::string out = "kept", stamp = "kept", version = "kept";
        std::string reply = c.reply;
        EXPECT_EQ(ParseMessageReply(reply, kKey, out), c.messageStatus) << c.what;
        // The reader before this changed the text in place, so each one gets the original again.
        reply = c.reply;
        EXPECT_EQ(ParseContentReply(reply, kKey, out), c.contentStatus) << c.what;
        reply = c.reply;
        EXPECT_EQ(ParseSettingsReply(reply, kKey, stamp, version), c.contentStatus) << c.what;
        // This covers the reply without a status too: it has a message and a content, but neither
        // is taken.
        if (c.contentStatus == -1) {
            EXPECT_EQ(out, "kept") << c.what;
            EXPECT_EQ(stamp, "kept") << c.what;
        }
    }
}

TEST(Protocol, PreProcessingChangesTheReplyInPlace) {
    std::string reply = Sealed(R"({"status":"1"})");
    const std::string clean = reply;
    reply.insert(4, " ");
    reply += "\r\ntrailer";
    std::string content;
    EXPECT_EQ(ParseContentReply(reply, kKey, content), 1);
    // The blank and everything from the line break on are gone from the caller's own string, which
    // is left as the bare hex.
    EXPECT_EQ(reply, clean);
}

TEST(Protocol, MessageAndContentTextsComeOutInCodePage936) {
    // "登录失败" in UTF-8 on the wire, GBK for the narrow message box.
    const std::string wire = "\xE7\x99\xBB\xE5\xBD\x95\xE5\xA4\xB1\xE8\xB4\xA5";
    const std::string gbk = "\xB5\xC7\xC2\xBC\xCA\xA7\xB0\xDC";
    std::string reply = Sealed(R"({"status":0,"message":")" + wire + R"("})");
    std::string message;
    EXPECT_EQ(ParseMessageReply(reply, kKey, message), 0);
    EXPECT_EQ(message, gbk);

    // The content reader converts in the same way, here with the status as a string because that
    // is the type it reads.
    reply = Sealed(R"({"status":"0","content":")" + wire + R"("})");
    std::string content;
    EXPECT_EQ(ParseContentReply(reply, kKey, content), 0);
    EXPECT_EQ(content, gbk);
}

TEST(Protocol, NonStringTextsLeaveTheOutputAlone) {
    std::string reply = Sealed(R"({"status":1,"message":5})");
    std::string message = "kept";
    // The status counts even when the text beside it has the wrong type; only the output is
    // skipped.
    EXPECT_EQ(ParseMessageReply(reply, kKey, message), 1);
    EXPECT_EQ(message, "kept");
    reply = Sealed(R"({"status":"2","content":{"a":"b"}})");
    std::string content = "kept";
    EXPECT_EQ(ParseContentReply(reply, kKey, content), 2);
    EXPECT_EQ(content, "kept");
}

// The timestamp gates the version: if it is missing or not a string, the version is not taken
// either, while a bad version leaves the timestamp in place. The timestamp's text is not checked,
// so "x" comes through. A status of "0" still fills both; no status fills neither.
TEST(Protocol, SettingsReplyTable) {
    struct Case {
        const char* json;
        int status;
        const char* timestamp;
        const char* version;
    } cases[] = {
        {R"({"status":"1","content":{"timestamp":"1578873600","tessversion":"1.0.0.7,1.0.0.8"}})", 1,
         "1578873600", "1.0.0.7,1.0.0.8"},
        {R"({"status":"1","content":{"tessversion":"1.0.0.8"}})", 1, "", ""},
        {R"({"status":"1","content":{"timestamp":1578873600,"tessversion":"1.0.0.8"}})", 1, "", ""},
        {R"({"status":"1","content":{"timestamp":"x"}})", 1, "x", ""},
        {R"({"status":"1","content":{"timestamp":"5","tessversion":8}})", 1, "5", ""},
        {R"({"status":"1"})", 1, "", ""},
        {R"({"status":"0","content":{"timestamp":"5","tessversion":"1.0.0.8"}})", 0, "5", "1.0.0.8"},
        {R"({"content":{"timestamp":"5","tessversion":"1.0.0.8"}})", -1, "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start empty for each case, so an empty expectation means the reader wrote
        // nothing or wrote an empty text.
        std::string reply = Sealed(c.json), stamp, version;
        EXPECT_EQ(ParseSettingsReply(reply, kKey, stamp, version), c.status) << c.json;
        EXPECT_EQ(stamp, c.timestamp) << c.json;
        EXPECT_EQ(version, c.version) << c.json;
    }
}

// The flags choose the clean-up done before deciphering. Hex allows neither blanks nor line
// breaks, so a step left out makes a reply that needs it fail, while a clean one opens with no
// steps at all.
TEST(Protocol, OpenReplyStepsAreChosenByTheCaller) {
    const std::string sealed = Sealed(R"({"status":"1"})");
    std::string withBlank = sealed.substr(0, 4) + " " + sealed.substr(4) + "\r\nx";
    std::string copy = withBlank;
    EXPECT_FALSE(OpenReply(copy, kKey, kReplyCutAtLineBreak));  // blanks kept: not hex
    copy = withBlank;
    EXPECT_TRUE(OpenReply(copy, kKey, kReplyAllSteps));
    copy = sealed + "\r\n";
    EXPECT_FALSE(OpenReply(copy, kKey, 0));  // nothing cut: not hex
    copy = sealed;
    EXPECT_TRUE(OpenReply(copy, kKey, 0));
}

}  // namespace
