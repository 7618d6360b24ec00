#include "config/profile.h"

#include <sys/stat.h>

#include <cstdlib>

#include <iterator>

#include "text/encoding.h"
#include "text/whole_file.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string Unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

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
    Section* current = nullptr;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close != std::string::npos) {
                m_sections.push_back({Trim(line.substr(1, close - 1)), {}});
                current = &m_sections.back();
                continue;
            }
        }
        if (current == nullptr) continue;  // lines before the first section belong to none
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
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
    file.Load(path);
    return file.GetString(section, key, fallback);
}

namespace {

bool IsFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string UserConfigFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return "";
        base = std::string(home) + "/.config";
    }
    return base + "/lendrix/ldxconfig.ini";
}

std::string ConfigFilePath() {
    if (IsFile(kConfigFile)) return kConfigFile;
    const std::string user = UserConfigFile();
    return IsFile(user) ? user : kConfigFile;
}

bool ConfigFileFound() { return IsFile(kConfigFile) || IsFile(UserConfigFile()); }

std::string ReadConfigUrl(const std::string& key, const std::string& compiledDefault) {
    const std::string value = ReadProfileString(ConfigFilePath(), kConfigSection, key, compiledDefault);
    return value.empty() ? compiledDefault : value;
}
