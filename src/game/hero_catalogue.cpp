#include "game/hero_catalogue.h"

#include "game/split.h"
#include "net/json_reader.h"
#include "text/encoding.h"
#include "text/number.h"

namespace {

// The marketplace hands the catalogue's address over; only a web address is
// fetched from it, never a local file or another protocol.
bool IsWebAddress(const std::string& address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

// A name the file gives that converts to nothing (the empty name) stays empty.
std::string ToGbk(const std::string& utf8) {
    std::string gbk;
    Utf8ToGbk(utf8.data(), utf8.size(), gbk);
    return gbk;
}

std::string StringMember(const cJSON* object, const char* key) {
    std::string value;
    CJsonReader::StringValue(cJSON_GetObjectItem(object, key), value);
    return value;
}

}  // namespace

std::string SkinCatalogueAddress(const std::string& handedUrl, const std::string& catalogueBase,
                                 const char* path) {
    return IsWebAddress(handedUrl) ? handedUrl : catalogueBase + path;
}

bool ReadSkinCatalogue(const std::string& body, HeroCatalogue& catalogue) {
    if (body.empty()) return false;
    // Through UTF-16, so malformed bytes become U+FFFD as everywhere else.
    // The document is parsed as UTF-8 and each name converted on its own: a
    // code page 936 character whose second byte is a backslash would
    // otherwise escape the closing quote of its string.
    std::u16string wide;
    if (!Utf8ToWide(body.data(), body.size(), wide) || wide.empty()) return false;
    if (wide.front() == u'\uFEFF') wide.erase(0, 1);
    std::string text;
    if (!wide.empty()) WideToUtf8(wide.data(), wide.size(), text);

    CJsonReader reader;
    if (!reader.Parse(text) || !cJSON_IsArray(reader.Root())) return true;

    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, reader.Root()) {
        const cJSON* ename = cJSON_GetObjectItem(element, "ename");
        if (!ename) continue;
        // A number given as anything else still makes an entry, under the
        // integer cJSON holds for it: 0 for a text, null, false or a
        // container, 1 for true.
        const int number = ename->valueint;
        if (catalogue.contains(number)) continue;  // the first entry of a number stays
        HeroCatalogueEntry entry;
        entry.ename = number;
        entry.cname = ToGbk(StringMember(element, "cname"));
        entry.skin_name = ToGbk(StringMember(element, "skin_name"));
        catalogue.emplace(number, std::move(entry));
    }
    return true;
}

bool AppendHeroNames(const HeroCatalogue& catalogue, std::string_view heroId, std::string_view flags,
                     std::vector<std::string>& heroNames, std::vector<std::string>& skinNames,
                     std::vector<int>& heroSkinCounts) {
    const auto found = catalogue.find(ParseLeadingInt(heroId));
    if (found == catalogue.end()) return false;
    const HeroCatalogueEntry& hero = found->second;
    heroNames.push_back(hero.cname);

    std::vector<std::string> skins;
    SplitString(hero.skin_name, '|', skins);
    // Position 0, the default skin, is never listed. The flags are read from
    // the end rather than reversed in place, so a record reads the same on
    // every build.
    int owned = 0;
    for (std::size_t position = 1; position < flags.size() && position < skins.size(); ++position) {
        if (flags[flags.size() - 1 - position] != '1') continue;
        skinNames.push_back(skins[position]);
        ++owned;
    }
    heroSkinCounts.push_back(owned);
    return true;
}
