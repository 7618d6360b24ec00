/*
 * Parses INI text into an ordered list of sections and entries, and works out which settings file
 * to parse. Parsing keeps duplicates; a lookup then scans from the front, which is what makes the
 * first match win. The second half turns environment variables into an ordered list of candidate
 * paths, and FindConfigFile picks the first that is a regular file. ReadConfigUrl joins both
 * halves: it finds the path, parses the file and looks up one key, all anew on each call. The
 * sections inside a CProfileFile are the only state, and each load replaces them.
 */
#include "config/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "text/encoding.h"
#include "text/whole_file.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Narrows a half-open range from both ends; for text of blanks alone the two ends meet and the
// result is empty.
std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The size test keeps a lone quote from matching itself as both ends. One pair goes per call, so
// ""x"" becomes "x" with its inner quotes kept. Blanks inside the quotes survive, because the
// caller trims before unquoting.
std::string Unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// The limit counts bytes, not characters. It is applied at lookup, so the stored entries keep
// their full length.
std::string Cut(std::string value) {
    if (value.size() > CProfileFile::kMaxProfileValue) value.resize(CProfileFile::kMaxProfileValue);
    return value;
}

}  // namespace

bool CProfileFile::Load(const std::string& path) {
    m_sections.clear();
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) return false;
    LoadText(*text);
    return true;
}

void CProfileFile::LoadText(const std::string& text) {
    m_sections.clear();
    std::size_t pos = 0;
    // Notepad saves UTF-8 with a byte-order mark; it must not hide the first section.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    // Points at the last element of m_sections. A push_back may move the vector's storage, so the
    // pointer is taken again right after every push.
    Section* current = nullptr;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a newline runs to the end of the text; pos then becomes size + 1 and
        // the loop stops. The carriage return of a Windows line ending is removed by Trim.
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';') continue;
        // Anything after the closing bracket is ignored. A line that opens a bracket without
        // closing it falls through and is stored as an ordinary entry of the current section.
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close != std::string::npos) {
                m_sections.push_back({Trim(line.substr(1, close - 1)), {}});
                current = &m_sections.back();
                continue;
            }
        }
        if (current == nullptr) continue;  // lines before the first section belong to none
        // Only the first equals sign separates, so "login=page?a=1" gives the key "login" and the
        // value "page?a=1".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            // A bare word counts as a key that is present with an empty value, so GetString
            // returns "" for it and not the fallback.
            current->entries.push_back({line, std::string()});
        } else {
            current->entries.push_back({Trim(line.substr(0, eq)), Unquote(Trim(line.substr(eq + 1)))});
        }
    }
}

std::string CProfileFile::GetString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const {
    for (const Section& s : m_sections) {
        if (!EqualsNoCase(s.name, section)) continue;
        // Only the first section of that name is searched, as the profile functions do.
        for (const Entry& e : s.entries) {
            if (EqualsNoCase(e.key, key)) return Cut(e.value);
        }
        break;
    }
    return Cut(fallback);
}

std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& fallback) {
    CProfileFile file;
    // The result can be ignored: a failed load leaves no sections, and the lookup then yields the
    // fallback.
    file.Load(path);
    return file.GetString(section, key, fallback);
}

namespace {

// stat follows symbolic links, so a link to a regular file counts as a file, while a folder of
// that name does not.
bool IsFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string UserConfigFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // Testing the first character rules out an empty value as well as a relative one; both go on
    // to HOME.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return "";
        base = std::string(home) + "/.config";
    }
    return base + "/lendrix/ldxconfig.ini";
}

std::vector<std::string> SystemConfigFiles() {
    std::vector<std::string> files;
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = dirs ? dirs : "";
    std::size_t pos = 0;
    // With "<=" an empty list still makes one pass, whose empty entry is skipped below, leaving
    // the default folder to be added after the loop.
    while (pos <= list.size()) {
        std::size_t colon = list.find(':', pos);
        if (colon == std::string::npos) colon = list.size();
        std::string dir = list.substr(pos, colon - pos);
        pos = colon + 1;
        // A relative entry would depend on the folder the program happens to
        // be started in, so the base-directory rules leave it out.
        if (dir.empty() || dir.front() != '/') continue;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        // The root folder becomes an empty prefix, so the joined path starts with one slash
        // instead of two.
        if (dir == "/") dir.clear();
        std::string file = dir + "/lendrix/ldxconfig.ini";
        // Duplicates are compared after trailing slashes are gone: "/a:/a/:/b" gives two files,
        // the one under /a first.
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
    }
    if (files.empty()) files.push_back("/etc/xdg/lendrix/ldxconfig.ini");
    return files;
}

std::vector<CConfigFile> ConfigFilePlaces() {
    std::vector<CConfigFile> places{{kConfigFile, ConfigPlace::CurrentFolder}};
    if (std::string user = UserConfigFile(); !user.empty()) places.push_back({std::move(user), ConfigPlace::User});
    for (std::string& file : SystemConfigFiles()) places.push_back({std::move(file), ConfigPlace::System});
    return places;
}

std::optional<CConfigFile> FindConfigFile() {
    for (CConfigFile& place : ConfigFilePlaces()) {
        // The vector is a temporary that lives until the loop ends, so the chosen element can be
        // moved out of it.
        if (IsFile(place.path)) return std::move(place);
    }
    return std::nullopt;
}

std::string ConfigFilePath() {
    std::optional<CConfigFile> found = FindConfigFile();
    return found ? std::move(found->path) : std::string(kConfigFile);
}

bool ConfigFileFound() { return FindConfigFile().has_value(); }

std::string MissingConfigMessage() {
    const std::string user = UserConfigFile();
    // Without a home folder there is no user file to look at; the message
    // still says where a seller would normally put one.
    std::vector<std::string> places{std::string("当前文件夹（") + kConfigFile + "）",
                                    user.empty() ? "~/.config/lendrix/ldxconfig.ini" : user};
    for (std::string& file : SystemConfigFiles()) places.push_back(std::move(file));
    std::string text = "找不到配置文件 ldxconfig.ini：";
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i + 1 == places.size()) {
            // A full-width bracket needs no blank beside it.
            text += text.ends_with("）") ? "和 " : " 和 ";
        } else if (i > 0) {
            text += "、";
        }
        text += places[i];
    }
    return text + " 都没有";
}

std::string ReadConfigUrl(const std::string& key, const std::string& compiledDefault) {
    const std::string value = ReadProfileString(ConfigFilePath(), kConfigSection, key, compiledDefault);
    // GetString returns the default only for an absent key; a key that is present but empty needs
    // this second test.
    return value.empty() ? compiledDefault : value;
}
