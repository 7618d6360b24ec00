// The role query: cookies, the role-attribute request with the credit score
// and the role ID, the hero-skin request and its records, and the catalogue
// that turns them into names.

#include "game/wzry.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "game/split.h"
#include "records/cancel_token.h"
#include "net/downloader.h"
#include "net/json_reader.h"
#include "text/encoding.h"
#include "text/number.h"

namespace {

// Runs the role query in a fixed order and keeps its results in the object. QueryRoleData first
// fills the cookie text, then takes the credit score and the role ID out of the first reply; the
// role ID goes into the address of the second request, whose JSON becomes hero records.
// BuildHeroListsLocked joins those records with the catalogue into the name lists. m_mutex is not
// held during requests, pauses and cookie lookups, so readers are not kept waiting for them. It is
// not recursive: code that already holds it must call the Locked variant.
constexpr const char* kCreditMarker = "credit_value=";
bool IsCancelled(const CCancelToken* cancel) { return cancel != nullptr && cancel->IsCancelled(); }

// With a token the wait can end early and the result says whether it ran its full length; without
// one the thread sleeps it out and the answer is true.
bool WaitOrSleep(std::chrono::milliseconds duration, const CCancelToken* cancel) {
    if (cancel != nullptr) return cancel->WaitFor(duration);
    std::this_thread::sleep_for(duration);
    return true;
}

}  // namespace

void CWzry::SetCookieSource(CookieSource source) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cookieSource = std::move(source);
}

// An empty Pause brings back the default wait, since ReadCreditScore falls back to WaitOrSleep.
void CWzry::SetPause(Pause pause) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pause = std::move(pause);
}

// Queries append, and each one builds names from all records held. Without a reset in between, a
// second query would list the first one's heroes again.
void CWzry::ResetRoleData() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_heroRecords.clear();
    m_heroNames.clear();
    m_skinNames.clear();
    m_heroSkinCounts.clear();
}

std::string CWzry::QqSignInAddress(const std::string& qqLogin, const std::string& qqCallback) {
    return qqLogin + kQqSignInPath +
           "?appid=4564594275&default_uin=0&daid=527&style=33&hide_border=1&s_url=" + qqCallback +
           "&target=sel";
}

std::string CWzry::PersonalPageAddress(const std::string& gameSite) { return gameSite + kPersonalPagePath; }

std::string CWzry::RoleAttrAddress(const std::string& roleAttr, int systemType, int areaId,
                                   const std::string& gameSite) {
    // The variable head is cut at 255 characters; the fixed rest always follows.
    char head[256];
    // The names cross over here: "area" carries systemType and "partition" carries areaId. System
    // type 1 with area 1234 gives "area=1&partition=1234".
    std::snprintf(head, sizeof head, "%s%s?game=yxzj&area=%d&partition=%d", roleAttr.c_str(), kRoleAttrPath,
                  systemType, areaId);
    return std::string(head) +
           "&callback=533716612858955126&sCloudApiName=ams.gameattr.role&iAmsActivityId=" +
           PercentEncode(PersonalPageAddress(gameSite));
}

std::string CWzry::HeroSkinAddress(const std::string& heroSkin, int systemType, int areaId,
                                   const std::string& roleId) {
    char address[512];
    // Same crossing as in RoleAttrAddress: systemType goes out as "area", areaId as "partition".
    // The buffer holds 511 characters and the terminator.
    std::snprintf(address, sizeof address,
                  "%s%s?appid=4281272544&area=%d&partition=%d&roleid=%s&r=3.01242680088045920",
                  heroSkin.c_str(), kHeroSkinPath, systemType, areaId, roleId.c_str());
    return address;
}

// The leading :: picks the free function from game/split.h; without it the member would call
// itself without end.
void CWzry::SplitString(const std::string& text, char separator, std::vector<std::string>& out) {
    ::SplitString(text, separator, out);
}

bool CWzry::ReadCookies(const std::string& address) {
    CookieSource source;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The source is copied so that it runs without the lock: a slow lookup does not block
        // readers, and a source that calls back into this object does not deadlock.
        source = m_cookieSource;
    }
    if (!source) return false;
    const std::optional<std::string> cookies = source(address);
    if (!cookies || cookies->empty()) return false;
    std::string narrow;
    // The conversion goes into a local first, so a failure leaves the previous cookie text in
    // place.
    if (!Utf8ToGbk(cookies->data(), cookies->size(), narrow)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cookie = std::move(narrow);
    return true;
}

