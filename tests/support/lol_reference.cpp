#include "support/lol_reference.h"

#include "game/lol.h"
#include "game/lol_tree.h"
#include "text/encoding.h"

namespace {

std::string ToGbk(const std::string& utf8) {
    std::string gbk;
    Utf8ToGbk(utf8.data(), utf8.size(), gbk);
    return gbk;
}

bool ReadScript(bool skins, std::string body, std::vector<std::string>& keys,
                std::map<int, std::string>& out) {
    char* document = nullptr;
    if (!CLol::FindDocument(body, skins ? CLol::kSkinsMarker : CLol::kChampionMarker, document)) return false;
    LolNames names;
    if (!ReadLolTree(skins, document, keys, names)) return false;
    for (const auto& [number, name] : names) out.emplace(number, ToGbk(name));
    return true;
}

}  // namespace

LolReading ReadLolReference(const std::string& championScript, const std::string& skinsScript) {
    LolReading out;
    out.champions = ReadScript(false, championScript, out.heroKeys, out.heroes);
    out.skins = ReadScript(true, skinsScript, out.skinKeys, out.skinNames);
    return out;
}

LolReading ReadLolCatalogue(const std::string& championScript, const std::string& skinsScript,
                            std::size_t* treeReads) {
    CLol lol;
    LolReading out;
    if (!lol.PrepareReader()) return out;
    out.champions = lol.ReadChampions(championScript);
    out.skins = lol.ReadSkins(skinsScript);
    out.heroKeys = lol.HeroKeys();
    out.skinKeys = lol.SkinKeys();
    out.heroes = lol.Champions();
    out.skinNames = lol.Skins();
    if (treeReads != nullptr) *treeReads = lol.TreeReads();
    return out;
}
