#pragma once
// Values read once at start from the settings file besides the four addresses of
// section "ldx" (those are read again before every request, see config.h):
// [keys] the transport and password keys, which are never compiled in, and
// [endpoints] the base addresses of every outside service.

#include <string>
#include <vector>

#include "config/profile.h"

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
// A system file is readable by everyone on purpose (an administrator shares
// one file with every seller of the machine) and is never warned about.
std::string SettingsFileWarning(const CConfigFile& file);
// A system file decides which marketplace the keys and addresses go to for
// every user of the machine, so it is used only when root alone can change
// it: the file, its lendrix folder and that folder's parent must each be
// owned by root and writable by neither group nor others. When one is not,
// the start-up message (UTF-8) that names it and says why; "" otherwise, and
// for a file in any other place (that is the user's own).
std::string SettingsFileRefusal(const CConfigFile& file);
