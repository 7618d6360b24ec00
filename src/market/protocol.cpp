/*
 * Turns a user query into an enciphered request address, and an enciphered reply back into values.
 * On the way out, BuildUserQuery produces plain text that ComposeRequestUrl enciphers and appends
 * to a base address; its token can come from ComputeToken, which takes its date from TokenDate. On
 * the way in, the three Parse functions share OpenReply and differ in the members they read and in
 * how they take the status. Nothing is kept between calls.
 */
#include "market/protocol.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "cipher/cipher.h"
#include "text/encoding.h"

std::string BuildUserQuery(std::string_view action, std::string_view user, std::string_view token,
                           const std::string* actid) {
    std::string query;
    query.append(action).append("?uname=").append(user);
    query.append("&version=").append(kProgramVersion);
    // Null leaves the parameter out, while a pointer to an empty string still sends "&actid=".
    if (actid) query.append("&actid=").append(*actid);
    query.append("&token=").append(token);
    return query;
}

std::optional<std::string> ComposeRequestUrl(std::string_view base, std::string_view query,
                                             std::string_view key) {
    auto hex = EncryptText(query, key);
    if (!hex) return std::nullopt;
    std::string url(base);
    url += *hex;
    return url;
}

std::optional<std::string> TokenDate(std::int64_t serverTime) {
    // Checked before the cast: where time_t is narrower than 64 bits, the cast would turn an
    // outside value into a different date.
    if (serverTime < std::numeric_limits<std::time_t>::min() ||
        serverTime > std::numeric_limits<std::time_t>::max())
        return std::nullopt;
    const std::time_t when = static_cast<std::time_t>(serverTime);
    std::tm local{};
    if (!localtime_r(&when, &local)) return std::nullopt;
    // The marketplace compares a ten-character date; a year that does not fit
    // four digits has none.
    const long long year = static_cast<long long>(local.tm_year) + 1900;
    if (year < 0 || year > 9999) return std::nullopt;
    char date[64];
    // tm_mon counts from 0, hence the 1 added: year 2024, tm_mon 0 and tm_mday 5 give
    // "2024-01-05".
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", static_cast<int>(year), local.tm_mon + 1,
                  local.tm_mday);
    return std::string(date);
}

std::string ComputeToken(std::string_view userName, std::int64_t serverTime, std::string_view key) {
    const auto date = TokenDate(serverTime);
    if (!date) return {};
    std::string input;
    // Joined without separators and in this order: user "ann", date 2024-01-05 and key "k" hash
    // "ann2024-01-05k".
    input.append(userName).append(*date).append(key);
    return Md5Hex(input);
}

CJsonPtr OpenReply(std::string& reply, std::string_view key, unsigned steps) {
    // Cutting comes first, so that removing blanks cannot form a new "\r\n" out of "\r \n". With
    // both steps, "AB CD\r\nxx" becomes "ABCD".
    if (steps & kReplyCutAtLineBreak) {
        const auto end = reply.find("\r\n");
        if (end != std::string::npos) reply.erase(end);
    }
    if (steps & kReplyRemoveBlanks) std::erase(reply, ' ');
    // A default string_view has a null data pointer; "" gives the cipher a valid one with size 0.
    CipherBuffer text(DecryptFromHex(reply.data(), reply.size(), key.data() ? key.data() : "",
                                     key.size()));
    if (!text) return nullptr;
    // The parsed tree holds its own copies of the strings, so it can outlive text.
    return CJsonPtr(cJSON_Parse(text.get()));
}

namespace {

// Status sent as a string holding a decimal; any other type counts as 0.
int StringStatus(const cJSON* status) {
    std::string text;
    if (!CJsonReader::StringValue(status, text)) return 0;
    return ParseLeadingInt(text);
}

// Copies a UTF-8 string member into out in code page 936; out is kept when the
// member is missing, not a string, or does not convert.
void CopyDisplayText(const cJSON* item, std::string& out) {
    std::string utf8;
    if (!CJsonReader::StringValue(item, utf8)) return;
    Utf8ToGbk(utf8.data(), utf8.size(), out);
}

}  // namespace

int ParseMessageReply(std::string& reply, std::string_view key, std::string& message) {
    CJsonPtr doc = OpenReply(reply, key, kReplyAllSteps);
    if (!doc) return -1;
    const cJSON* status = cJSON_GetObjectItem(doc.get(), "status");
    if (!status) return -1;
    int value = 0;
    CJsonReader::IntValue(status, value);  // a status sent as a string counts as 0
    // Copied whatever the status is, so the text of a refusal reaches the caller too.
    CopyDisplayText(cJSON_GetObjectItem(doc.get(), "message"), message);
    return value;
}

int ParseContentReply(std::string& reply, std::string_view key, std::string& content) {
    CJsonPtr doc = OpenReply(reply, key, kReplyAllSteps);
    if (!doc) return -1;
    const cJSON* status = cJSON_GetObjectItem(doc.get(), "status");
    if (!status) return -1;
    CopyDisplayText(cJSON_GetObjectItem(doc.get(), "content"), content);
    return StringStatus(status);
}

int ParseSettingsReply(std::string& reply, std::string_view key, std::string& timestamp,
                       std::string& version) {
    CJsonPtr doc = OpenReply(reply, key, kReplyAllSteps);
    if (!doc) return -1;
    const cJSON* status = cJSON_GetObjectItem(doc.get(), "status");
    if (!status) return -1;
    const cJSON* content = cJSON_GetObjectItem(doc.get(), "content");
    // Without a content object both outputs keep their values, yet the status is still returned.
    if (content && cJSON_IsObject(content)) {
        const cJSON* stamp = cJSON_GetObjectItem(content, "timestamp");
        if (cJSON_IsString(stamp)) {
            CopyDisplayText(stamp, timestamp);
            CopyDisplayText(cJSON_GetObjectItem(content, "tessversion"), version);
        }
    }
    return StringStatus(status);
}
