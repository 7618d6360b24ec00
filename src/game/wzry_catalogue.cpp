// The hero-skin catalogue and the hero lists built from it.

#include <string_view>

#include "game/wzry.h"
#include "net/downloader.h"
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

bool CWzry::LoadSkinCatalogue(const std::string& handedUrl, const std::string& catalogueBase,
                              const CCancelToken* cancel) {
    if (m_downloader == nullptr) return false;
    const std::string address = IsWebAddress(handedUrl) ? handedUrl : catalogueBase + kCataloguePath;
    const HttpReply reply = m_downloader->Fetch({.url = address, .cancel = cancel});
    if (!reply.ok) return false;
    return TakeSkinCatalogue(reply.body);
}

bool CWzry::TakeSkinCatalogue(const std::string& body) {
    // Read without the lock; the heroes already held keep their entries.
    std::map<int, HeroCatalogueEntry> read;
    if (!ReadSkinCatalogue(body, read)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_catalogue.merge(read);
    return true;
}

bool CWzry::ReadSkinCatalogue(const std::string& body, std::map<int, HeroCatalogueEntry>& catalogue) {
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
        int number = 0;
        if (!CJsonReader::IntValue(cJSON_GetObjectItem(element, "ename"), number)) continue;
        if (catalogue.contains(number)) continue;  // the first entry of a number stays
        HeroCatalogueEntry entry;
        entry.ename = number;
        entry.cname = ToGbk(StringMember(element, "cname"));
        entry.skin_name = ToGbk(StringMember(element, "skin_name"));
        catalogue.emplace(number, std::move(entry));
    }
    return true;
}

bool CWzry::BuildHeroLists() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return BuildHeroListsLocked();
}

bool CWzry::BuildHeroListsLocked() {
    if (m_heroRecords.empty() || m_catalogue.empty()) return true;
    for (const RoleHeroRecord& record : m_heroRecords) {
        const auto found = m_catalogue.find(ParseLeadingInt(record.heroId));
        if (found == m_catalogue.end()) continue;
        const HeroCatalogueEntry& hero = found->second;
        m_heroNames.push_back(hero.cname);

        std::vector<std::string> skins;
        SplitString(hero.skin_name, '|', skins);
        // The flags' last character is skin position 0, the default skin,
        // which is never listed. They are read from the end rather than
        // reversed in place, so the record reads the same on every build.
        const std::string_view flags = record.skinFlags;
        int owned = 0;
        for (std::size_t position = 1; position < flags.size() && position < skins.size(); ++position) {
            if (flags[flags.size() - 1 - position] != '1') continue;
            m_skinNames.push_back(skins[position]);
            ++owned;
        }
        m_heroSkinCounts.push_back(owned);
    }
    return true;
}
