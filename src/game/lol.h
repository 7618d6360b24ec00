#pragma once
// CLol: the League of Legends hero and skin catalogue, read once at start-up
// from the two data scripts the League of Legends site publishes. Start-up
// refuses to go on when a step fails; nothing reads the maps afterwards.

#include <map>
#include <memory>
#include <string>
#include <vector>

class CCancelToken;
class CDownloader;

class CLol {
public:
    // The scripts' paths behind the site address, and the text in front of each
    // script's JSON document.
    static constexpr const char* kChampionPath = "/biz/hero/champion.js";
    static constexpr const char* kSkinsPath = "/biz/hero/skins.js";
    static constexpr const char* kChampionMarker = "champion=";
    static constexpr const char* kSkinsMarker = "skins=";

    // siteUrl: scheme, host and optional port without a trailing slash (the
    // "lol_site" endpoint of the settings).
    explicit CLol(std::string siteUrl = {});
    ~CLol();
    CLol(const CLol&) = delete;
    CLol& operator=(const CLol&) = delete;

    void SetSiteUrl(std::string siteUrl) { m_siteUrl = std::move(siteUrl); }
    const std::string& SiteUrl() const { return m_siteUrl; }

    // The application's shared client; not owned.
    void SetDownloader(CDownloader* client) { m_downloader = client; }
    // Ends the loads' requests when cancelled (the program's end); not owned.
    void SetCancel(const CCancelToken* cancel) { m_cancel = cancel; }
    // Reserves room for the key lists; loads refuse to run before it.
    bool PrepareReader();
    // Fetches and reads champion.js: its keys into HeroKeys(), its heroes
    // into Champions().
    bool LoadChampions();
    // Fetches and reads skins.js: its keys into SkinKeys(), its skins into
    // Skins().
    bool LoadSkins();

    // The same from a script's text already fetched (after PrepareReader).
    bool ReadChampions(std::string body);
    bool ReadSkins(std::string body);

    const std::vector<std::string>& HeroKeys() const { return m_heroKeys; }
    const std::vector<std::string>& SkinKeys() const { return m_skinKeys; }
    // Hero number -> name, skin id -> name; names in code page 936. A read
    // keeps its script's heroes or skins as they lie in the text, and they
    // become names here, when first asked for, in the order the scripts were
    // read and with the keys known after each: the same maps as building
    // them at once, without start-up paying for names nothing looks at (nor
    // loading the code page tables). Not for several threads at once, as
    // nothing of the catalogue is.
    const std::map<int, std::string>& Champions() const;
    const std::map<int, std::string>& Skins() const;

    // Points document at the JSON text behind the marker, the body's last
    // character (the statement's ";") dropped; the text stays in body, which
    // is cut to end there. False when the body is empty, the marker is absent
    // or nothing is left.
    static bool FindDocument(std::string& body, const char* marker, char*& document);

private:
    // GETs siteUrl + path; false when the request fails.
    bool Fetch(const char* path, std::string& body);
    // Both reads: the document scanned once, the keys appended; the script
    // kept for its names when it reads.
    bool ReadScriptText(bool skins, std::string body);

    // A script read whose names are not yet in the maps.
    struct ReadScript;
    struct ReadScriptDeleter {
        void operator()(ReadScript* script) const;
    };
    using ReadScriptPtr = std::unique_ptr<ReadScript, ReadScriptDeleter>;
    // Turns every script read so far into names, in reading order.
    void TakeNames() const;
    void TakeHeroNames(const ReadScript& script) const;
    void TakeSkinNames(const ReadScript& script) const;

    bool m_prepared = false;
    const CCancelToken* m_cancel = nullptr;
    CDownloader* m_downloader = nullptr;
    std::vector<std::string> m_heroKeys;
    std::vector<std::string> m_skinKeys;
    mutable std::vector<ReadScriptPtr> m_unread;
    mutable std::map<int, std::string> m_champions;
    mutable std::map<int, std::string> m_skins;
    std::string m_siteUrl;
};
