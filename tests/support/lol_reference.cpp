/*
 * Reads the two catalogue scripts into a LolReading in two ways, so that the results can be
 * compared. The reference way finds the document in a script, parses it, collects the strings
 * under "keys" and looks each one up under "data". The other way runs CLol and copies out its
 * results. In the reference, an entry lacking a field is skipped, while a missing section returns
 * false and leaves what was gathered so far in place.
 */
#include "support/lol_reference.h"

#include <unordered_set>

#include "game/lol.h"
#include "net/json_reader.h"
#include "text/encoding.h"
#include "text/number.h"

namespace {

std::string ToGbk(const std::string& utf8) {
    std::string gbk;
    Utf8ToGbk(utf8.data(), utf8.size(), gbk);
    return gbk;
}

bool CollectKeys(CJsonReader& reader, std::vector<std::string>& keys) {
    if (!reader.Select("keys")) return false;
    std::string value;
    // Having no first string counts as failure, so the caller stops before it looks at "data".
    if (!reader.FirstString(value)) return false;
    do {
        keys.push_back(value);
    } while (reader.NextString(value));
    return true;
}

bool ReadChampions(CJsonReader& reader, std::string body, LolReading& out) {
    char* document = nullptr;
    if (!CLol::FindDocument(body, CLol::kChampionMarker, document)) return false;
    if (!reader.Parse(document)) return false;
    if (!CollectKeys(reader, out.heroKeys)) return false;
    if (!reader.Select("data")) return false;
    std::string number;
    std::string name;
    for (const std::string& key : out.heroKeys) {
        if (!reader.GetString(key, "key", number)) continue;
        const int hero = ParseLeadingInt(number);
        if (!reader.GetString(key, "name", name)) continue;
        // emplace keeps the first name: if two keys both give number 7, the later one changes
        // nothing.
        out.heroes.emplace(hero, ToGbk(name));
    }
    return true;
}

bool ReadSkins(CJsonReader& reader, std::string body, LolReading& out) {
    char* document = nullptr;
    if (!CLol::FindDocument(body, CLol::kSkinsMarker, document)) return false;
    if (!reader.Parse(document)) return false;
    if (!CollectKeys(reader, out.skinKeys)) return false;
    if (!reader.Select("data")) return false;
    std::string id;
    std::string name;
    std::unordered_set<const cJSON*> listsRead;
    for (const std::string& key : out.skinKeys) {
        if (!reader.SelectArray(key) || !cJSON_IsArray(reader.SelectedArray())) continue;
        // Two keys can lead to the same array, as when a key is listed twice; insert reports a
        // pointer already seen, and the array is not read again.
        if (!listsRead.insert(reader.SelectedArray()).second) continue;
        int count = 0;
        if (!reader.GetMemberCount(key, count)) continue;
        for (int i = 0; i < count; ++i) {
            if (!reader.GetArrayItemString(i, "id", id)) continue;
            const int skin = ParseLeadingInt(id);
            if (!reader.GetArrayItemString(i, "name", name)) continue;
            out.skinNames.emplace(skin, ToGbk(name));
        }
    }
    return true;
}

}  // namespace

LolReading ReadLolReference(const std::string& championScript, const std::string& skinsScript) {
    LolReading out;
    CJsonReader reader;
    out.champions = ReadChampions(reader, championScript, out);
    // Runs whether or not the champions could be read; each flag speaks for its own script.
    out.skins = ReadSkins(reader, skinsScript, out);
    return out;
}

LolReading ReadLolCatalogue(const std::string& championScript, const std::string& skinsScript) {
    CLol lol;
    LolReading out;
    if (!lol.PrepareReader()) return out;
    out.champions = lol.ReadChampions(championScript);
    out.skins = lol.ReadSkins(skinsScript);
    out.heroKeys = lol.HeroKeys();
    out.skinKeys = lol.SkinKeys();
    out.heroes = lol.Champions();
    out.skinNames = lol.Skins();
    return out;
}
