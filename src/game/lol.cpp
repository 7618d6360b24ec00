#include "game/lol.h"

#include <cstring>
#include <new>
#include <unordered_set>

#include "net/downloader.h"
#include "text/encoding.h"
#include "text/number.h"

namespace {

constexpr std::size_t kHeroKeyRoom = 256;
constexpr std::size_t kSkinKeyRoom = 1024;

// Names travel as UTF-8; the program keeps display text in code page 936. A
// name that gives no output (the empty name) is stored empty: the number was
// listed, so it keeps its place in the map.
std::string ToGbk(const std::string& utf8) {
    std::string gbk;
    Utf8ToGbk(utf8.data(), utf8.size(), gbk);
    return gbk;
}

}  // namespace

CLol::CLol(std::string siteUrl) : m_siteUrl(std::move(siteUrl)) {}

bool CLol::PrepareReader() {
    if (m_heroKeys.capacity() < kHeroKeyRoom) m_heroKeys.reserve(kHeroKeyRoom);
    if (m_skinKeys.capacity() < kSkinKeyRoom) m_skinKeys.reserve(kSkinKeyRoom);
    m_reader.reset(new (std::nothrow) CJsonReader());
    return m_reader != nullptr;
}

bool CLol::Fetch(const char* path, std::string& body) {
    if (m_downloader == nullptr) return false;
    HttpReply reply = m_downloader->Fetch({.url = m_siteUrl + path});
    if (!reply.ok) return false;
    body = std::move(reply.body);
    return true;
}

bool CLol::FindDocument(std::string& body, const char* marker, const char*& document) {
    if (body.empty()) return false;
    const std::size_t at = body.find(marker);
    if (at == std::string::npos) return false;
    const std::size_t start = at + std::strlen(marker);
    if (body.size() - start <= 1) return false;
    // Parsed where it lies rather than copied out: a script can run to
    // megabytes.
    body.pop_back();
    document = body.c_str() + start;
    return true;
}

bool CLol::CollectKeys(std::vector<std::string>& keys) {
    if (!m_reader->Select("keys")) return false;
    std::string value;
    if (!m_reader->FirstString(value)) return false;
    do {
        keys.push_back(value);
    } while (m_reader->NextString(value));
    return true;
}

bool CLol::LoadChampions() {
    if (m_reader == nullptr) return false;
    std::string body;
    return Fetch(kChampionPath, body) && ReadChampions(std::move(body));
}

bool CLol::ReadChampions(std::string body) {
    if (m_reader == nullptr) return false;
    const char* document = nullptr;
    if (!FindDocument(body, kChampionMarker, document)) return false;
    if (!m_reader->Parse(document)) return false;
    if (!CollectKeys(m_heroKeys)) return false;
    if (!m_reader->Select("data")) return false;

    std::string number;
    std::string name;
    for (const std::string& key : m_heroKeys) {
        if (!m_reader->GetString(key, "key", number)) continue;
        const int hero = ParseLeadingInt(number);
        if (!m_reader->GetString(key, "name", name)) continue;
        m_champions.emplace(hero, ToGbk(name));  // an existing number keeps its first name
    }
    return true;
}

bool CLol::LoadSkins() {
    if (m_reader == nullptr) return false;
    std::string body;
    return Fetch(kSkinsPath, body) && ReadSkins(std::move(body));
}

bool CLol::ReadSkins(std::string body) {
    if (m_reader == nullptr) return false;
    const char* document = nullptr;
    if (!FindDocument(body, kSkinsMarker, document)) return false;
    if (!m_reader->Parse(document)) return false;
    if (!CollectKeys(m_skinKeys)) return false;
    if (!m_reader->Select("data")) return false;

    std::string id;
    std::string name;
    // Keys that name a hero already read (again, or in other letter case)
    // could add nothing: every id of its list is in the map by then, and the
    // first name stays. Reading such a list once keeps a script that names
    // one long list many times from costing their product.
    std::unordered_set<const cJSON*> listsRead;
    for (const std::string& key : m_skinKeys) {
        // Only a key whose member is an array lists skins; an object there would
        // otherwise be walked member by member as if it were one.
        if (!m_reader->SelectArray(key) || !cJSON_IsArray(m_reader->SelectedArray())) continue;
        if (!listsRead.insert(m_reader->SelectedArray()).second) continue;
        int count = 0;
        if (!m_reader->GetMemberCount(key, count)) continue;
        for (int i = 0; i < count; ++i) {
            if (!m_reader->GetArrayItemString(i, "id", id)) continue;
            const int skin = ParseLeadingInt(id);
            if (!m_reader->GetArrayItemString(i, "name", name)) continue;
            m_skins.emplace(skin, ToGbk(name));
        }
    }
    return true;
}
