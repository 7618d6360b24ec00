#pragma once
// CLol: the League of Legends hero and skin catalogue, read once at start-up
// from the two data scripts the League of Legends site publishes. Start-up
// refuses to go on when a step fails; nothing reads the maps afterwards.

#include <map>
#include <string>
#include <vector>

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
    CLol(const CLol&) = delete;
    CLol& operator=(const CLol&) = delete;

    void SetSiteUrl(std::string siteUrl) { m_siteUrl = std::move(siteUrl); }
    const std::string& SiteUrl() const { return m_siteUrl; }

    // The application's shared client; not owned.
    void SetDownloader(CDownloader* client) { m_downloader = client; }
    // Reserves room for the key lists; loads refuse to run before it.
    bool PrepareReader();
    // Fetches and reads champion.js into m_champions.
    bool LoadChampions();
    // Fetches and reads skins.js into m_skins.
    bool LoadSkins();

    // The same from a script's text already fetched (after PrepareReader).
    bool ReadChampions(std::string body);
    bool ReadSkins(std::string body);

    const std::vector<std::string>& HeroKeys() const { return m_heroKeys; }
    const std::vector<std::string>& SkinKeys() const { return m_skinKeys; }
    // Hero number -> name, skin id -> name; names in code page 936.
    const std::map<int, std::string>& Champions() const { return m_champions; }
    const std::map<int, std::string>& Skins() const { return m_skins; }

private:
    // GETs siteUrl + path; false when the request fails.
    bool Fetch(const char* path, std::string& body);
    // Points document at the JSON text behind the marker, the body's last
    // character (the statement's ";") dropped; the text stays in body, which
    // is cut to end there. False when the body is empty, the marker is absent
    // or nothing is left.
    static bool FindDocument(std::string& body, const char* marker, char*& document);

    bool m_prepared = false;
    CDownloader* m_downloader = nullptr;
    std::vector<std::string> m_heroKeys;
    std::vector<std::string> m_skinKeys;
    std::map<int, std::string> m_champions;
    std::map<int, std::string> m_skins;
    std::string m_siteUrl;
};