bool CWzry::ParseRoleId(const std::string& text) {
    const std::size_t first = text.find('|');
    if (first == std::string::npos) return false;
    const std::size_t second = text.find('|', first + 1);
    if (second == std::string::npos) return false;
    std::vector<std::string> pieces;
    // For "x|123 Tom|y" the middle is "123 Tom", which splits into "123" and "Tom", and the ID is
    // "123". A middle without a blank gives one piece and is refused, leaving the earlier ID.
    SplitString(text.substr(first + 1, second - first - 1), ' ', pieces);
    if (pieces.size() < 2) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_roleId = pieces[0];
    return true;
}

std::optional<int> CWzry::ReadCreditValue(const std::string& reply) {
    const std::size_t at = reply.find(kCreditMarker);
    if (at == std::string::npos) return std::nullopt;
    // The search starts at the marker, so an "&" in front of it does not matter. In
    // "a=1&credit_value=95&b=2" the cut is "credit_value=95" and its second piece "95". With no
    // "&" behind the marker the cut runs to the end of the reply.
    const std::size_t end = reply.find('&', at);
    std::vector<std::string> pieces;
    SplitString(reply.substr(at, end == std::string::npos ? std::string::npos : end - at), '=', pieces);
    if (pieces.size() < 2 || pieces[1].empty()) return std::nullopt;
    return ParseLeadingInt(pieces[1]);
}

bool CWzry::ReadCreditScore(const std::string& reply, const CCancelToken* cancel) {
    const std::optional<int> score = ReadCreditValue(reply);
    // A reply without a score is no failure: the old score stays, there is no pause, and the query
    // goes on.
    if (!score) return true;
    Pause pause;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_creditScore = *score;
        // Copied under the lock and called after it is released, so readers can get at the role
        // data during the wait.
        pause = m_pause;
    }
    // The game site takes the two requests apart; the second one waits a little.
    return pause ? pause(kCreditPause, cancel) : WaitOrSleep(kCreditPause, cancel);
}

// Takes no lock and touches no member, so TakeHeroSkinReply can pass m_heroRecords while holding
// the mutex. The role's own fields are read once into a template that is copied for each hero. A
// role with an empty hero list therefore leaves no record at all, not even its name and level.
void CWzry::ReadHeroSkinRecords(const std::string& json, std::vector<RoleHeroRecord>& records) {
    CJsonReader reader;
    if (!reader.Parse(json)) return;
    int ret = -1;
    // A missing or unreadable "iRet" is refused just like a non-zero one.
    if (!CJsonReader::IntValue(cJSON_GetObjectItem(reader.Root(), "iRet"), ret) || ret != 0) return;
    if (!reader.Select("data")) return;

    RoleHeroRecord role;
    std::string name;
    if (reader.GetString("idip_info", "charac_name", name))
        UrlDecodeToGbk(name.c_str(), name.size(), role.roleName);
    reader.GetString("idip_info", "pvplevel", role.level);
    reader.GetString("idip_info", "grade_level", role.gradeLevel);

    const cJSON* list = cJSON_GetObjectItem(reader.Current(), "hero_skin_list");
    if (list == nullptr) return;
    CJsonReader::IntValue(cJSON_GetObjectItem(list, "HeroListCount"), role.heroCount);
    CJsonReader::IntValue(cJSON_GetObjectItem(list, "HeroSkinCount"), role.skinCount);
    const cJSON* heroes = cJSON_GetObjectItem(list, "HeroListStr");
    if (!cJSON_IsArray(heroes)) return;
    const cJSON* flags = cJSON_GetObjectItem(list, "HeroSkinStr");

    const cJSON* hero = nullptr;
    cJSON_ArrayForEach(hero, heroes) {
        RoleHeroRecord record = role;
        CJsonReader::StringValue(hero, record.heroId);
        // Without a flags object the hero is still recorded, with empty skin flags.
        if (cJSON_IsObject(flags))
            CJsonReader::StringValue(reader.FindMember(flags, record.heroId), record.skinFlags);
        records.push_back(std::move(record));
    }
}

void CWzry::TakeHeroSkinReply(const std::string& body) {
    std::vector<std::string> pieces;
    SplitString(body, '=', pieces);
    // A body without "=" changes nothing: the kept JSON, the records and the lists stay as they
    // were.
    if (pieces.size() < 2) return;

    // One lock spans all three steps, so no reader sees the new records without the lists built
    // from them.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_heroSkinJson = pieces[1];
    ReadHeroSkinRecords(m_heroSkinJson, m_heroRecords);
    BuildHeroListsLocked();
}

