/*
 * Lays the values of the settings file over compiled defaults, so an absent or empty endpoint
 * keeps its default, while the keys have none and stay empty. Read does not judge the keys; the
 * caller learns through KeysValid whether they are usable. The last two functions look at the
 * owner and mode of a settings file, not at its contents. They split the work by place:
 * SettingsFileRefusal speaks only about system files and SettingsFileWarning only about the
 * others, and an empty string from either means there is nothing to report.
 */
#include "config/settings.h"

#include "config/profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kKeysSection = "keys";
constexpr const char* kEndpointsSection = "endpoints";
constexpr std::size_t kTransportKeyLength = 8;
constexpr std::size_t kPasswordKeyLength = 16;

// Blanks can remain after the parser's own trimming, either around the commas of a list or inside
// a quoted value.
std::string TrimBlanks(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    const std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// A configured value when present and not empty, else the current one. Base
// addresses are joined with paths that start with "/", so a trailing slash the
// user typed is dropped rather than doubled.
void ReadEndpoint(const CProfileFile& file, const char* key, std::string& target, bool isBase = true) {
    // With an empty fallback, an absent key and a key with an empty value look the same, and both
    // leave target as it was.
    std::string value = file.GetString(kEndpointsSection, key, std::string());
    if (value.empty()) return;
    if (isBase) {
        while (value.size() > 1 && value.back() == '/') value.pop_back();
    }
    target = value;
}

// Empty items are dropped, so "a, ,b," gives a and b, and text with nothing but commas and blanks
// gives an empty list.
std::vector<std::string> SplitServers(const std::string& text) {
    std::vector<std::string> servers;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        std::string item = TrimBlanks(text.substr(pos, comma - pos));
        if (!item.empty()) servers.push_back(item);
        pos = comma + 1;
    }
    return servers;
}

// A space passes and a tab does not. Empty text passes too, which is why CheckKey tests for that
// first.
bool IsPrintableAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

std::string ModeText(mode_t mode) {
    char text[8];
    // The mask drops the file-type bits that st_mode also carries: 0100644 becomes "0644".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The folder that holds path, an absolute file or folder name.
std::string ParentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A slash at position 0 means the parent is the root itself: "/a/b" gives "/a", while "/a" and
    // "/" both give "/".
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Returns whether the key is usable and, when it is not, writes the reason to why unless that is
// null. On success why is left untouched.
bool CheckKey(const char* name, const std::string& value, std::size_t length, std::string* why) {
    // The explanation never quotes the value: these are secrets.
    auto fail = [&](const std::string& what) {
        if (why != nullptr) {
            *why = std::string("ldxconfig.ini [keys] ") + name + " " + what + " (it must be " +
                   std::to_string(length) + " ASCII characters)";
        }
        return false;
    };
    if (value.empty()) return fail("is missing");
    // This comes before the length test so that the size reported there, a count of bytes, is also
    // the count of characters.
    if (!IsPrintableAscii(value)) return fail("contains characters other than printable ASCII");
    if (value.size() != length) return fail("has " + std::to_string(value.size()) + " characters");
    return true;
}

}  // namespace

// Leaves both keys empty, so KeysValid fails on the result until a file supplies them.
CSettings CSettings::Defaults() {
    CSettings s;
    s.site = "http://www.lendrix.com";
    s.siteSecure = "https://www.lendrix.com";
    s.qqLogin = "https://xui.ptlogin2.qq.com";
    s.qqCallback = "https://ptlogin2.qq.com/zk/ptLoginCallBack.html";
    s.roleAttr = "http://comm.aci.game.qq.com";
    s.heroSkin = "http://apps.game.qq.com";
    s.gameSite = "http://pvp.qq.com";
    s.catalogue = "http://static.lendrix.com";
    s.lolSite = "https://lol.qq.com";
    s.sntpHost = "time.windows.com";
    s.sntpServers = {"129.6.15.28", "129.6.15.29", "132.163.96.1", "132.163.97.1"};
    s.sntpPort = 123;
    return s;
}

CSettings CSettings::Load(const std::string& path) {
    CProfileFile file;
    // An unreadable file is not reported here; it shows up later as a missing transport key in
    // KeysValid.
    if (!file.Load(path)) return Defaults();
    return Read(file);
}

