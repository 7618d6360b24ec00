/*
 * Parses the document into a whole tree and looks up each key's names in it. One reader serves all
 * steps and carries its selection between calls, so ReadLolTree() must parse, collect the keys and
 * select "data" in that order before names are fetched.
 */
#include "game/lol_tree.h"

#include <unordered_set>

#include "net/json_reader.h"
#include "text/number.h"

namespace {

bool CollectKeys(CJsonReader& reader, std::vector<std::string>& keys) {
    if (!reader.Select("keys")) return false;
    std::string value;
    if (!reader.FirstString(value)) return false;
    do {
        keys.push_back(value);
    } while (reader.NextString(value));
    return true;
}

// Follows the order of keys, not that of "data". A hero lacking either string is skipped, and a
// repeated key adds its hero again.
void HeroNames(CJsonReader& reader, const std::vector<std::string>& keys, LolNames& names) {
    std::string number;
    std::string name;
    for (const std::string& key : keys) {
        if (!reader.GetString(key, "key", number)) continue;
        const int hero = ParseLeadingInt(number);
        if (!reader.GetString(key, "name", name)) continue;
        names.emplace_back(hero, name);
    }
}

void SkinNames(CJsonReader& reader, const std::vector<std::string>& keys, LolNames& names) {
    std::string id;
    std::string name;
    // A list named again (by a repeated key, or in other letter case) could
    // add nothing new.
    std::unordered_set<const cJSON*> listsRead;
    for (const std::string& key : keys) {
        if (!reader.SelectArray(key) || !cJSON_IsArray(reader.SelectedArray())) continue;
        if (!listsRead.insert(reader.SelectedArray()).second) continue;
        int count = 0;
        if (!reader.GetMemberCount(key, count)) continue;
        // An element without a string "id" or "name" is passed over alone; the rest of the list is
        // still read.
        for (int i = 0; i < count; ++i) {
            if (!reader.GetArrayItemString(i, "id", id)) continue;
            const int skin = ParseLeadingInt(id);
            if (!reader.GetArrayItemString(i, "name", name)) continue;
            names.emplace_back(skin, name);
        }
    }
}

}  // namespace

bool ReadLolTree(bool skins, const char* document, std::vector<std::string>& keys, LolNames& names) {
    CJsonReader reader;
    if (!reader.Parse(document)) return false;
    // Ends here on missing keys, before "data" is looked at.
    if (!CollectKeys(reader, keys)) return false;
    if (!reader.Select("data")) return false;
    if (skins)
        SkinNames(reader, keys, names);
    else
        HeroNames(reader, keys, names);
    return true;
}
