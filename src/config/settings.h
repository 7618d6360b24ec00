#pragma once
// Values read once at start from ./ldxconfig.ini besides the four addresses of
// section "ldx" (those are read again before every request, see config.h):
// [keys] the transport and password keys, which are never compiled in, and
// [endpoints] the base addresses of every outside service.

#include <string>
#include <vector>

class CProfileFile;

struct CSettings {
    // [keys]
    std::string transportKey;  // 8 ASCII characters
    std::string passwordKey;   // 16 ASCII characters

    // [endpoints]: base URLs without a trailing slash.
    std::string site;         // marketplace, plain http
    std::string siteSecure;   // marketplace, https (verification and home pages)
    std::string qqLogin;      // QQ web sign-in service
    std::string qqCallback;   // the whole callback page address
    std::string roleAttr;     // role-attribute service
    std::string heroSkin;     // hero-skin service
    std::string gameSite;     // personal-data page
    std::string catalogue;    // hero-skin catalogue host
    std::string lolSite;      // League of Legends site
    std::string sntpHost;
    std::vector<std::string> sntpServers;  // four IPv4 addresses
    int sntpPort = 123;

    // Fills every endpoint with its compiled default and clears the keys.
    static CSettings Defaults();
    // Reads [keys] and [endpoints] from the INI file at path over the defaults.
    static CSettings Load(const std::string& path);
    // The same from a file already read.
    static CSettings Read(const CProfileFile& file);
    // True when both keys are present with their lengths; otherwise why not.
    bool KeysValid(std::string* why = nullptr) const;
};

// The settings file holds the keys. When users other than its owner may
// read or change it (any of the mode bits 077), a warning that names it and
// says how to close it; "" otherwise, also when the file cannot be looked at.
std::string SettingsFileWarning(const std::string& path);