CSettings CSettings::Read(const CProfileFile& file) {
    CSettings s = Defaults();

    // The keys are stored as the parser gives them, with no check of length or characters at this
    // point.
    s.transportKey = file.GetString(kKeysSection, "transport", std::string());
    s.passwordKey = file.GetString(kKeysSection, "password", std::string());

    ReadEndpoint(file, "site", s.site);
    ReadEndpoint(file, "site_secure", s.siteSecure);
    ReadEndpoint(file, "qq_login", s.qqLogin);
    ReadEndpoint(file, "qq_callback", s.qqCallback, false);  // a whole page address, compared exactly
    ReadEndpoint(file, "role_attr", s.roleAttr);
    ReadEndpoint(file, "hero_skin", s.heroSkin);
    ReadEndpoint(file, "game_site", s.gameSite);
    ReadEndpoint(file, "catalogue", s.catalogue);
    ReadEndpoint(file, "lol_site", s.lolSite);
    ReadEndpoint(file, "sntp_host", s.sntpHost, false);

    const std::vector<std::string> servers = SplitServers(file.GetString(kEndpointsSection, "sntp_servers", ""));
    // A configured list replaces the default servers as a whole; the two are not merged.
    if (!servers.empty()) s.sntpServers = servers;

    const std::string port = file.GetString(kEndpointsSection, "sntp_port", "");
    int value = 0;
    // from_chars accepts no leading blank or plus sign and reports overflow through ec. It stops
    // at the first character that is not a digit, so "123x" is caught by comparing end with the
    // end of the text. A value that fails any test, such as "0" or "65536", keeps the default
    // port.
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (!port.empty() && ec == std::errc() && end == port.data() + port.size() && value > 0 && value <= 65535) {
        s.sntpPort = value;
    }
    return s;
}

bool CSettings::KeysValid(std::string* why) const {
    // The second check runs only when the first succeeds, so why describes one key at a time, the
    // transport key first.
    return CheckKey("transport", transportKey, kTransportKeyLength, why) &&
           CheckKey("password", passwordKey, kPasswordKeyLength, why);
}

std::string SettingsFileWarning(const CConfigFile& file) {
    struct stat info {};
    if (file.place == ConfigPlace::System) return {};
    // Mode 0644 leaves 044 under the mask and gives a warning; 0600 leaves 0 and gives none.
    if (::stat(file.path.c_str(), &info) != 0 || (info.st_mode & 077) == 0) return {};
    return "ldx-assistant: warning: the settings file " + file.path + " holds the marketplace keys and can be read by " +
           "other users (mode " + ModeText(info.st_mode) + "); make it private with: chmod 600 " + file.path;
}

std::string SettingsFileRefusal(const CConfigFile& file) {
    if (file.place != ConfigPlace::System) return {};
    // For /etc/xdg/lendrix/ldxconfig.ini the chain is that file, /etc/xdg/lendrix and /etc/xdg.
    // The folders count because whoever can write to a folder can replace what is in it, whatever
    // the mode of the file.
    const std::string folder = ParentFolder(file.path);
    const struct {
        std::string path;
        std::string what;
    } chain[] = {{file.path, "the file"},
                 {folder, "its folder " + folder},
                 {ParentFolder(folder), "the folder " + ParentFolder(folder)}};
    for (const auto& link : chain) {
        std::string why;
        struct stat info {};
        // A link that cannot be examined leads to refusal, just like one with the wrong owner or
        // mode. For the mode, 0775 leaves 020 under the mask 022 and is refused, while 0755 leaves
        // 0.
        if (::stat(link.path.c_str(), &info) != 0) {
            why = link.what + " cannot be looked at (" + std::strerror(errno) + ")";
        } else if (info.st_uid != 0 || (info.st_mode & 022) != 0) {
            why = link.what + " can be changed by users other than root (owner uid " + std::to_string(info.st_uid) +
                  ", mode " + ModeText(info.st_mode) + "); make it root's alone with: chown root " + link.path +
                  " && chmod go-w " + link.path;
        }
        // The first link that fails ends the loop, so the message names one problem even when
        // several exist.
        if (!why.empty()) return "系统配置文件 " + file.path + " 不能使用：" + why;
    }
    return {};
}
