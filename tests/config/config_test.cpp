/*
 * Checks how settings are found, parsed, validated and guarded against changes by other users,
 * mostly with real files in a temporary directory. ConfigDirTest makes that directory the current
 * one, ConfigPlacesTest adds saved and restored environment variables, and SystemConfigTest adds a
 * folder chain with chosen owners and modes. A typical test writes a file and reads it back, or
 * asks FindConfigFile which place wins and passes the answer to the refusal and warning checks.
 * The current directory and the environment belong to the whole process, so these fixtures cannot
 * be used from several threads at once.
 */
#include "config/profile.h"
#include "config/settings.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh temporary directory as the current directory, as the
// program reads ./ldxconfig.ini relative to it, and restores the old one after.
class ConfigDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before anything changes, so TearDown has a directory to return to even if the next
        // step fails.
        m_oldDir = fs::current_path();
        std::string templ = (fs::temp_directory_path() / "ldx-config-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, which is why it gets the string's own
        // writable storage. On failure the assertion leaves SetUp at once, with m_dir still empty
        // and the current directory unchanged.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        fs::current_path(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        // The process steps out of the directory before it is deleted. The error_code overloads
        // report failure without throwing, so a cleanup problem does not turn into a test failure.
        fs::current_path(m_oldDir, ec);
        fs::remove_all(m_dir, ec);
    }
    void WriteConfig(const std::string& text, const std::string& name = "ldxconfig.ini") {
        // Truncating replaces the earlier text, so one case cannot leak into the next. The stream
        // is closed when the method returns, which means the whole file is on hand for the read
        // that follows.
        std::ofstream out(m_dir / name, std::ios::binary | std::ios::trunc);
        out << text;
    }

    fs::path m_oldDir;
    fs::path m_dir;
};

// The fallback handed to ReadConfigUrl. Where a test expects it back, the file gave no usable
// value for the key.
const std::string kDefault = "http://www.lendrix.com/business/Qorvel?";

TEST_F(ConfigDirTest, MissingFileGivesTheCompiledDefaults) {
    for (const char* key : {"upload", "publish", "login", "register"}) {
        EXPECT_EQ(ReadConfigUrl(key, kDefault), kDefault) << key;
    }
}

TEST_F(ConfigDirTest, ProfileRulesDecideTheValue) {
    // Longer than the 1023 bytes a value may have, so the last case below shows the cut.
    const std::string longValue(1500, 'x');
    // Each case is a complete file and the value it must give for upload. Blanks are trimmed
    // before quotes are removed, so blanks inside the quotes survive. One matching pair goes and
    // no more: ""x"" becomes "x" with one pair left. A repeated section is not merged with the
    // first, so a key found only in the second one counts as missing.
    struct {
        const char* name;
        std::string file;
        std::string expected;
    } const cases[] = {
        {"plain value", "[ldx]\nupload=http://a/q?\n", "http://a/q?"},
        {"empty value is the default", "[ldx]\nupload=\n", kDefault},
        {"blank value is the default", "[ldx]\nupload=   \t\n", kDefault},
        {"key without equals sign", "[ldx]\nupload\n", kDefault},
        {"missing key", "[ldx]\npublish=http://b/\n", kDefault},
        {"missing section", "[other]\nupload=http://b/\n", kDefault},
        {"key before any section", "upload=http://b/\n[ldx]\n", kDefault},
        {"blanks trimmed", "  [ ldx ]  \n  upload  =  http://a/  \n", "http://a/"},
        {"double quotes removed", "[ldx]\nupload=\" http://a/ \"\n", " http://a/ "},
        {"single quotes removed", "[ldx]\nupload='http://a/'\n", "http://a/"},
        {"unmatched quotes kept", "[ldx]\nupload=\"http://a/'\n", "\"http://a/'"},
        {"only one pair removed", "[ldx]\nupload=\"\"x\"\"\n", "\"x\""},
        {"quoted empty is the default", "[ldx]\nupload=\"\"\n", kDefault},
        {"names ignore case", "[LDX]\nUpLoad=http://a/\n", "http://a/"},
        {"first key wins", "[ldx]\nupload=http://first/\nupload=http://second/\n", "http://first/"},
        {"first section wins", "[ldx]\nlogin=x\n[ldx]\nupload=http://second/\n", kDefault},
        {"comment line skipped", "[ldx]\n;upload=http://commented/\nupload=http://a/\n", "http://a/"},
        {"semicolon inside a value kept", "[ldx]\nupload=http://a/?x=1;y=2\n", "http://a/?x=1;y=2"},
        {"equals sign inside a value kept", "[ldx]\nupload=http://a/?x=1\n", "http://a/?x=1"},
        {"CRLF line ends", "[ldx]\r\nupload=http://a/\r\nlogin=z\r\n", "http://a/"},
        {"no final line end", "[ldx]\nupload=http://a/", "http://a/"},
        {"byte-order mark", "\xEF\xBB\xBF[ldx]\nupload=http://a/\n", "http://a/"},
        {"value cut to 1023 bytes", "[ldx]\nupload=" + longValue + "\n", longValue.substr(0, 1023)},
    };
    for (const auto& c : cases) {
        WriteConfig(c.file);
        EXPECT_EQ(ReadConfigUrl("upload", kDefault), c.expected) << c.name;
    }
}