// Results are stored step by step and not rolled back: a cancel during the second request leaves
// the new cookie text, credit score and role ID in place.
RoleQueryResult CWzry::QueryRoleData(const std::string& address, const GameSiteEndpoints& endpoints,
                                     const GameArea& area, const CCancelToken* cancel) {
    if (IsCancelled(cancel)) return RoleQueryResult::Cancelled;
    if (!ReadCookies(address)) return RoleQueryResult::NoCookies;
    if (m_downloader == nullptr) return RoleQueryResult::RoleAttrFailed;

    const int systemType = area.systemType;
    const int areaId = area.areaId;
    // One copy serves both requests, so they send the same cookies even if the member is replaced
    // in between.
    const std::string cookie = Cookie();
    const std::string referer = PersonalPageAddress(endpoints.gameSite);

    const HttpReply attributes = m_downloader->Fetch(
        {.url = RoleAttrAddress(endpoints.roleAttr, systemType, areaId, endpoints.gameSite),
         .cookie = cookie,
         .referer = referer,
         .cancel = cancel,
         .name = "role attributes"});
    // Checked before ok, so that a request ended by the cancel is reported as Cancelled and not as
    // RoleAttrFailed.
    if (IsCancelled(cancel)) return RoleQueryResult::Cancelled;
    if (!attributes.ok) return RoleQueryResult::RoleAttrFailed;

    if (!ReadCreditScore(attributes.body, cancel)) return RoleQueryResult::Cancelled;
    // From here on the first service has answered, so a missing role ID or a failed skin request
    // still ends as Finished, just without new hero records.
    if (!ParseRoleId(attributes.body)) return RoleQueryResult::Finished;

    const HttpReply skins =
        m_downloader->Fetch({.url = HeroSkinAddress(endpoints.heroSkin, systemType, areaId, RoleId()),
                             .cookie = cookie,
                             .referer = referer,
                             .cancel = cancel,
                             .name = "hero skins"});
    if (IsCancelled(cancel)) return RoleQueryResult::Cancelled;
    if (!skins.ok) return RoleQueryResult::Finished;

    TakeHeroSkinReply(skins.body);
    return RoleQueryResult::Finished;
}

bool CWzry::HasHeroSkins() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_heroNames.empty();
}

std::vector<std::string> CWzry::HeroNames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heroNames;
}

std::vector<std::string> CWzry::SkinNames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_skinNames;
}

// Divides the flat skin list among the heroes: counts 2, 0, 1 mean the first two skins belong to
// hero 0 and the third to hero 2.
std::vector<int> CWzry::HeroSkinCounts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heroSkinCounts;
}

int CWzry::CreditScore() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_creditScore;
}

std::vector<RoleHeroRecord> CWzry::HeroRecords() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heroRecords;
}

std::string CWzry::RoleId() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_roleId;
}

std::string CWzry::Cookie() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cookie;
}

std::string CWzry::HeroSkinJson() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heroSkinJson;
}

int CWzry::RoleDataReady() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_roleDataReady;
}

void CWzry::SetRoleDataReady(int ready) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_roleDataReady = ready;
}

HeroCatalogue CWzry::Catalogue() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_catalogue;
}

// Copies everything under one lock. Separate getter calls could straddle a reset or a new reply
// and return lists that do not match each other.
RoleDataSnapshot CWzry::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    RoleDataSnapshot copy;
    copy.heroRecords = m_heroRecords;
    copy.heroNames = m_heroNames;
    copy.skinNames = m_skinNames;
    copy.heroSkinCounts = m_heroSkinCounts;
    copy.creditScore = m_creditScore;
    copy.roleDataReady = m_roleDataReady;
    return copy;
}

// --- the hero-skin catalogue -------------------------------------------------

bool CWzry::LoadSkinCatalogue(const std::string& handedUrl, const std::string& catalogueBase,
                              const CCancelToken* cancel) {
    if (m_downloader == nullptr) return false;
    const HttpReply reply =
        m_downloader->Fetch({.url = SkinCatalogueAddress(handedUrl, catalogueBase, kCataloguePath),
                             .cancel = cancel,
                             .name = "hero-skin catalogue"});
    if (!reply.ok) return false;
    return TakeSkinCatalogue(reply.body);
}

bool CWzry::TakeSkinCatalogue(const std::string& body) {
    // Read without the lock; the heroes already held keep their entries.
    HeroCatalogue read;
    // A refused body returns before the merge, so the catalogue already held stays usable.
    if (!ReadSkinCatalogue(body, read)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_catalogue.merge(read);
    return true;
}

// Needed when the catalogue arrives after the records, because TakeSkinCatalogue does not build
// the lists itself. If the query already built them, reset first or the names are added again.
bool CWzry::BuildHeroLists() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return BuildHeroListsLocked();
}

// The caller must hold m_mutex. True also when there was nothing to build, so the result does not
// tell whether names were added.
bool CWzry::BuildHeroListsLocked() {
    if (m_heroRecords.empty() || m_catalogue.empty()) return true;
    for (const RoleHeroRecord& record : m_heroRecords)
        AppendHeroNames(m_catalogue, record.heroId, record.skinFlags, m_heroNames, m_skinNames, m_heroSkinCounts);
    return true;
}
