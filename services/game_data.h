#pragma once
// The demo QQ accounts and their Honor of Kings roles (data/demo_roles.json),
// read once at start; the game-site stand-ins answer from them.

#include <optional>
#include <string>
#include <vector>

struct CDemoHero {
    int id = 0;
    std::optional<std::string> skinFlags;  // nothing: no "HeroSkinStr" member
};

struct CDemoRole {
    int area = 0;        // 1 Android, 2 iOS
    int partition = 0;   // area id, 1011... / 2011...
    std::string roleId;
    std::string name;    // UTF-8
    int level = 0;
    int gradeLevel = 0;
    std::optional<int> credit;
    std::vector<CDemoHero> heroes;
    // "role_attr" or "hero_skin": that service answers this role with HTTP
    // 500, as a publisher's service that is down would; "" for none.
    std::string failingService;
};

struct CDemoQqAccount {
    std::string qq;
    std::string passwordDigest;  // SHA-256 of the password; the plain text is not kept
    std::string nick;
    std::vector<CDemoRole> roles;
};

class CDemoGameData {
public:
    bool Load(const std::string& path, std::string* why);
    const CDemoQqAccount* CheckQqPassword(const std::string& qq, const std::string& password) const;
    const CDemoQqAccount* FindQq(const std::string& qq) const;
    const std::vector<CDemoQqAccount>& Accounts() const { return m_accounts; }

private:
    std::vector<CDemoQqAccount> m_accounts;
};

std::string Sha256Bytes(const std::string& text);
// Every byte outside A-Za-z0-9-_.~ as %XX (upper case).
std::string PercentEncodeAll(const std::string& text);
