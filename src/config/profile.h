#pragma once
// The configuration file ldxconfig.ini, read the way the Windows profile
// functions read an INI file. Section "ldx" holds the four marketplace
// addresses ("upload", "publish", "login", "register"); they are read again
// before every request so that an edit takes effect at once. Nothing is cached
// and nothing is ever written.

#include <optional>
#include <string>
#include <vector>

// The file, relative to the current directory; this one is read when it exists.
inline constexpr const char* kConfigFile = "./ldxconfig.ini";
inline constexpr const char* kConfigSection = "ldx";

// The user's own settings file, for a program started from the desktop menu:
// $XDG_CONFIG_HOME/lendrix/ldxconfig.ini, or ~/.config/lendrix/ldxconfig.ini
// when XDG_CONFIG_HOME is unset or not absolute. Empty when neither that nor
// HOME is set.
std::string UserConfigFile();
// The settings an administrator or a package ships: lendrix/ldxconfig.ini in
// each folder of $XDG_CONFIG_DIRS, in its order, or in /etc/xdg when that is
// unset or names no absolute folder. Empty and relative entries are skipped.
std::vector<std::string> SystemConfigFiles();

// Where a settings file was found. A system file is an administrator's
// choice: it is trusted only when no one but root can change it.
enum class ConfigPlace { CurrentFolder, User, System };
struct CConfigFile {
    std::string path;
    ConfigPlace place;
};
// Every place a settings file is looked for, in the order it is looked for:
// ./ldxconfig.ini, the user's own file (when there is a home for it), then
// each system folder's file.
std::vector<CConfigFile> ConfigFilePlaces();
// The first of those places that holds a file; looked up on every call, like
// the file's contents.
std::optional<CConfigFile> FindConfigFile();
// The settings file in use: the one FindConfigFile finds, else ./ldxconfig.ini
// (which then reads as empty).
std::string ConfigFilePath();
// Whether any place holds a settings file.
bool ConfigFileFound();
// The start-up message (UTF-8) when no place holds a settings file; it names
// every place in the order they are looked at.
std::string MissingConfigMessage();

// One INI file as the profile functions see it: section and key names match
// ignoring ASCII case, the first matching section and the first matching key in
// it win, lines starting with ";" are comments, names and values are stripped
// of surrounding blanks and a value loses one pair of matching surrounding
// quotes. Values are at most kMaxProfileValue bytes, as a 1024-byte buffer holds.
class CProfileFile {
public:
    static constexpr std::size_t kMaxProfileValue = 1023;

    // False when the file cannot be read (the file then reads as empty).
    bool Load(const std::string& path);
    void LoadText(const std::string& text);
    // The value of key in section; fallback when the section or key is absent.
    // A key that is present with an empty value gives an empty text.
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& fallback) const;

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    std::vector<Section> m_sections;
};

// One read of one key: the file is opened, read and closed on every call.
std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& fallback);

// Key of section "ldx" of the settings file in use, or compiledDefault when
// the file, the section or the key is missing or the value is empty.
std::string ReadConfigUrl(const std::string& key, const std::string& compiledDefault);
