#include "game/lol.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "game/lol_script.h"
#include "game/lol_tree.h"
#include "net/downloader.h"
#include "text/encoding.h"
#include "text/number.h"

namespace {

constexpr std::size_t kHeroKeyRoom = 256;
constexpr std::size_t kSkinKeyRoom = 1024;
static_assert(net::kReplyBodySlack >= CLolScript::kReadPastEnd, "a fetched script is read where it lies");

// Names travel as UTF-8; the program keeps display text in code page 936. A
// name that gives no output (the empty name) is stored empty: the number was
// listed, so it keeps its place in the map.
std::string ToGbk(std::string_view utf8) {
    std::string gbk;
    Utf8ToGbk(utf8.data(), utf8.size(), gbk);
    return gbk;
}

// Keys match ignoring the case of ASCII letters, as every reply reader's do.
std::string Folded(std::string_view key) {
    std::string folded(key);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return folded;
}

// The entries of data by folded key, the first of equal keys kept.
std::unordered_map<std::string, std::uint32_t> IndexEntries(const CLolScript& contents) {
    std::unordered_map<std::string, std::uint32_t> index;
    index.reserve(contents.entries.size());
    for (std::uint32_t i = 0; i < contents.entries.size(); ++i)
        index.emplace(Folded(contents.View(contents.entries[i].key)), i);
    return index;
}

}  // namespace

struct CLol::ReadScript {
    bool skins = false;
    std::string body;                    // the document lies in it, in place
    std::size_t keyCount = 0;            // the keys known once it was read
    std::optional<CLolScript> contents;  // as simdjson read it
    LolNames names;                      // or as the tree reading found them
};

void CLol::ReadScriptDeleter::operator()(ReadScript* script) const { delete script; }

CLol::CLol(std::string siteUrl) : m_siteUrl(std::move(siteUrl)) {}

CLol::~CLol() = default;

bool CLol::PrepareReader() {
    if (m_heroKeys.capacity() < kHeroKeyRoom) m_heroKeys.reserve(kHeroKeyRoom);
    if (m_skinKeys.capacity() < kSkinKeyRoom) m_skinKeys.reserve(kSkinKeyRoom);
    m_prepared = true;
    return true;
}

bool CLol::Fetch(const char* path, std::string& body) {
    if (m_downloader == nullptr) return false;
    HttpReply reply = m_downloader->Fetch({.url = m_siteUrl + path});
    if (!reply.ok) return false;
    body = std::move(reply.body);
    return true;
}

bool CLol::FindDocument(std::string& body, const char* marker, char*& document) {
    if (body.empty()) return false;
    const std::size_t at = body.find(marker);
    if (at == std::string::npos) return false;
    const std::size_t start = at + std::strlen(marker);
    if (body.size() - start <= 1) return false;
    // Read where it lies rather than copied out: a script can run to
    // megabytes.
    body.pop_back();
    document = body.data() + start;
    return true;
}

bool CLol::LoadChampions() {
    if (!m_prepared) return false;
    std::string body;
    return Fetch(kChampionPath, body) && ReadChampions(std::move(body));
}

bool CLol::LoadSkins() {
    if (!m_prepared) return false;
    std::string body;
    return Fetch(kSkinsPath, body) && ReadSkins(std::move(body));
}

bool CLol::ReadChampions(std::string body) { return ReadScriptText(false, std::move(body)); }

bool CLol::ReadSkins(std::string body) { return ReadScriptText(true, std::move(body)); }

