/*
 * Turns the JSON file of demo accounts into in-memory records and answers lookups against them.
 * Load has to succeed before the lookups can find anything; it keeps a digest in place of the
 * password text, and CheckQqPassword later compares against that digest. The pointers handed out
 * lead into m_accounts, so another Load makes them invalid.
 */
#include "game_data.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <fstream>
#include <sstream>

#include "market_protocol.h"
#include "text/encoding.h"

namespace {

// A missing member, or one that is not a string, reads as "", so callers need no check of their
// own.
std::string StringMember(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

int IntMember(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsNumber(item) ? item->valueint : 0;
}

}  // namespace

// Returns the 32 raw digest bytes, not hex. They may include NUL, hence the explicit length.
std::string Sha256Bytes(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string PercentEncodeAll(const std::string& text) { return PercentEncode(text); }

bool CDemoGameData::Load(const std::string& path, std::string* why) {
    CJsonPtr root = ReadJsonFile(path, why);
    if (!root) return false;
    const cJSON* accounts = cJSON_GetObjectItemCaseSensitive(root.get(), "accounts");
    if (!cJSON_IsArray(accounts)) {
        if (why) *why = path + " has no \"accounts\" array";
        return false;
    }
    // Cleared only once the file has proved to hold an array, so a file that fails before this
    // point leaves the earlier accounts in place.
    m_accounts.clear();
    const cJSON* account = nullptr;
    cJSON_ArrayForEach(account, accounts) {
        CDemoQqAccount qq;
        qq.qq = StringMember(account, "qq");
        qq.passwordDigest = Sha256Bytes(StringMember(account, "password"));
        qq.nick = StringMember(account, "nick");
        if (qq.qq.empty()) continue;
        const cJSON* role = nullptr;
        cJSON_ArrayForEach(role, cJSON_GetObjectItemCaseSensitive(account, "roles")) {
            CDemoRole r;
            r.area = IntMember(role, "area");
            r.partition = IntMember(role, "partition");
            r.roleId = StringMember(role, "role_id");
            r.name = StringMember(role, "name");
            r.level = IntMember(role, "level");
            r.gradeLevel = IntMember(role, "grade_level");
            r.failingService = StringMember(role, "fail");
            // A misspelt service name stops the load instead of leaving a role that quietly never
            // fails.
            if (!r.failingService.empty() && r.failingService != "role_attr" && r.failingService != "hero_skin") {
                if (why) *why = path + ": role " + r.roleId + " has an unknown \"fail\" service";
                return false;
            }
            // An absent credit stays empty, which is not the same as 0: RoleAttributes then leaves
            // credit_value out of its reply.
            const cJSON* credit = cJSON_GetObjectItemCaseSensitive(role, "credit");
            if (cJSON_IsNumber(credit)) r.credit = credit->valueint;
            const cJSON* hero = nullptr;
            cJSON_ArrayForEach(hero, cJSON_GetObjectItemCaseSensitive(role, "heroes")) {
                CDemoHero h;
                h.id = IntMember(hero, "id");
                const cJSON* flags = cJSON_GetObjectItemCaseSensitive(hero, "skin_flags");
                if (cJSON_IsString(flags)) h.skinFlags = flags->valuestring;
                r.heroes.push_back(std::move(h));
            }
            qq.roles.push_back(std::move(r));
        }
        m_accounts.push_back(std::move(qq));
    }
    return true;
}

const CDemoQqAccount* CDemoGameData::FindQq(const std::string& qq) const {
    for (const auto& account : m_accounts)
        if (account.qq == qq) return &account;
    return nullptr;
}

const CDemoQqAccount* CDemoGameData::CheckQqPassword(const std::string& qq, const std::string& password) const {
    const CDemoQqAccount* account = FindQq(qq);
    // Hashed before the account is known to exist, so an unknown number costs the same hashing as
    // a known one. CRYPTO_memcmp likewise takes the same time wherever the digests differ.
    std::string digest = Sha256Bytes(password);
    if (!account) return nullptr;
    return CRYPTO_memcmp(digest.data(), account->passwordDigest.data(), digest.size()) == 0 ? account : nullptr;
}
