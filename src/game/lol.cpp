#include "game/lol.h"

#include <cjson/cJSON.h>
#include <simdjson.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "game/lol_tree.h"
#include "net/downloader.h"
#include "text/encoding.h"
#include "text/number.h"

namespace {

constexpr std::size_t kHeroKeyRoom = 256;
constexpr std::size_t kSkinKeyRoom = 1024;
static_assert(net::kReplyBodySlack >= simdjson::SIMDJSON_PADDING, "a fetched script is read where it lies");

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

// cJSON's strings are C strings: a text holding U+0000 ends there, keys and
// values alike.
std::string_view UpToNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// What one script holds for the catalogue, taken in one pass over its text
// with simdjson's On-Demand reader: the string values at the head of the
// root's "keys" member, and for each member of its "data" object the hero
// ("key" and "name") or the skin list (each element's "id" and "name"). As
// with every lookup by key, the first member whose key matches wins,
// whatever its value is.
//
// The pass visits and checks every value, read or not, so that simdjson
// refuses any text cJSON would refuse (On-Demand checks only what it is asked
// for); it also refuses texts cJSON reads, and those the caller reads again
// with cJSON's tree.
class CScriptContents {
public:
    // A text kept: where it lies in the document or, when its JSON form holds
    // escapes, in the script's own store of decoded texts. Kept small: a
    // skins script holds thousands.
    struct Text {
        static constexpr std::uint32_t kNotString = UINT32_MAX;
        static constexpr std::uint32_t kDecoded = 0x80000000u;  // documents stay below 2 GB
        std::uint32_t at = 0;
        std::uint32_t size = kNotString;
        bool IsString() const { return size != kNotString; }
    };
    struct Item {  // a hero, or one skin of a list
        Text number;
        Text name;
    };
    struct Entry {  // a member of "data"
        Text key;
        bool usable = false;  // a hero object, or a skin list (an array)
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    // document: the text simdjson reads.
    CScriptContents(bool skins, const char* document) : m_skins(skins), m_document(document) {}

    std::string_view View(const Text& text) const {
        if (text.at & Text::kDecoded) return {m_decoded.data() + (text.at & ~Text::kDecoded), text.size};
        return {m_document + text.at, text.size};
    }

    bool keysFound = false;
    bool dataFound = false;
    std::vector<Text> keys;  // empty unless the list starts with a string
    std::vector<Entry> entries;
    std::vector<Item> items;

    // False when simdjson refuses the text (what was taken is then of no use).
    bool Read(simdjson::ondemand::document& document) {
        Type type;
        if (document.type().get(type)) return false;
        // A root of another kind holds no catalogue, whatever follows it.
        if (type != Type::object) return true;
        simdjson::ondemand::object root;
        if (document.get_object().get(root)) return false;
        for (auto member : root) {
            simdjson::ondemand::field field;
            std::string_view key;
            if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
            key = UpToNul(key);
            Value& value = field.value();
            bool read;
            if (!keysFound && IsWord(key, "keys")) {
                keysFound = true;
                read = KeyList(value);
            } else if (!dataFound && IsWord(key, "data")) {
                dataFound = true;
                read = Data(value);
            } else {
                read = Check(value, 1);
            }
            if (!read) return false;
        }
        return true;
    }

private:
    using Value = simdjson::ondemand::value;
    using Type = simdjson::ondemand::json_type;

    // A container at nesting (the containers around it) opens one level more;
    // cJSON refuses the level past its limit.
    static bool MayOpen(int nesting) { return nesting < CJSON_NESTING_LIMIT; }

    // Checks a value nothing is read from, all of it.
    static bool Check(Value& value, int nesting) {
        Type type;
        if (value.type().get(type)) return false;
        switch (type) {
            case Type::array: {
                simdjson::ondemand::array array;
                if (!MayOpen(nesting) || value.get_array().get(array)) return false;
                for (auto element : array) {
                    Value inner;
                    if (std::move(element).get(inner) || !Check(inner, nesting + 1)) return false;
                }
                return true;
            }
            case Type::object: {
                simdjson::ondemand::object object;
                if (!MayOpen(nesting) || value.get_object().get(object)) return false;
                for (auto member : object) {
                    simdjson::ondemand::field field;
                    std::string_view key;
                    if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
                    if (!Check(field.value(), nesting + 1)) return false;
                }
                return true;
            }
            case Type::number: {
                double number;
                return !value.get_double().get(number);
            }
            case Type::string: {
                std::string_view text;
                return !value.get_string().get(text);
            }
            case Type::boolean: {
                bool flag;
                return !value.get_bool().get(flag);
            }
            case Type::null: {
                bool null = false;
                return !value.is_null().get(null) && null;
            }
        }
        return false;
    }