bool CLol::ReadScriptText(bool skins, std::string body) {
    if (!m_prepared) return false;
    ReadScriptPtr script(new ReadScript);
    script->skins = skins;
    script->body = std::move(body);
    char* document = nullptr;
    if (!FindDocument(script->body, skins ? kSkinsMarker : kChampionMarker, document)) return false;
    // cJSON reads up to the first NUL, so simdjson is given that much.
    const std::size_t length = std::strlen(document);
    const std::size_t offset = static_cast<std::size_t>(document - script->body.data());
    if (script->body.capacity() - offset - length < CLolScript::kReadPastEnd) {
        // Replies come with room to spare; a body without it is copied once.
        script->body.reserve(script->body.size() + CLolScript::kReadPastEnd);
        document = script->body.data() + offset;
    }
    std::vector<std::string>& keys = skins ? m_skinKeys : m_heroKeys;
    // The text stays where it is from here on.
    CLolScript& contents = script->contents.emplace(skins, document);
    const bool read = contents.Read(length, script->body.capacity() - offset);
    if (!read) {
        // A text simdjson refuses may still be one cJSON reads.
        script->contents.reset();
        ++m_treeReads;
        if (!ReadLolTree(skins, document, keys, script->names)) return false;
        std::string().swap(script->body);
        script->keyCount = keys.size();
        m_unread.push_back(std::move(script));
        return true;
    }
    if (!contents.keysFound || contents.keys.empty()) return false;
    for (const CLolScript::Text& key : contents.keys) keys.emplace_back(contents.View(key));
    if (!contents.dataFound) return false;
    std::vector<CLolScript::Text>().swap(contents.keys);
    script->keyCount = keys.size();
    m_unread.push_back(std::move(script));
    return true;
}

const std::map<int, std::string>& CLol::Champions() const {
    TakeNames();
    return m_champions;
}

const std::map<int, std::string>& CLol::Skins() const {
    TakeNames();
    return m_skins;
}

void CLol::TakeNames() const {
    for (const ReadScriptPtr& script : m_unread) {
        if (!script->contents) {
            std::map<int, std::string>& names = script->skins ? m_skins : m_champions;
            for (const auto& [number, name] : script->names) names.emplace(number, ToGbk(name));
        } else if (script->skins) {
            TakeSkinNames(*script);
        } else {
            TakeHeroNames(*script);
        }
    }
    m_unread.clear();
}

void CLol::TakeHeroNames(const ReadScript& script) const {
    const CLolScript& contents = *script.contents;
    const auto index = IndexEntries(contents);
    for (std::size_t k = 0; k < script.keyCount; ++k) {
        const auto found = index.find(Folded(m_heroKeys[k]));
        if (found == index.end()) continue;
        const CLolScript::Entry& entry = contents.entries[found->second];
        if (!entry.usable) continue;
        const CLolScript::Item& hero = contents.items[entry.first];
        if (!hero.number.IsString()) continue;
        const int number = ParseLeadingInt(contents.View(hero.number));
        if (!hero.name.IsString()) continue;
        m_champions.emplace(number, ToGbk(contents.View(hero.name)));  // an existing number keeps its first name
    }
}

void CLol::TakeSkinNames(const ReadScript& script) const {
    const CLolScript& contents = *script.contents;
    const auto index = IndexEntries(contents);
    // Keys that name a hero already read (again, or in other letter case)
    // could add nothing: every id of its list is in the map by then, and the
    // first name stays. Reading such a list once keeps a script that names
    // one long list many times from costing their product.
    std::vector<bool> listsRead(contents.entries.size());
    for (std::size_t k = 0; k < script.keyCount; ++k) {
        const auto found = index.find(Folded(m_skinKeys[k]));
        if (found == index.end()) continue;
        // Only a key whose member is an array lists skins.
        const CLolScript::Entry& entry = contents.entries[found->second];
        if (!entry.usable || listsRead[found->second]) continue;
        listsRead[found->second] = true;
        for (std::uint32_t i = entry.first; i < entry.first + entry.count; ++i) {
            const CLolScript::Item& skin = contents.items[i];
            if (!skin.number.IsString()) continue;
            const int id = ParseLeadingInt(contents.View(skin.number));
            if (!skin.name.IsString()) continue;
            m_skins.emplace(id, ToGbk(contents.View(skin.name)));
        }
    }
}
