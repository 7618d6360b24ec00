#include "game/lol.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "game/json_scan.h"
#include "net/downloader.h"
#include "text/encoding.h"
#include "text/number.h"

namespace {

constexpr std::size_t kHeroKeyRoom = 256;
constexpr std::size_t kSkinKeyRoom = 1024;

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

bool IsWord(std::string_view key, std::string_view lowerWord) {
    if (key.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != lowerWord[i]) return false;
    }
    return true;
}

// What one script holds for the catalogue, taken in one pass over its text:
// the string values at the head of the root's "keys" member, and for each
// member of its "data" object the hero ("key" and "name") or the skin list
// (each element's "id" and "name"). As with every lookup by key, the first
// member whose key matches wins, whatever its value is.
class CScriptContents {
public:
    // A member "key"/"id" or "name" as the first such member has it: its
    // text's place in the document when it is a string. Kept small: a skins
    // script holds thousands.
    struct Field {
        static constexpr std::uint32_t kNotString = UINT32_MAX;
        std::uint32_t offset = 0;
        std::uint32_t size = kNotString;
        bool IsString() const { return size != kNotString; }
    };
    struct Item {  // a hero, or one skin of a list
        Field number;
        Field name;
        bool numberSeen = false;
        bool nameSeen = false;
    };
    struct Entry {  // a member of "data"
        std::string_view key;
        bool usable = false;  // a hero object, or a skin list (an array)
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    // document: the text the scan reads (documents stay below 4 GB).
    CScriptContents(bool skins, const char* document) : m_skins(skins), m_document(document) {}

    std::string_view Text(const Field& field) const { return {m_document + field.offset, field.size}; }

    bool keysFound = false;
    bool keysStartWithString = false;
    bool dataFound = false;
    std::vector<std::string_view> keys;
    std::vector<Entry> entries;
    std::vector<Item> items;

    // The scan's handler.
    bool WantsKey(int depth) const {
        const Role parent = Parent(depth);
        return parent == Role::Root || parent == Role::Data || parent == Role::Item;
    }
    void Key(int depth, std::string_view key) {
        if (depth > kDeepest) return;
        Role pending = Role::None;
        switch (Parent(depth)) {
            case Role::Root:
                if (!keysFound && IsWord(key, "keys")) {
                    keysFound = true;
                    pending = Role::KeyList;
                } else if (!dataFound && IsWord(key, "data")) {
                    dataFound = true;
                    pending = Role::Data;
                }
                break;
            case Role::Data:
                entries.push_back({.key = key});
                break;
            case Role::Item: {
                Item& item = items.back();
                if (!item.numberSeen && IsWord(key, m_skins ? "id" : "key")) {
                    item.numberSeen = true;
                    pending = Role::Number;
                } else if (!item.nameSeen && IsWord(key, "name")) {
                    item.nameSeen = true;
                    pending = Role::Name;
                }
                break;
            }
            default: break;
        }
        m_pending[depth] = pending;
    }
    bool WantsText(int depth) const {
        const Role parent = Parent(depth);
        if (parent == Role::KeyList) return m_collecting;
        return parent == Role::Item && m_pending[depth] != Role::None;
    }
    void Scalar(int depth, JsonKind kind, std::string_view text) { Arrived(depth, kind, text); }
    void Open(int depth, JsonKind kind) {
        const Role role = Arrived(depth, kind, {});
        if (depth <= kDeepest) m_open[depth] = role;
    }
    void Close(int) {}

private:
    enum class Role : unsigned char { None, Root, KeyList, Data, SkinList, Item, Number, Name };
    // Nothing below the members of a skin is read.
    static constexpr int kDeepest = 4;

    Role Parent(int depth) const {
        if (depth == 0) return Role::None;
        return depth - 1 <= kDeepest ? m_open[depth - 1] : Role::None;
    }