    // Keeps the decoded text of a string whose JSON form starts at raw (after
    // the quote). A form without a backslash in its first text.size() bytes
    // is the text itself (every escape is longer than what it stands for),
    // so it stays where it is.
    Text Keep(const char* raw, std::string_view text) {
        if (std::memchr(raw, '\\', text.size()) == nullptr)
            return {static_cast<std::uint32_t>(raw - m_document), static_cast<std::uint32_t>(text.size())};
        text = UpToNul(text);
        const Text kept{Text::kDecoded | static_cast<std::uint32_t>(m_decoded.size()),
                        static_cast<std::uint32_t>(text.size())};
        m_decoded.append(text);
        return kept;
    }

    // A string value's text, to keep.
    bool String(Value& value, Text& text) {
        const std::string_view raw = value.raw_json_token();
        std::string_view decoded;
        if (value.get_string().get(decoded)) return false;
        text = Keep(raw.data() + 1, decoded);
        return true;
    }

    // The next member of an object: its key (decoded, up to a U+0000) and its
    // value. raw: where the key's JSON form starts, when asked for.
    template <class Member>
    static bool Field(Member& member, simdjson::ondemand::field& field, std::string_view& key,
                      const char** raw = nullptr) {
        if (std::move(member).get(field)) return false;
        if (raw != nullptr) *raw = field.key().raw();
        if (field.unescaped_key().get(key)) return false;
        key = UpToNul(key);
        return true;
    }

    // The root's "keys": read while its values are strings, from the first on.
    bool KeyList(Value& value) {
        Type type;
        if (value.type().get(type)) return false;
        bool reading = true;
        const auto element = [&](Value& inner) {
            Type innerType;
            if (inner.type().get(innerType)) return false;
            if (reading && innerType == Type::string) {
                Text text;
                if (!String(inner, text)) return false;
                keys.push_back(text);
                return true;
            }
            reading = false;
            return Check(inner, 2);
        };
        if (type == Type::array) {
            simdjson::ondemand::array array;
            if (!MayOpen(1) || value.get_array().get(array)) return false;
            for (auto item : array) {
                Value inner;
                if (std::move(item).get(inner) || !element(inner)) return false;
            }
            return true;
        }
        if (type == Type::object) {
            simdjson::ondemand::object object;
            if (!MayOpen(1) || value.get_object().get(object)) return false;
            for (auto member : object) {
                simdjson::ondemand::field field;
                std::string_view key;
                if (!Field(member, field, key) || !element(field.value())) return false;
            }
            return true;
        }
        return Check(value, 1);
    }

    // The root's "data": one member per hero or skin list.
    bool Data(Value& value) {
        Type type;
        if (value.type().get(type)) return false;
        if (type != Type::object) return Check(value, 1);
        simdjson::ondemand::object object;
        if (!MayOpen(1) || value.get_object().get(object)) return false;
        for (auto member : object) {
            simdjson::ondemand::field field;
            std::string_view key;
            const char* raw = nullptr;
            if (!Field(member, field, key, &raw)) return false;
            entries.push_back({.key = Keep(raw, key)});
            Value& inner = field.value();
            Type innerType;
            if (inner.type().get(innerType)) return false;
            bool read;
            if (!m_skins && innerType == Type::object) read = Hero(inner);
            else if (m_skins && innerType == Type::array) read = SkinList(inner);
            else read = Check(inner, 2);
            if (!read) return false;
        }
        return true;
    }

    bool Hero(Value& value) {
        Entry& entry = entries.back();
        entry.usable = true;
        entry.first = static_cast<std::uint32_t>(items.size());
        entry.count = 1;
        items.emplace_back();
        return ItemFields(value, 2);
    }

