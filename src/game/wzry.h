#pragma once
// CWzry: everything the program knows about the Honor of Kings account being
// listed. After the seller has signed in with QQ it asks the game publisher's
// role-attribute and hero-skin services for the role (name, level, rank tier,
// credit score) and the heroes and skins it owns, turns hero numbers and skin
// flags into names with the hero-skin catalogue, and builds the role summary
// the publish window shows.
//
// Threads: the query may run on a worker while the UI thread reads the role
// data, so every piece of role data sits behind one lock and is handed out
// as a copy. The network part of a query and of the catalogue load runs
// without the lock. A query takes a cancel token: the credit-score pause,
// the steps between requests and a hanging request all end when it is
// cancelled, and a cancelled query changes nothing after that point.
//
// Text: names and role texts are narrow code page 936 text; the summary is
// wide (UTF-16). Addresses are narrow ASCII/UTF-8.
//
// Which system and area the role is asked for is the caller's: each query
// and summary is given it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "game/hero_catalogue.h"
#include "records/game_area.h"

class CDownloader;
class CCancelToken;

// One hero of the queried role. The first five fields describe the role and
// are the same in every record of one reply.
struct RoleHeroRecord {
    std::string roleName;    // "charac_name", percent-decoded, code page 936
    std::string level;       // "pvplevel" as sent
    std::string gradeLevel;  // "grade_level" as sent: the rank-tier id in decimal
    int heroCount = 0;       // "HeroListCount"
    int skinCount = 0;       // "HeroSkinCount"
    std::string heroId;      // one element of "HeroListStr"
    std::string skinFlags;   // "HeroSkinStr"[heroId]; the last character is skin position 0
};

// The game publisher's sites, from the [endpoints] settings: scheme, host and
// optional port, no trailing slash.
struct GameSiteEndpoints {
    std::string roleAttr;  // role_attr: the role-attribute service
    std::string heroSkin;  // hero_skin: the hero-skin service
    std::string gameSite;  // game_site: the personal-data page's site
};

// How a role query ended, and so whether the hero-info window hears of it.
enum class RoleQueryResult {
    NoCookies,       // no cookie data for the address: post nothing
    RoleAttrFailed,  // the role-attribute request failed: post nothing
    Cancelled,       // cancelled on the way: post nothing
    Finished,        // the role-attribute service answered: post UM_HERO_DATA_READY (0x1402)
};

// A consistent copy of the role data, for the publish and modify request.
struct RoleDataSnapshot {
    std::vector<RoleHeroRecord> heroRecords;  // the role record is the first one
    std::vector<std::string> heroNames;       // code page 936
    std::vector<std::string> skinNames;       // code page 936, hero after hero
    std::vector<int> heroSkinCounts;          // one per hero name
    int creditScore = 50;
    int roleDataReady = 0;
};

class CWzry {
public:
    // Paths behind the configured hosts.
    static constexpr const char* kQqSignInPath = "/cgi-bin/xlogin";
    static constexpr const char* kPersonalPagePath = "/web201605/personal.shtml";
    static constexpr const char* kRoleAttrPath = "/main";
    static constexpr const char* kHeroSkinPath = "/yxzj/web201605/GetHeroSkin.php";
    static constexpr const char* kCataloguePath = "/lendrix/heroskinlist0419.txt";
    // Shown by the caller when BuildRoleSummary answers NoArea (UTF-8).
    static constexpr const char* kNoHeroInfoText = ::kNoHeroInfoText;
    // The credit score before any reply carried one.
    static constexpr int kInitialCreditScore = 50;
    // Names listed by the summary's hero and skin lines at most.
    static constexpr std::size_t kSummaryNameLimit = 30;
    // The wait after a role-attribute reply that carried a credit score.
    static constexpr std::chrono::milliseconds kCreditPause{100};

    // Gives the cookies ("name=value; name2=value2", UTF-8) the browser's
    // store would send to an address, nullopt when it holds none. The
    // application wires it to the kit's cookie store; it is called on the
    // thread that runs QueryRoleData.
    using CookieSource = std::function<std::optional<std::string>(const std::string& url)>;
    // Waits for the given time, or less when cancel (may be null) ends it;
    // false when it was cut short. The default waits on the token, or sleeps.
    using Pause = std::function<bool(std::chrono::milliseconds, const CCancelToken* cancel)>;

    CWzry() = default;
    CWzry(const CWzry&) = delete;
    CWzry& operator=(const CWzry&) = delete;

    // The application's shared client; not owned.
    void SetDownloader(CDownloader* downloader) { m_downloader = downloader; }
    CDownloader* Downloader() const { return m_downloader; }
    void SetCookieSource(CookieSource source);
    void SetPause(Pause pause);