    // A value at depth begins; what it is to the catalogue.
    Role Arrived(int depth, JsonKind kind, std::string_view text) {
        if (depth == 0) return kind == JsonKind::Object ? Role::Root : Role::None;
        if (depth > kDeepest) return Role::None;
        switch (Parent(depth)) {
            case Role::Root:
                if (m_pending[depth] == Role::KeyList && (kind == JsonKind::Array || kind == JsonKind::Object)) {
                    m_collecting = true;
                    return Role::KeyList;
                }
                if (m_pending[depth] == Role::Data && kind == JsonKind::Object) return Role::Data;
                return Role::None;
            case Role::KeyList:
                // Read while the values are strings, from the first on.
                if (m_collecting) {
                    if (kind == JsonKind::String) {
                        if (keys.empty()) keysStartWithString = true;
                        keys.push_back(text);
                    } else {
                        m_collecting = false;
                    }
                }
                return Role::None;
            case Role::Data: {
                Entry& entry = entries.back();
                if (!m_skins && kind == JsonKind::Object) {
                    entry.usable = true;
                    entry.first = static_cast<std::uint32_t>(items.size());
                    entry.count = 1;
                    items.emplace_back();
                    return Role::Item;
                }
                if (m_skins && kind == JsonKind::Array) {
                    entry.usable = true;
                    entry.first = static_cast<std::uint32_t>(items.size());
                    return Role::SkinList;
                }
                return Role::None;
            }
            case Role::SkinList:
                if (kind != JsonKind::Object) return Role::None;
                ++entries.back().count;
                items.emplace_back();
                return Role::Item;
            case Role::Item:
                if (kind == JsonKind::String) {
                    const Field field{static_cast<std::uint32_t>(text.data() - m_document),
                                      static_cast<std::uint32_t>(text.size())};
                    if (m_pending[depth] == Role::Number) items.back().number = field;
                    if (m_pending[depth] == Role::Name) items.back().name = field;
                }
                return Role::None;
            default: return Role::None;
        }
    }

    bool m_skins;
    const char* m_document;
    bool m_collecting = false;
    Role m_open[kDeepest + 1] = {};
    Role m_pending[kDeepest + 1] = {};
};

// The entries of data by folded key, the first of equal keys kept.
std::unordered_map<std::string, std::uint32_t> IndexEntries(const CScriptContents& contents) {
    std::unordered_map<std::string, std::uint32_t> index;
    index.reserve(contents.entries.size());
    for (std::uint32_t i = 0; i < contents.entries.size(); ++i) index.emplace(Folded(contents.entries[i].key), i);
    return index;
}

}  // namespace

struct CLol::ReadScript {
    bool skins = false;
    std::string body;           // the document lies in it, in place
    std::size_t keyCount = 0;   // the keys known once it was read
    std::optional<CScriptContents> contents;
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
    HttpReply reply = m_downloader->Fetch({.url = m_siteUrl + path, .cancel = m_cancel, .name = "League of Legends list"});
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
    script->body = std::move(body);  // the text stays where it is from here on
    char* document = nullptr;
    if (!FindDocument(script->body, skins ? kSkinsMarker : kChampionMarker, document)) return false;
    CScriptContents& contents = script->contents.emplace(skins, document);
    if (!CJsonScan(document, contents).Scan()) return false;
    if (!contents.keysFound || !contents.keysStartWithString) return false;
    std::vector<std::string>& keys = skins ? m_skinKeys : m_heroKeys;
    keys.insert(keys.end(), contents.keys.begin(), contents.keys.end());
    if (!contents.dataFound) return false;
    std::vector<std::string_view>().swap(contents.keys);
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
        if (script->skins) TakeSkinNames(*script);
        else TakeHeroNames(*script);
    }
    m_unread.clear();
}

void CLol::TakeHeroNames(const ReadScript& script) const {
    const CScriptContents& contents = *script.contents;
    const auto index = IndexEntries(contents);
    for (std::size_t k = 0; k < script.keyCount; ++k) {
        const auto found = index.find(Folded(m_heroKeys[k]));
        if (found == index.end()) continue;
        const CScriptContents::Entry& entry = contents.entries[found->second];
        if (!entry.usable) continue;
        const CScriptContents::Item& hero = contents.items[entry.first];
        if (!hero.number.IsString()) continue;
        const int number = ParseLeadingInt(contents.Text(hero.number));
        if (!hero.name.IsString()) continue;
        m_champions.emplace(number, ToGbk(contents.Text(hero.name)));  // an existing number keeps its first name
    }
}

void CLol::TakeSkinNames(const ReadScript& script) const {
    const CScriptContents& contents = *script.contents;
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
        const CScriptContents::Entry& entry = contents.entries[found->second];
        if (!entry.usable || listsRead[found->second]) continue;
        listsRead[found->second] = true;
        for (std::uint32_t i = entry.first; i < entry.first + entry.count; ++i) {
            const CScriptContents::Item& skin = contents.items[i];
            if (!skin.number.IsString()) continue;
            const int id = ParseLeadingInt(contents.Text(skin.number));
            if (!skin.name.IsString()) continue;
            m_skins.emplace(id, ToGbk(contents.Text(skin.name)));
        }
    }
}