TEST_F(ConfigDirTest, EachKeyIsIndependentAndReadAgainOnEveryCall) {
    WriteConfig("[ldx]\npublish=http://other/business/Qorvel?\n");
    EXPECT_EQ(ReadConfigUrl("publish", kDefault), "http://other/business/Qorvel?");
    EXPECT_EQ(ReadConfigUrl("upload", kDefault), kDefault);

    // The file is rewritten between calls to the same function; a value cached from the first read
    // would fail the next two checks.
    WriteConfig("[ldx]\npublish=http://changed/\nupload=http://up/\n");
    EXPECT_EQ(ReadConfigUrl("publish", kDefault), "http://changed/");
    EXPECT_EQ(ReadConfigUrl("upload", kDefault), "http://up/");

    // Deleting the file must bring the default back as well, not the last value seen.
    fs::remove(m_dir / "ldxconfig.ini");
    EXPECT_EQ(ReadConfigUrl("publish", kDefault), kDefault);
}

TEST_F(ConfigDirTest, ReadProfileStringDistinguishesEmptyFromMissing) {
    WriteConfig("[s]\nempty=\nfull=v\n", "other.ini");
    const std::string path = (m_dir / "other.ini").string();
    // At this level a key with an empty value gives an empty string, and the default is for a key,
    // section or file that is not there. ReadConfigUrl differs: it turns an empty value into the
    // default.
    EXPECT_EQ(ReadProfileString(path, "s", "empty", "dflt"), "");
    EXPECT_EQ(ReadProfileString(path, "S", "FULL", "dflt"), "v");
    EXPECT_EQ(ReadProfileString(path, "s", "missing", "dflt"), "dflt");
    EXPECT_EQ(ReadProfileString(path + ".nope", "s", "full", "dflt"), "dflt");
}

// The README's table of [endpoints] defaults as key -> value: rows of the form
// "| `key`, `key` | `value`; `value` | what |".
std::map<std::string, std::string> DocumentedDefaults() {
    std::map<std::string, std::string> table;
    // If the file cannot be opened, the loop below does not run and the map comes back empty; the
    // caller then fails on its first lookup instead of passing with nothing compared.
    std::ifstream readme(LDX_SOURCE_DIR "/README.md");
    // Collects the words between pairs of backticks and ignores what lies between the pairs, so a
    // cell holding `a`, `b` gives a and b. An opening backtick without a partner ends the search.
    auto quoted = [](const std::string& cell) {
        std::vector<std::string> words;
        for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
            const std::size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            words.push_back(cell.substr(open + 1, close - open - 1));
            // Moves past the closing backtick; otherwise the next search would take it for an
            // opening one and return the separator as a word.
            open = close + 1;
        }
        return words;
    };
    for (std::string line; std::getline(readme, line);) {
        if (!line.starts_with("| `")) continue;
        // Starting at 2 skips the bar that opens the row. In "| `k` | `v` | what |" the first
        // separator is at 5, so the key cell is the 3 characters from 2, and the value cell starts
        // at 5 + 3 = 8.
        const std::size_t split = line.find(" | ", 2);
        // npos is carried over instead of being added to: npos + 3 wraps round to 2, and the
        // search would find text near the start of the row.
        const std::size_t end = split == std::string::npos ? split : line.find(" | ", split + 3);
        if (end == std::string::npos) continue;
        const auto keys = quoted(line.substr(2, split - 2));
        const auto values = quoted(line.substr(split + 3, end - split - 3));
        // Keys and values are paired by position, so a row with unequal counts cannot be paired
        // and is left out. A compiled key in such a row is then reported as undocumented.
        if (keys.size() != values.size()) continue;
        // emplace keeps the first entry for a key, so a later row with the same key does not
        // replace it.
        for (std::size_t i = 0; i < keys.size(); ++i) table.emplace(keys[i], values[i]);
    }
    return table;
}