    // --- the role query -------------------------------------------------
    // Empties the hero records and the hero list, skin list and per-hero skin
    // counts. Keeps the credit score, role ID, cookie text, the ready flag,
    // the catalogue.
    void ResetRoleData();
    // The whole query: cookies of address (the QQ sign-in page address, see
    // QqSignInAddress), the role-attribute request, the credit score, the role
    // ID, the hero-skin request, its records, and the hero lists. Records are
    // appended to those already held. cancel may be null.
    RoleQueryResult QueryRoleData(const std::string& address, const GameSiteEndpoints& endpoints,
                                  const GameArea& area, const CCancelToken* cancel = nullptr);
    // Reads the cookie source for address into the cookie text (converted to
    // code page 936). False, and the cookie text unchanged, when there are none.
    bool ReadCookies(const std::string& address);
    // The role ID: the text between the first two "|" up to its first blank.
    // False when there are not two "|" or no blank between them.
    bool ParseRoleId(const std::string& text);
    // Appends the pieces of text between separators to out (game/split.h).
    static void SplitString(const std::string& text, char separator, std::vector<std::string>& out);
    // The credit score a role-attribute reply carries ("credit_value=" up to
    // the next "&", read as a leading number); nothing when it carries none.
    static std::optional<int> ReadCreditValue(const std::string& reply);
    // Reads a hero-skin service reply ("var GetHeroSkin_result = {...}"): the
    // text between the first and second "=" is kept as the reply's JSON, its
    // records appended, and the hero lists built from them.
    void TakeHeroSkinReply(const std::string& body);
    // Reads the records of a hero-skin JSON document: one per element of
    // "HeroListStr", when "iRet" is 0. Appends to records.
    static void ReadHeroSkinRecords(const std::string& json, std::vector<RoleHeroRecord>& records);

    // --- the hero-skin catalogue ---------------------------------------
    // Fetches the catalogue from SkinCatalogueAddress(handedUrl,
    // catalogueBase, kCataloguePath) and adds its heroes (the first entry of
    // a number wins). True when the reply gave text, whatever the parse found.
    bool LoadSkinCatalogue(const std::string& handedUrl, const std::string& catalogueBase,
                           const CCancelToken* cancel = nullptr);
    // Adds a catalogue file's heroes to this object's catalogue, as
    // ReadSkinCatalogue (hero_catalogue.h) reads them.
    bool TakeSkinCatalogue(const std::string& body);
    // Turns the hero records into the hero list, skin list and skin counts
    // (appending). Leaves everything as it is when there are no records or no
    // catalogue. The records' skin flags are not changed, so building twice
    // over the same records gives the same names twice.
    bool BuildHeroLists();

    // --- rank tiers and the role summary -------------------------------
    // Adds the 26 rank tiers (id -> code page 936 name) that tiers lacks.
    static void FillRankTiers(std::map<int, std::string>& tiers);
    // Sets the ready flag when the hero list is non-empty, then appends the
    // eight summary lines (each ending "\r\n") to text.
    RoleSummaryResult BuildRoleSummary(std::u16string& text, const GameArea& area);
    // The first 30 hero names, each followed by a blank, "..." when more.
    void HeroNamesText(std::string& out) const;
    // The first 30 skin names, each followed by ", " except the last, which
    // is followed by two blanks; "..." when more; empty when none.
    void SkinNamesText(std::string& out) const;

    // --- addresses -----------------------------------------------------
    // qqLogin + "/cgi-bin/xlogin?appid=4564594275&default_uin=0&daid=527&
    // style=33&hide_border=1&s_url=<qqCallback as it is>&target=sel".
    static std::string QqSignInAddress(const std::string& qqLogin, const std::string& qqCallback);
    static std::string PersonalPageAddress(const std::string& gameSite);
    static std::string RoleAttrAddress(const std::string& roleAttr, int systemType, int areaId,
                                       const std::string& gameSite);
    static std::string HeroSkinAddress(const std::string& heroSkin, int systemType, int areaId,
                                       const std::string& roleId);

    // --- the role data, copied out under the lock ----------------------
    // True when the hero list holds at least one name.
    bool HasHeroSkins() const;
    std::vector<std::string> HeroNames() const;
    std::vector<std::string> SkinNames() const;
    std::vector<int> HeroSkinCounts() const;
    int CreditScore() const;
    std::vector<RoleHeroRecord> HeroRecords() const;
    std::string RoleId() const;
    std::string Cookie() const;
    std::string HeroSkinJson() const;
    int RoleDataReady() const;
    // The publish request's guard clears it when the hero list is empty.
    void SetRoleDataReady(int ready);
    HeroCatalogue Catalogue() const;
    RoleDataSnapshot Snapshot() const;

private:
    // Stores the credit score a role-attribute reply carries; false when the
    // pause after it was cut short by a cancel.
    bool ReadCreditScore(const std::string& reply, const CCancelToken* cancel);
    bool BuildHeroListsLocked();
    void HeroNamesTextLocked(std::string& out) const;
    void SkinNamesTextLocked(std::string& out) const;

    mutable std::mutex m_mutex;  // guards everything below but the downloader
    std::string m_roleId;
    std::string m_heroSkinJson;
    HeroCatalogue m_catalogue;
    CDownloader* m_downloader = nullptr;
    int m_roleDataReady = 0;
    std::vector<RoleHeroRecord> m_heroRecords;
    std::string m_cookie;
    CookieSource m_cookieSource;
    Pause m_pause;

    // The hero list, the skin list, the per-hero skin counts and the credit
    // score: the role data every other part of the program reads.
    std::vector<std::string> m_heroNames;
    std::vector<std::string> m_skinNames;
    std::vector<int> m_heroSkinCounts;
    int m_creditScore = kInitialCreditScore;
};
