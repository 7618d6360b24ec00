/*
 * Turns deciphered query text into an action with its parameters, and JSON trees into enciphered
 * reply text. Replies pass through PrintJson and then EncipherReply, with StatusContentReply
 * building the common two-member form on top. The request token is an MD5 over text that includes
 * a local date, so both sides must form that date alike. The functions share no state.
 */
#include "market_protocol.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "cipher/cipher.h"

// An action without "?" is complete, but "action?" and a trailing "&" leave an empty part and are
// refused. The first "=" splits a part, so a value may itself contain "=".
std::optional<CMarketQuery> ParseMarketQuery(const std::string& text) {
    CMarketQuery query;
    std::size_t mark = text.find('?');
    query.action = text.substr(0, mark);
    if (query.action.empty()) return std::nullopt;
    if (mark == std::string::npos) return query;
    std::size_t start = mark + 1;
    while (start <= text.size()) {
        std::size_t amp = text.find('&', start);
        std::string part = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        std::size_t eq = part.find('=');
        if (eq == std::string::npos || eq == 0) return std::nullopt;
        if (!query.params.emplace(part.substr(0, eq), part.substr(eq + 1)).second) return std::nullopt;
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return query;
}

std::string LocalDateText(std::time_t when) {
    std::tm local{};
    // Fills the caller's own struct, unlike localtime, whose shared buffer concurrent requests
    // could overwrite.
    localtime_r(&when, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::string MakeMarketToken(const std::string& user, const std::string& date, const std::string& transportKey) {
    return Md5Hex(user + date + transportKey);
}

CJsonPtr ReadJsonFile(const std::string& path, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why) *why = "cannot read " + path;
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    CJsonPtr root(cJSON_Parse(text.str().c_str()));
    if (!root && why) *why = path + " is not JSON";
    return root;
}

std::string PrintJson(const cJSON* item) {
    // cJSON allocates the text, so cJSON_free must release it; a failed print gives an empty
    // string.
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(item), &cJSON_free);
    return text ? std::string(text.get()) : std::string();
}

std::string EncipherReply(const cJSON* item, const std::string& transportKey) {
    // Empty when enciphering fails.
    return EncryptText(PrintJson(item), transportKey).value_or(std::string());
}

std::string StatusContentReply(const std::string& status, const std::string& content,
                               const std::string& transportKey) {
    CJsonPtr reply(cJSON_CreateObject());
    cJSON_AddStringToObject(reply.get(), "status", status.c_str());
    cJSON_AddStringToObject(reply.get(), "content", content.c_str());
    return EncipherReply(reply.get(), transportKey);
}
