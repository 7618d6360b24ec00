#pragma once
// The marketplace's side of the request protocol: the enciphered query text
// behind "/business/Qorvel?", the request token and the enciphered JSON replies.

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <cjson/cJSON.h>

// "action?key=value&key=value", joined without percent-encoding.
struct CMarketQuery {
    std::string action;
    std::map<std::string, std::string> params;

    const std::string* Param(const std::string& key) const {
        auto it = params.find(key);
        return it == params.end() ? nullptr : &it->second;
    }
};

// Nothing when a part has no "=", a key is empty or repeated.
std::optional<CMarketQuery> ParseMarketQuery(const std::string& text);

// "%04d-%02d-%02d" of the given time in the local time zone, as the program
// formats the server's time for its token.
std::string LocalDateText(std::time_t when);
// MD5 hex of user name, date text and transport key.
std::string MakeMarketToken(const std::string& user, const std::string& date, const std::string& transportKey);

// Owner of a cJSON tree. The stand-ins link only the text layer and the
// cipher, not the program's net layer that holds its owner, so they keep this
// copy, spelled as net/json_reader.h spells it (the tests link both).
struct CJsonDeleter {
    void operator()(cJSON* item) const noexcept { cJSON_Delete(item); }
};
using CJsonPtr = std::unique_ptr<cJSON, CJsonDeleter>;

// Parses a JSON file; null with a reason when it cannot be read or parsed.
CJsonPtr ReadJsonFile(const std::string& path, std::string* why);

// Compact JSON text of the tree (UTF-8 as stored in it).
std::string PrintJson(const cJSON* item);
// The JSON text enciphered with the transport key, as every reply travels.
std::string EncipherReply(const cJSON* item, const std::string& transportKey);
// {"status": status, "content": content}, enciphered.
std::string StatusContentReply(const std::string& status, const std::string& content,
                               const std::string& transportKey);