// What an administrator reads in the README is what the program uses when
// the settings file leaves a key out: neither may change alone.
TEST(Settings, DefaultsAreTheOnesTheReadmeDocuments) {
    const CSettings s = CSettings::Defaults();
    std::string servers;
    // Joined with bare commas and no blanks; the documented value has to be written the same way
    // to compare equal.
    for (const std::string& server : s.sntpServers) servers += (servers.empty() ? "" : ",") + server;
    // Listed by hand, so a new setting takes part in the comparison once it has a row here. A
    // documented key without a row is not noticed.
    const std::pair<const char*, std::string> compiled[] = {
        {"site", s.site},
        {"site_secure", s.siteSecure},
        {"qq_login", s.qqLogin},
        {"qq_callback", s.qqCallback},
        {"role_attr", s.roleAttr},
        {"hero_skin", s.heroSkin},
        {"game_site", s.gameSite},
        {"catalogue", s.catalogue},
        {"lol_site", s.lolSite},
        {"sntp_host", s.sntpHost},
        {"sntp_servers", servers},
        {"sntp_port", std::to_string(s.sntpPort)},
    };
    const auto documented = DocumentedDefaults();
    for (const auto& [key, value] : compiled) {
        const auto it = documented.find(key);
        // Has to be an assertion that stops the test, because the next line dereferences the
        // iterator.
        ASSERT_NE(it, documented.end()) << key << " is not in the README's table";
        EXPECT_EQ(value, it->second) << key;
    }
}

// Bases are joined with paths, so none may end in '/'; the callback is a
// whole https address; the time servers are four IPv4 addresses; no key is
// compiled in.
TEST(Settings, DefaultsAreUsableAndHoldNoKeys) {
    const CSettings s = CSettings::Defaults();
    // The callback is absent from this list because it is a full address with a path and is
    // checked separately below.
    for (const std::string* base :
         {&s.site, &s.siteSecure, &s.qqLogin, &s.roleAttr, &s.heroSkin, &s.gameSite, &s.catalogue, &s.lolSite}) {
        // back() is evaluated only after one of the prefixes has matched, so it is not called on
        // an empty string.
        EXPECT_TRUE((base->starts_with("http://") || base->starts_with("https://")) && base->back() != '/') << *base;
    }
    EXPECT_TRUE(s.qqCallback.starts_with("https://") && s.qqCallback.ends_with("/zk/ptLoginCallBack.html"));
    ASSERT_EQ(s.sntpServers.size(), 4u);
    for (const std::string& server : s.sntpServers) {
        in_addr address{};
        // inet_pton returns 1 only for a valid numeric address, so a host name in the server list
        // would fail here.
        EXPECT_EQ(inet_pton(AF_INET, server.c_str(), &address), 1) << server;
    }
    EXPECT_TRUE(s.transportKey.empty());
    EXPECT_TRUE(s.passwordKey.empty());
    std::string why;
    EXPECT_FALSE(s.KeysValid(&why));
    // Both keys are missing at this point, and the explanation must at least name the transport
    // key.
    EXPECT_NE(why.find("transport"), std::string::npos);
}

