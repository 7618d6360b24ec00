#include "market/server_area.h"

#include <cstring>

#include "config/settings.h"
#include "market/protocol.h"
#include "market/request.h"
#include "net/downloader.h"
#include "text/encoding.h"

namespace {

// Appends the records of one group; false when the group is empty,
// which ends the reading of "list". One walk over the elements: fetching
// each by its index would walk from the first every time.
bool ReadGroup(const cJSON* group, std::list<AreaRecord>& areas) {
    if (group == nullptr || group->child == nullptr) return false;
    for (const cJSON* element = group->child; element != nullptr; element = element->next) {
        AreaRecord record;
        if (!CJsonReader::StringValue(cJSON_GetObjectItem(element, "serverid"), record.serverid) ||
            !CJsonReader::StringValue(cJSON_GetObjectItem(element, "servername"), record.servername))
            continue;
        areas.push_back(std::move(record));
    }
    return true;
}

}  // namespace

bool ReadServerAreaReply(std::string& reply, std::string_view key, std::list<AreaRecord>& areas,
                         const std::function<void(std::string)>& onCatalogue) {
    CJsonPtr doc = OpenReply(reply, key, kReplyCutAtLineBreak);
    if (!doc) return false;
    const cJSON* status = cJSON_GetObjectItem(doc.get(), "status");
    if (!cJSON_IsString(status) || std::strcmp(status->valuestring, "1") != 0) return false;
    const cJSON* list = cJSON_GetObjectItem(doc.get(), "list");
    if (!list) return false;
    if (list->child == nullptr) return false;

    // No failure is possible from here on, so the areas go straight into the
    // list: a false result never leaves part of a reply behind. The members
    // are walked in order; the fourth stands for the catalogue address,
    // which is looked up by name wherever it is.
    int position = 0;
    for (const cJSON* member = list->child; member != nullptr; member = member->next, ++position) {
        if (position == 3) {
            std::string address;
            if (CJsonReader::StringValue(cJSON_GetObjectItem(list, "down_url"), address) && onCatalogue)
                onCatalogue(std::move(address));
            continue;
        }
        if (!ReadGroup(member, areas)) break;
    }
    return true;
}

bool RequestServerAreas(const CSettings& settings, CDownloader& client, const std::string& user,
                        const std::string& token, std::list<AreaRecord>& areas,
                        const std::function<void(std::string)>& onCatalogue, const CCancelToken* cancel) {
    const auto url = MarketRequestUrl(settings, kConfigPublish, BuildUserQuery("getWzryServer", user, token));
    if (!url) return false;
    HttpReply reply = client.Fetch({.url = *url, .cancel = cancel, .name = "server areas"});
    if (!reply.ok) return false;
    return ReadServerAreaReply(reply.body, settings.transportKey, areas, onCatalogue);
}

bool AreaFitsSystem(int type, int id) {
    if (type == kSystemAndroid) return id <= 2000;
    if (type == kSystemIos) return id >= 2000 && id <= 3000;
    return false;
}

std::vector<std::string> AreaItemsFor(const std::list<AreaRecord>& areas, int type) {
    std::vector<std::string> items;
    for (const auto& record : areas) {
        std::u16string name;
        if (!Utf8ToWide(record.servername.data(), record.servername.size(), name) || name.empty())
            continue;
        if (AreaFitsSystem(type, ParseLeadingInt(record.serverid))) items.push_back(record.servername);
    }
    return items;
}

std::string FindAreaName(const std::list<AreaRecord>& areas, int id) {
    for (const auto& record : areas)
        if (ParseLeadingInt(record.serverid) == id) return record.servername;
    return " ";
}