    bool SkinList(Value& value) {
        Entry& entry = entries.back();
        entry.usable = true;
        entry.first = static_cast<std::uint32_t>(items.size());
        simdjson::ondemand::array array;
        if (!MayOpen(2) || value.get_array().get(array)) return false;
        for (auto element : array) {
            Value inner;
            Type type;
            if (std::move(element).get(inner) || inner.type().get(type)) return false;
            if (type != Type::object) {
                if (!Check(inner, 3)) return false;
                continue;
            }
            ++entries.back().count;
            items.emplace_back();
            if (!ItemFields(inner, 3)) return false;
        }
        return true;
    }

    // The members of a hero or skin (an object at nesting) into items.back().
    bool ItemFields(Value& value, int nesting) {
        simdjson::ondemand::object object;
        if (!MayOpen(nesting) || value.get_object().get(object)) return false;
        bool numberSeen = false;
        bool nameSeen = false;
        for (auto member : object) {
            simdjson::ondemand::field field;
            std::string_view key;
            if (!Field(member, field, key)) return false;
            Text* wanted = nullptr;
            if (!numberSeen && IsWord(key, m_skins ? "id" : "key")) {
                numberSeen = true;
                wanted = &items.back().number;
            } else if (!nameSeen && IsWord(key, "name")) {
                nameSeen = true;
                wanted = &items.back().name;
            }
            Value& inner = field.value();
            Type type;
            if (inner.type().get(type)) return false;
            const bool read = wanted != nullptr && type == Type::string ? String(inner, *wanted)
                                                                         : Check(inner, nesting + 1);
            if (!read) return false;
        }
        return true;
    }

    bool m_skins;
    const char* m_document;
    std::string m_decoded;  // texts whose JSON form holds escapes, decoded
};

// The entries of data by folded key, the first of equal keys kept.
std::unordered_map<std::string, std::uint32_t> IndexEntries(const CScriptContents& contents) {
    std::unordered_map<std::string, std::uint32_t> index;
    index.reserve(contents.entries.size());
    for (std::uint32_t i = 0; i < contents.entries.size(); ++i)
        index.emplace(Folded(contents.View(contents.entries[i].key)), i);
    return index;
}

}  // namespace

struct CLol::ReadScript {
    bool skins = false;
    std::string body;           // the document lies in it, in place
    std::size_t keyCount = 0;   // the keys known once it was read
    std::optional<CScriptContents> contents;  // as simdjson read it
    LolNames names;             // or as the tree reading found them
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
    if (script->body.capacity() - offset - length < simdjson::SIMDJSON_PADDING) {
        // Replies come with room to spare; a body without it is copied once.
        script->body.reserve(script->body.size() + simdjson::SIMDJSON_PADDING);
        document = script->body.data() + offset;
    }
    std::vector<std::string>& keys = skins ? m_skinKeys : m_heroKeys;
    // The text stays where it is from here on.
    CScriptContents& contents = script->contents.emplace(skins, document);
    bool read = false;
    {
        simdjson::ondemand::parser parser;
        simdjson::ondemand::document json;
        const simdjson::padded_string_view text(document, length, script->body.capacity() - offset);
        read = !parser.iterate(text).get(json) && contents.Read(json);
    }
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
    for (const CScriptContents::Text& key : contents.keys) keys.emplace_back(contents.View(key));
    if (!contents.dataFound) return false;
    std::vector<CScriptContents::Text>().swap(contents.keys);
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
    const CScriptContents& contents = *script.contents;
    const auto index = IndexEntries(contents);
    for (std::size_t k = 0; k < script.keyCount; ++k) {
        const auto found = index.find(Folded(m_heroKeys[k]));
        if (found == index.end()) continue;
        const CScriptContents::Entry& entry = contents.entries[found->second];
        if (!entry.usable) continue;
        const CScriptContents::Item& hero = contents.items[entry.first];
        if (!hero.number.IsString()) continue;
        const int number = ParseLeadingInt(contents.View(hero.number));
        if (!hero.name.IsString()) continue;
        m_champions.emplace(number, ToGbk(contents.View(hero.name)));  // an existing number keeps its first name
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
            const int id = ParseLeadingInt(contents.View(skin.number));
            if (!skin.name.IsString()) continue;
            m_skins.emplace(id, ToGbk(contents.View(skin.name)));
        }
    }
}