TEST_F(ConfigDirTest, LoadReadsKeysAndEndpointsOverTheDefaults) {
    // One file mixes the forms Load must cope with: a section name in capitals, blanks and quotes
    // around a key, a base with a trailing slash, an empty value and an untidy server list. The
    // endpoints use different ports so that two swapped fields would be caught.
    WriteConfig(
        "[ldx]\nupload=http://127.0.0.1:5000/business/Qorvel?\n"
        "[KEYS]\ntransport=abcdefgh\npassword = \"0123456789abcdef\"\n"
        "[endpoints]\nsite=http://127.0.0.1:5000/\nsite_secure=http://127.0.0.1:5000\n"
        "qq_login=http://127.0.0.1:5000\nqq_callback=http://127.0.0.1:5000/zk/ptLoginCallBack.html\n"
        "role_attr=http://127.0.0.1:5001\nhero_skin=http://127.0.0.1:5002\ngame_site=http://127.0.0.1:5003\n"
        "catalogue=http://127.0.0.1:5004\nlol_site=\nsntp_host=127.0.0.1\n"
        "sntp_servers= 127.0.0.2 ,127.0.0.3,, 127.0.0.4,127.0.0.5 \nsntp_port=40123\n");
    const CSettings s = CSettings::Load("ldxconfig.ini");
    const CSettings d = CSettings::Defaults();
    EXPECT_EQ(s.transportKey, "abcdefgh");
    EXPECT_EQ(s.passwordKey, "0123456789abcdef");
    EXPECT_TRUE(s.KeysValid());
    EXPECT_EQ(s.site, "http://127.0.0.1:5000");  // trailing slash dropped
    EXPECT_EQ(s.siteSecure, "http://127.0.0.1:5000");
    EXPECT_EQ(s.qqLogin, "http://127.0.0.1:5000");
    EXPECT_EQ(s.qqCallback, "http://127.0.0.1:5000/zk/ptLoginCallBack.html");
    EXPECT_EQ(s.roleAttr, "http://127.0.0.1:5001");
    EXPECT_EQ(s.heroSkin, "http://127.0.0.1:5002");
    EXPECT_EQ(s.gameSite, "http://127.0.0.1:5003");
    EXPECT_EQ(s.catalogue, "http://127.0.0.1:5004");
    EXPECT_EQ(s.lolSite, d.lolSite);  // empty value keeps the default
    EXPECT_EQ(s.sntpHost, "127.0.0.1");
    // The list is split at commas, each item is trimmed, and the empty item between the two
    // adjacent commas is dropped, which leaves four addresses in file order.
    EXPECT_EQ(s.sntpServers, (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}));
    EXPECT_EQ(s.sntpPort, 40123);
}

TEST_F(ConfigDirTest, LoadWithoutFileOrWithBadPortKeepsDefaults) {
    const CSettings missing = CSettings::Load("ldxconfig.ini");
    EXPECT_EQ(missing.site, CSettings::Defaults().site);
    EXPECT_EQ(missing.sntpServers, CSettings::Defaults().sntpServers);
    // Endpoints have compiled defaults but keys do not, so a program without a settings file has
    // no valid keys.
    EXPECT_FALSE(missing.KeysValid());

    // 0 and 70000 lie outside the port range of 1 to 65535, and the others are not plain numbers.
    // Each gives the default 123 rather than a clamped value or a parsed prefix, so "12x" does not
    // become 12.
    for (const char* port : {"0", "70000", "12x", "-5", "abc"}) {
        WriteConfig(std::string("[endpoints]\nsntp_port=") + port + "\n");
        EXPECT_EQ(CSettings::Load("ldxconfig.ini").sntpPort, 123) << port;
    }
}

TEST(Settings, KeysValidExplainsWithoutShowingTheKeys) {
    // The valid row has 8 transport and 16 password characters, and other rows miss by one. The
    // row with the two non-ASCII bytes is also 4 + 2 + 2 = 8 bytes long, so its length cannot be
    // the reason for rejection. Its literal is split because the hex escape would otherwise
    // swallow the f that follows.
    struct {
        const char* transport;
        const char* password;
        bool valid;
        const char* mentions;
    } const cases[] = {
        {"abcdefgh", "0123456789abcdef", true, ""},
        {"", "0123456789abcdef", false, "transport is missing"},
        {"abcdefg", "0123456789abcdef", false, "transport has 7 characters"},
        {"abcdefgh", "", false, "password is missing"},
        {"abcdefgh", "0123456789abcdef0", false, "password has 17 characters"},
        {"abcd\xC3\xA9" "fg", "0123456789abcdef", false, "transport contains"},
    };
    for (const auto& c : cases) {
        CSettings s = CSettings::Defaults();
        s.transportKey = c.transport;
        s.passwordKey = c.password;
        std::string why;
        EXPECT_EQ(s.KeysValid(&why), c.valid) << c.transport << " / " << c.password;
        // The explanation is optional, and the verdict must be the same without it.
        EXPECT_EQ(s.KeysValid(), c.valid);
        if (!c.valid) {
            EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
            // Searching for an empty string succeeds at position 0, so without this condition a
            // missing key would look like a leaked one.
            if (!s.transportKey.empty()) {
                EXPECT_EQ(why.find(s.transportKey), std::string::npos) << why;
            }
            if (!s.passwordKey.empty()) {
                EXPECT_EQ(why.find(s.passwordKey), std::string::npos) << why;
            }
        }
    }
}

}  // namespace

namespace {

// The settings file of the current folder first, then the user's own under
// XDG_CONFIG_HOME (or ~/.config), for a program started from the desktop menu,
// then those an administrator or a package put in the system's folders.
class ConfigPlacesTest : public ConfigDirTest {
protected:
    // The base runs first because m_dir is needed here. The variables are saved before the first
    // setenv, so TearDown can put back the real values.
    void SetUp() override {
        ConfigDirTest::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME"}) {
            const char* value = std::getenv(name);
            // The value is copied because later setenv calls may invalidate the pointer getenv
            // returned. An unset variable is stored as nullopt, which keeps it apart from one set
            // to an empty string.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // Whatever this machine keeps in /etc/xdg stays out of the tests.
        setenv("XDG_CONFIG_DIRS", (m_dir / "no-system").c_str(), 1);
    }
    void TearDown() override {
        // A variable that was unset is removed again rather than set to an empty string. The
        // base's TearDown follows, undoing the setup in reverse order.
        for (const auto& [name, value] : m_saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        ConfigDirTest::TearDown();
    }
    // Also used for system folders, as both kinds of place have the same layout below their base.
    // Folders that already exist are accepted, and the temporary stream closes at the end of its
    // statement, so the file is complete on return.
    static void WriteUserConfig(const fs::path& base, const std::string& text) {
        fs::create_directories(base / "lendrix");
        std::ofstream(base / "lendrix" / "ldxconfig.ini", std::ios::binary) << text;
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Builds the path a place below this base must report; it has to stay in step with the layout
// WriteUserConfig creates.
std::string InFolder(const fs::path& base) { return (base / "lendrix" / "ldxconfig.ini").string(); }

TEST_F(ConfigPlacesTest, TheFirstPlaceHoldingAFileIsTheOneRead) {
    setenv("XDG_CONFIG_HOME", (m_dir / "xdg").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", ((m_dir / "sys1").string() + ":" + (m_dir / "sys2").string()).c_str(), 1);
    std::vector<std::pair<std::string, ConfigPlace>> places;
    // No settings file has been written yet, so this list holds the candidates in search order
    // whether or not they exist.
    for (const CConfigFile& place : ConfigFilePlaces()) places.emplace_back(place.path, place.place);
    const std::vector<std::pair<std::string, ConfigPlace>> expected{
        {"./ldxconfig.ini", ConfigPlace::CurrentFolder},
        {InFolder(m_dir / "xdg"), ConfigPlace::User},
        {InFolder(m_dir / "sys1"), ConfigPlace::System},
        {InFolder(m_dir / "sys2"), ConfigPlace::System}};
    EXPECT_EQ(places, expected);

    EXPECT_FALSE(ConfigFileFound());
    EXPECT_FALSE(FindConfigFile());
    // With nothing found, ConfigFilePath still names the file of the current folder, whereas
    // FindConfigFile returns an empty optional.
    EXPECT_EQ(ConfigFilePath(), "./ldxconfig.ini");
    EXPECT_EQ(ReadConfigUrl("upload", kDefault), kDefault);

    // Each file written shadows the ones after it; the last one written is
    // the first place, so every step changes what is read.
    const struct {
        fs::path base;  // empty: the current folder
        const char* upload;
        ConfigPlace place;
    } steps[] = {{m_dir / "sys2", "http://sys2/q?", ConfigPlace::System},
                 {m_dir / "sys1", "http://sys1/q?", ConfigPlace::System},
                 {m_dir / "xdg", "http://user/q?", ConfigPlace::User},
                 {{}, "http://here/q?", ConfigPlace::CurrentFolder}};
    // Runs from the lowest priority to the highest, with earlier files left in place. After the
    // second step sys1 and sys2 both hold a file, and sys1 must win because it comes first in the
    // variable.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.upload);
        const std::string text = std::string("[ldx]\nupload=") + step.upload + "\n";
        if (step.base.empty()) WriteConfig(text);
        else WriteUserConfig(step.base, text);
        const std::string path = step.base.empty() ? "./ldxconfig.ini" : InFolder(step.base);
        const std::optional<CConfigFile> found = FindConfigFile();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->path, path);
        EXPECT_EQ(found->place, step.place);
        EXPECT_EQ(ConfigFilePath(), path);
        EXPECT_EQ(ReadConfigUrl("upload", kDefault), step.upload);
    }
}

TEST_F(ConfigPlacesTest, SystemFoldersFollowTheBaseDirectoryRules) {
    // Unset, empty and purely relative lists fall back to /etc/xdg. In "/opt/a/::rel:/opt/b//" the
    // empty and the relative entry are dropped and trailing slashes are stripped, leaving two
    // folders. Duplicates are compared after that stripping, so "/opt/a:/opt/a/" gives one file,
    // and the root folder keeps a single slash. The test creates none of these files.
    const struct {
        std::optional<std::string> dirs;
        std::vector<std::string> files;
    } cases[] = {
        {std::nullopt, {"/etc/xdg/lendrix/ldxconfig.ini"}},
        {"", {"/etc/xdg/lendrix/ldxconfig.ini"}},
        {"::", {"/etc/xdg/lendrix/ldxconfig.ini"}},
        {"relative:also/relative", {"/etc/xdg/lendrix/ldxconfig.ini"}},
        {"/opt/a:/etc/xdg", {"/opt/a/lendrix/ldxconfig.ini", "/etc/xdg/lendrix/ldxconfig.ini"}},
        {"/opt/a/::rel:/opt/b//", {"/opt/a/lendrix/ldxconfig.ini", "/opt/b/lendrix/ldxconfig.ini"}},
        {"/opt/a:/opt/a/", {"/opt/a/lendrix/ldxconfig.ini"}},
        {"/", {"/lendrix/ldxconfig.ini"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dirs.value_or("(unset)"));
        if (c.dirs) setenv("XDG_CONFIG_DIRS", c.dirs->c_str(), 1);
        else unsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(SystemConfigFiles(), c.files);
    }
}

TEST_F(ConfigPlacesTest, WithoutAnAbsoluteXdgFolderTheHomeConfigFolderServes) {
    setenv("HOME", (m_dir / "home").c_str(), 1);
    // An empty or a relative value counts as unset, so the folder below HOME is used.
    for (const char* xdg : {"", "relative/dir"}) {
        SCOPED_TRACE(xdg);
        setenv("XDG_CONFIG_HOME", xdg, 1);
        EXPECT_EQ(UserConfigFile(), (m_dir / "home" / ".config" / "lendrix" / "ldxconfig.ini").string());
    }
    unsetenv("XDG_CONFIG_HOME");
    WriteUserConfig(m_dir / "home" / ".config", "[ldx]\nlogin=http://home/q?\n");
    EXPECT_EQ(ReadConfigUrl("login", kDefault), "http://home/q?");
    unsetenv("HOME");
    // An empty path means there is no user's place; the file written below the old home still
    // exists but must no longer be found.
    EXPECT_EQ(UserConfigFile(), "");
    EXPECT_FALSE(ConfigFileFound());
    // Without a home there is no user's place to look at; the system's remain.
    WriteUserConfig(m_dir / "no-system", "[ldx]\nlogin=http://sys/q?\n");
    // The current folder and the one system folder named in SetUp.
    EXPECT_EQ(ConfigFilePlaces().size(), 2u);
    EXPECT_EQ(ReadConfigUrl("login", kDefault), "http://sys/q?");
}

TEST_F(ConfigPlacesTest, TheMissingFileMessageNamesEveryPlaceInOrder) {
    // Without a HOME the message shows the usual ~/.config path, although ConfigFilePlaces leaves
    // that place out. In the last case XDG_CONFIG_HOME takes precedence over HOME and the relative
    // entry disappears, so three places remain, with the last joined by a different word.
    const struct {
        std::optional<std::string> home;
        std::optional<std::string> configHome;
        std::optional<std::string> configDirs;
        std::string message;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt,
         "找不到配置文件 ldxconfig.ini：当前文件夹（./ldxconfig.ini）、~/.config/lendrix/ldxconfig.ini 和 "
         "/etc/xdg/lendrix/ldxconfig.ini 都没有"},
        {"/home/s", std::nullopt, "",
         "找不到配置文件 ldxconfig.ini：当前文件夹（./ldxconfig.ini）、/home/s/.config/lendrix/ldxconfig.ini 和 "
         "/etc/xdg/lendrix/ldxconfig.ini 都没有"},
        {"/home/s", "/cfg", "/opt/a:rel:/opt/b",
         "找不到配置文件 ldxconfig.ini：当前文件夹（./ldxconfig.ini）、/cfg/lendrix/ldxconfig.ini、"
         "/opt/a/lendrix/ldxconfig.ini 和 /opt/b/lendrix/ldxconfig.ini 都没有"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Sets or clears all three variables in each round, so nothing from the previous case
        // remains.
        for (const auto& [name, value] : {std::pair{"HOME", c.home}, std::pair{"XDG_CONFIG_HOME", c.configHome},
                                          std::pair{"XDG_CONFIG_DIRS", c.configDirs}}) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
        EXPECT_EQ(MissingConfigMessage(), c.message);
    }
}

// A settings file an administrator put in a system folder is shared with every
// user on purpose, and is used only when root alone can change it and the two
// folders it sits in. The owners are set with chown, so this needs root, as the
// tests run.
class SystemConfigTest : public ConfigPlacesTest {
protected:
    void SetUp() override {
        ConfigPlacesTest::SetUp();
        // The skip returns from here before the members below are set, and the test body does not
        // run. TearDown still does, so the environment and the directory are restored.
        if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to root and another user";
        m_system = m_dir / "sys";
        m_file = InFolder(m_system);
        WriteUserConfig(m_system, "[keys]\ntransport=Ab345678\npassword=0123456789abcdef\n");
        setenv("XDG_CONFIG_DIRS", m_system.c_str(), 1);
    }
    // The file, its lendrix folder and the system folder, as an administrator
    // would leave them.
    void SetChain(const unsigned (&modes)[3], const uid_t (&owners)[3]) {
        // Same order as the two parameters: index 0 is the file, 1 its folder, 2 the system
        // folder. chmod sets the exact bits, whereas modes given at creation would have been
        // reduced by the umask.
        const std::string chain[] = {m_file, (m_system / "lendrix").string(), m_system.string()};
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(::chown(chain[i].c_str(), owners[i], 0), 0) << chain[i];
            ASSERT_EQ(::chmod(chain[i].c_str(), modes[i]), 0) << chain[i];
        }
    }
    fs::path m_system;
    std::string m_file;
};

TEST_F(SystemConfigTest, ASystemFileAloneIsReadAndNotWarnedAboutForBeingShared) {
    // Mode 0644 lets everyone read the file, which would earn a warning in the current folder but
    // must not in a system folder.
    SetChain({0644, 0755, 0755}, {0, 0, 0});
    const std::optional<CConfigFile> found = FindConfigFile();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, m_file);
    EXPECT_EQ(found->place, ConfigPlace::System);
    EXPECT_EQ(SettingsFileRefusal(*found), "");
    EXPECT_EQ(SettingsFileWarning(*found), "");
    const CSettings settings = CSettings::Load(found->path);
    EXPECT_TRUE(settings.KeysValid());
    EXPECT_EQ(settings.transportKey, "Ab345678");
}

TEST_F(SystemConfigTest, OneThatAnyoneButRootCanChangeIsRefused) {
    // Stands for a user who is not root; the refusal has to quote this number as the owner.
    constexpr uid_t kOther = 65534;
    const std::string lendrix = (m_system / "lendrix").string();
    const std::string system = m_system.string();
    // A place is refused for a group or other write bit, or for an owner who is not root. Mode
    // 0400 with another owner is refused too, since an owner can give himself write permission
    // with chmod. Modes that are stricter than usual, such as 0444 with 0555 folders, are
    // accepted.
    const struct {
        unsigned modes[3];  // file, lendrix folder, system folder
        uid_t owners[3];
        std::string named;  // what the refusal names; empty: the file is used
        const char* detail;
    } cases[] = {
        {{0644, 0755, 0755}, {0, 0, 0}, "", ""},
        {{0600, 0700, 0711}, {0, 0, 0}, "", ""},
        {{0444, 0555, 0555}, {0, 0, 0}, "", ""},
        {{0664, 0755, 0755}, {0, 0, 0}, "the file", "mode 0664"},
        {{0646, 0755, 0755}, {0, 0, 0}, "the file", "mode 0646"},
        {{0644, 0755, 0755}, {kOther, 0, 0}, "the file", "owner uid 65534, mode 0644"},
        {{0400, 0755, 0755}, {kOther, 0, 0}, "the file", "owner uid 65534, mode 0400"},
        {{0644, 0775, 0755}, {0, 0, 0}, "its folder " + lendrix, "mode 0775"},
        {{0644, 0757, 0755}, {0, 0, 0}, "its folder " + lendrix, "mode 0757"},
        {{0644, 0755, 0755}, {0, kOther, 0}, "its folder " + lendrix, "owner uid 65534"},
        {{0644, 0755, 0777}, {0, 0, 0}, "the folder " + system, "mode 0777"},
        // Others may not rename a sticky folder's entries, but they could have
        // made lendrix/ before root did: no exception for it.
        {{0644, 0755, 01777}, {0, 0, 0}, "the folder " + system, "mode 1777"},
        {{0644, 0755, 0755}, {0, 0, kOther}, "the folder " + system, "owner uid 65534"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named + " " + c.detail);
        SetChain(c.modes, c.owners);
        const std::optional<CConfigFile> found = FindConfigFile();
        ASSERT_TRUE(found);
        const std::string refusal = SettingsFileRefusal(*found);
        if (c.named.empty()) {
            EXPECT_EQ(refusal, "");
            continue;
        }
        // rfind with position 0 can match only at the very start, so this is a prefix test: the
        // message must open with the file's path and the offending part of the chain.
        EXPECT_EQ(refusal.rfind("系统配置文件 " + m_file + " 不能使用：" + c.named + " can be changed by users other "
                                "than root (", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(c.detail), std::string::npos) << refusal;
        EXPECT_EQ(refusal.find("Ab345678"), std::string::npos) << "the refusal never quotes a key";
        // The same file as the user's own is theirs to keep as they like.
        EXPECT_EQ(SettingsFileRefusal({found->path, ConfigPlace::User}), "");
    }

    // A file gone between finding and checking is not trusted either.
    SetChain({0644, 0755, 0755}, {0, 0, 0});
    const std::optional<CConfigFile> found = FindConfigFile();
    ASSERT_TRUE(found);
    // The earlier result still says the file exists, so the check has to look at the disk again
    // and refuse when it cannot.
    fs::remove(m_file);
    EXPECT_NE(SettingsFileRefusal(*found).find("the file cannot be looked at"), std::string::npos);
}

// The keys file is private to its owner; any group or other bit earns a
// warning that names the file and says how to close it.
TEST_F(ConfigDirTest, SettingsFileReadableByOthersIsWarnedAbout) {
    const std::string path = (fs::current_path() / "ldxconfig.ini").string();
    std::ofstream(path) << "[keys]\ntransport=Ab345678\n";
    // Read access is not the only trigger: 0602 and 0610 warn although they let nobody else read.
    // 0700 does not warn, as its bits all belong to the owner.
    struct {
        unsigned mode;
        bool warned;
    } cases[] = {{0600, false}, {0400, false}, {0700, false}, {0644, true}, {0640, true},
                 {0604, true},  {0660, true},  {0602, true},  {0610, true}};
    for (const auto& c : cases) {
        // The trace prints the mode in decimal, so 0644 appears as 420.
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const std::string warning = SettingsFileWarning({path, ConfigPlace::CurrentFolder});
        // An administrator's file is shared with every user on purpose.
        EXPECT_EQ(SettingsFileWarning({path, ConfigPlace::System}), "");
        if (!c.warned) {
            EXPECT_EQ(warning, "");
            continue;
        }
        EXPECT_NE(warning.find(path), std::string::npos) << warning;
        EXPECT_NE(warning.find("chmod 600"), std::string::npos) << warning;
        EXPECT_EQ(warning.find("Ab345678"), std::string::npos) << "the warning never quotes a key";
    }
    // A file that is not there gives no warning, unlike the refusal check, which rejects a system
    // file it cannot examine.
    EXPECT_EQ(SettingsFileWarning({(fs::current_path() / "no-such.ini").string(), ConfigPlace::User}), "");
}

}  // namespace
