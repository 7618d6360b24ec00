/*
 * Checks that CLol turns two downloaded scripts, one with champions and one with skins, into maps
 * from number to name in code page 936. LolTest runs the whole path: a local HTTP server hands out
 * the body a test has set, CDownloader fetches it, and CLol finds the marker, reads the JSON and
 * fills its key lists and maps. Tests further down skip the network, calling ReadChampions or
 * ReadLolCatalogue directly, and compare the latter with ReadLolReference on chosen and randomly
 * changed scripts. Before loading, a CLol needs PrepareReader and a downloader.
 */
#include "game/lol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "net/downloader.h"
#include "support/http_test_server.h"
#include "support/lol_reference.h"
#include "support/text_changes.h"

using ldxtest::CHttpTestServer;

namespace {

// Code page 936 bytes of the names the tests look at.
const std::string kGbkAhri = "\xb0\xa2\xc0\xea";                      // 阿狸
const std::string kGbkAatroxNick = "\xb0\xb5\xd2\xe1\xbd\xa3\xc4\xa7";  // 暗裔剑魔

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error, so a caller that depends on the content has to check for that.
std::string ReadDataFile(const std::string& name) {
    std::ifstream in(std::string(LDX_SOURCE_DIR "/services/data/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Serves whatever body a test puts in place for each script; a script without
// a body answers 404.
class LolTest : public ::testing::Test {
protected:
    // Runs once for each suite built on LolTest, so in one process GlobalInit is called several
    // times and has to answer true each time.
    static void SetUpTestSuite() { ASSERT_TRUE(CDownloader::GlobalInit()); }

    // The handlers are in place before the server starts, and the address is asked for after that.
    // PrepareReader comes before any load, which would fail without it.
    void SetUp() override {
        Serve(CLol::kChampionPath, &m_championBody);
        Serve(CLol::kSkinsPath, &m_skinsBody);
        ASSERT_TRUE(m_server.Start());
        m_lol.SetSiteUrl(m_server.Url(""));
        m_lol.SetDownloader(&m_downloader);
        ASSERT_TRUE(m_lol.PrepareReader());
    }

    // The handler keeps the pointer and reads the body at each request, so a test can set or
    // replace a body while the server runs.
    void Serve(const char* path, std::string* body) {
        m_server.Get(path, [this, body](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m_bodyMutex);
            if (body->empty()) {
                res.status = 404;
                return;
            }
            res.set_content(*body, "application/javascript");
        });
    }

    void SetChampions(std::string body) {
        std::lock_guard<std::mutex> lock(m_bodyMutex);
        m_championBody = std::move(body);
    }
    void SetSkins(std::string body) {
        std::lock_guard<std::mutex> lock(m_bodyMutex);
        m_skinsBody = std::move(body);
    }

    // Declaration order matters: members are destroyed from the last to the first, so m_lol goes
    // before the downloader it points to, and the server before the bodies and the mutex its
    // handlers use.
    std::mutex m_bodyMutex;
    std::string m_championBody;
    std::string m_skinsBody;
    CHttpTestServer m_server;
    CDownloader m_downloader{true};
    CLol m_lol;
};

// Holds neither "champion=" nor "skins=", so the marker that ChampionScript or SkinsScript adds is
// the first one in the script.
const char* const kPrelude = "if(!LOLherojs)var LOLherojs={};LOLherojs.";

std::string ChampionScript(const std::string& json) { return kPrelude + std::string("champion=") + json + ";"; }
std::string SkinsScript(const std::string& json) { return kPrelude + std::string("skins=") + json + ";"; }

TEST_F(LolTest, DemoScriptsGiveTheWholeCatalogue) {
    SetChampions(ReadDataFile("champion.js"));
    SetSkins(ReadDataFile("skins.js"));
    ASSERT_TRUE(m_lol.LoadChampions());
    ASSERT_TRUE(m_lol.LoadSkins());

    EXPECT_GE(m_lol.Champions().size(), 150u);
    // Equal sizes mean that each key found a hero with a number of its own: a missing hero or a
    // repeated number would leave the map smaller than the key list.
    EXPECT_EQ(m_lol.HeroKeys().size(), m_lol.Champions().size());
    EXPECT_EQ(m_lol.Champions().at(266), kGbkAatroxNick);
    EXPECT_EQ(m_lol.Champions().at(103), "\xbe\xc5\xce\xb2\xd1\xfd\xba\xfc");  // 九尾妖狐

    EXPECT_GE(m_lol.Skins().size(), 1000u + m_lol.Champions().size());
    EXPECT_EQ(m_lol.Skins().at(266001), "Justicar Aatrox");
    EXPECT_EQ(m_lol.Skins().at(103000), "\xbe\xc5\xce\xb2\xd1\xfd\xba\xfc " + kGbkAhri);
}

TEST_F(LolTest, ScriptsAreFetchedWithAPlainGetAndNoCookie) {
    SetChampions(ChampionScript(R"({"keys":{"1":"A"},"data":{"A":{"key":"1","name":"x"}}})"));
    ASSERT_TRUE(m_lol.LoadChampions());
    const auto request = m_server.LastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, CLol::kChampionPath);
    EXPECT_FALSE(request.HasHeader("Cookie"));
    EXPECT_EQ(request.Header("Referer"), m_server.Url(CLol::kChampionPath));
}

struct ChampionCase {
    const char* name;
    std::string body;
    bool loaded;
    // Listed by rising number, since it is compared in the map's own order.
    std::vector<std::pair<int, std::string>> champions;  // the whole map expected
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test beside the one from LolTest.
class LolChampionCases : public LolTest, public ::testing::WithParamInterface<ChampionCase> {};

TEST_P(LolChampionCases, ReadsWhatTheScriptHolds) {
    const ChampionCase& c = GetParam();
    SetChampions(c.body);
    EXPECT_EQ(m_lol.LoadChampions(), c.loaded);
    std::vector<std::pair<int, std::string>> got(m_lol.Champions().begin(), m_lol.Champions().end());
    EXPECT_EQ(got, c.champions);
}

// The names are UTF-8 here and come out as code page 936 bytes, so the cases using it check the
// conversion too.
const std::string kTwoHeroes =
    R"({"keys":{"103":"Ahri","266":"Aatrox"},"data":{"Ahri":{"key":"103","name":"阿狸"},)"
    R"("Aatrox":{"key":"266","name":"暗裔剑魔"}}})";

// The reading takes what follows the first marker and drops the last character, so "champion=;"
// leaves no JSON at all. Keys are taken by value, which is why an array serves as well as an
// object, and the number comes from the hero's own "key": ["A"] with key "7" gives {7, "a"}.
// Numbers are read from the leading digits: "abc" and "x9" both give 0, where "a" came first, and
// " 12z" gives 12. A list whose first value is not a string fails, while a later one only ends the
// walk.
INSTANTIATE_TEST_SUITE_P(
    Bodies, LolChampionCases,
    ::testing::Values(
        ChampionCase{"WithMarkerAndSemicolon", ChampionScript(kTwoHeroes), true,
                     {{103, kGbkAhri}, {266, kGbkAatroxNick}}},
        ChampionCase{"BareMarkerNoPrelude", "champion=" + kTwoHeroes + ";", true,
                     {{103, kGbkAhri}, {266, kGbkAatroxNick}}},
        // Only the last character goes: a script without its ";" loses its brace.
        ChampionCase{"NoClosingSemicolon", "champion=" + kTwoHeroes, false, {}},
        ChampionCase{"NoMarker", kPrelude + std::string("heroes=") + kTwoHeroes + ";", false, {}},
        ChampionCase{"PlainJsonWithoutMarker", kTwoHeroes, false, {}},
        ChampionCase{"MarkerAtEnd", "LOLherojs.champion=", false, {}},
        ChampionCase{"MarkerAndOneCharacter", "LOLherojs.champion=;", false, {}},
        ChampionCase{"NotJson", ChampionScript("{keys:[}"), false, {}},
        ChampionCase{"NoKeys", ChampionScript(R"({"data":{"A":{"key":"1","name":"x"}}})"), false, {}},
        ChampionCase{"EmptyKeys", ChampionScript(R"({"keys":{},"data":{}})"), false, {}},
        ChampionCase{"FirstKeyNotAString", ChampionScript(R"({"keys":{"1":1,"2":"B"},"data":{"B":{"key":"2","name":"b"}}})"),
                     false, {}},
        ChampionCase{"KeysNotAnObjectButArrayOfStrings",
                     ChampionScript(R"({"keys":["A"],"data":{"A":{"key":"7","name":"a"}}})"), true, {{7, "a"}}},
        ChampionCase{"NoData", ChampionScript(R"({"keys":{"1":"A"}})"), false, {}},
        // The key walk stops at the first value that is not a string.
        ChampionCase{"KeysStopAtNonString",
                     ChampionScript(R"({"keys":{"1":"A","2":null,"3":"C"},"data":{"A":{"key":"1","name":"a"},)"
                                    R"("C":{"key":"3","name":"c"}}})"),
                     true, {{1, "a"}}},
        // Non-numeric numbers read as 0, and 0 keeps the first name it got.
        ChampionCase{"NonNumericKeyIsZeroFirstWins",
                     ChampionScript(R"({"keys":{"1":"A","2":"B","3":"C"},"data":{"A":{"key":"abc","name":"a"},)"
                                    R"("B":{"key":"x9","name":"b"},"C":{"key":" 12z","name":"c"}}})"),
                     true, {{0, "a"}, {12, "c"}}},
        ChampionCase{"DuplicateNumberKeepsFirstName",
                     ChampionScript(R"({"keys":{"1":"A","2":"B"},"data":{"A":{"key":"5","name":"first"},)"
                                    R"("B":{"key":"5","name":"second"}}})"),
                     true, {{5, "first"}}},
        ChampionCase{"HeroesMissingMembersAddNothing",
                     ChampionScript(R"({"keys":{"1":"A","2":"B","3":"C","4":"D","5":"E"},"data":{)"
                                    R"("A":{"name":"no key"},"B":{"key":"2"},"C":{"key":3,"name":"c"},)"
                                    R"("D":{"key":"4","name":["d"]},"E":{"KEY":"5","Name":"e"}}})"),
                     true, {{5, "e"}}},
        // The first marker counts, even one inside a name further on.
        ChampionCase{"FirstMarkerWins",
                     ChampionScript(R"({"keys":{"1":"A"},"data":{"A":{"key":"1","name":"champion=x"}}})"), true,
                     {{1, "champion=x"}}}),
    [](const ::testing::TestParamInfo<ChampionCase>& info) { return std::string(info.param.name); });

TEST_F(LolTest, RequestFailuresAndEmptyBodiesFail) {
    EXPECT_FALSE(m_lol.LoadChampions());  // 404
    EXPECT_FALSE(m_lol.LoadSkins());

    // A server of its own is needed here, because Serve turns an empty body into 404 and the case
    // wanted is status 200 with nothing in it.
    CHttpTestServer empty;
    empty.Get(CLol::kChampionPath, [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    ASSERT_TRUE(empty.Start());
    m_lol.SetSiteUrl(empty.Url(""));
    EXPECT_FALSE(m_lol.LoadChampions());
    EXPECT_EQ(empty.RequestCount(), 1u);
}

// The two preconditions are taken one at a time: first no reader, then a reader but no downloader.
TEST(LolSetup, LoadsNeedTheReaderAndTheClient) {
    CLol lol("http://127.0.0.1:9");
    EXPECT_FALSE(lol.LoadChampions());  // no reader yet
    ASSERT_TRUE(lol.PrepareReader());
    EXPECT_FALSE(lol.LoadSkins());  // no client
    EXPECT_GE(lol.HeroKeys().capacity(), 256u);
    EXPECT_GE(lol.SkinKeys().capacity(), 1024u);
}

// Of these five keys only "B" and "E" add skins. "A" holds an object, "C" a string and "D"
// nothing; in "B" the elements lacking a string id or a string name are passed over, so 2001 and
// 2002 do not appear. In "E" the id 2003 is taken already and keeps "kept", "none" reads as 0 and
// "-4" stays negative.
TEST_F(LolTest, SkinsSkipKeysWithoutAnArrayAndBadElements) {
    SetSkins(SkinsScript(
        R"({"keys":{"1":"A","2":"B","3":"C","4":"D","5":"E"},"data":{)"
        R"("A":{"x":{"id":"1001","name":"object, not an array"}},)"
        R"("B":[{"id":"2000","name":"二号"},{"id":"2001"},{"name":"no id"},"text",{"id":2002,"name":"n"},)"
        R"({"id":"2003","name":"kept"}],)"
        R"("C":"not an array",)"
        R"("D":[],)"
        R"("E":[{"id":"2003","name":"duplicate"},{"id":"none","name":"zero"},{"id":"-4","name":"minus"}]}})"));
    ASSERT_TRUE(m_lol.LoadSkins());
    std::vector<std::pair<int, std::string>> got(m_lol.Skins().begin(), m_lol.Skins().end());
    const std::vector<std::pair<int, std::string>> want = {
        {-4, "minus"}, {0, "zero"}, {2000, "\xb6\xfe\xba\xc5"}, {2003, "kept"}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(m_lol.SkinKeys().size(), 5u);
}

// One CLol goes through all the cases, so a refused script that left anything in the map would
// show up in the later cases too. The first body is refused because it carries the champions'
// marker and not the skins' one.
TEST_F(LolTest, SkinFailuresByStage) {
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"no marker", std::string(kPrelude) + "champion={\"keys\":{\"1\":\"A\"},\"data\":{}};"},
        {"not json", SkinsScript("{\"keys\":")},
        {"no keys", SkinsScript(R"({"data":{"A":[{"id":"1","name":"a"}]}})")},
        {"first key not a string", SkinsScript(R"({"keys":{"1":{"A":1}},"data":{}})")},
        {"no data", SkinsScript(R"({"keys":{"1":"A"}})")},
    };
    for (const auto& c : cases) {
        SetSkins(c.body);
        EXPECT_FALSE(m_lol.LoadSkins()) << c.name;
        EXPECT_TRUE(m_lol.Skins().empty()) << c.name;
    }
}

// The key list grows from {"A"} to {"A", "A", "B"} without removing repeats, while the map keeps
// "old" for 1 and gains 2 from the second script.
TEST_F(LolTest, LoadingAgainAppendsKeysAndKeepsFirstNames) {
    SetChampions(ChampionScript(R"({"keys":{"1":"A"},"data":{"A":{"key":"1","name":"old"}}})"));
    ASSERT_TRUE(m_lol.LoadChampions());
    SetChampions(ChampionScript(R"({"keys":{"1":"A","2":"B"},"data":{"A":{"key":"1","name":"new"},)"
                                R"("B":{"key":"2","name":"b"}}})"));
    ASSERT_TRUE(m_lol.LoadChampions());
    EXPECT_EQ(m_lol.HeroKeys(), (std::vector<std::string>{"A", "A", "B"}));
    EXPECT_EQ(m_lol.Champions().at(1), "old");
    EXPECT_EQ(m_lol.Champions().at(2), "b");
}

// The names of a script come from the keys known once it was read, whenever
// the maps are first asked for: a key that a later script brings does not
// reach back into an earlier one.
TEST(LolNames, EachScriptUsesTheKeysKnownWhenItWasRead) {
    // This script has data for "B" but does not list it as a key, so number 2 must not come from
    // here.
    const std::string first = ChampionScript(
        R"({"keys":["A"],"data":{"A":{"key":"1","name":"a1"},"B":{"key":"2","name":"b-from-first"}}})");
    const std::string second = ChampionScript(R"({"keys":["B"],"data":{"B":{"key":"2","name":"b-from-second"}}})");
    // Without asking in between, the maps are first needed once both key lists are known. A
    // reading put off until then with all the keys would find "B" in the first script, and its
    // "b-from-first" would win as the earlier name.
    for (const bool askBetween : {false, true}) {
        CLol lol;
        ASSERT_TRUE(lol.PrepareReader());
        ASSERT_TRUE(lol.ReadChampions(first));
        if (askBetween) {
            EXPECT_EQ(lol.Champions().size(), 1u);
        }
        ASSERT_TRUE(lol.ReadChampions(second));
        const std::vector<std::pair<int, std::string>> got(lol.Champions().begin(), lol.Champions().end());
        EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{1, "a1"}, {2, "b-from-second"}})) << askBetween;
    }
}

}  // namespace

// Shapes a peer can send that cost time in proportion to the square of their
// size when every key is looked up from the first member and every element
// fetched from the first element. They are sized to run for minutes that way;
// read linearly they take a fraction of a second.
class LolLargeScripts : public LolTest {};

// The keys that are present have i = 0, 1000 and so on up to 149000, 150 in all, naming heroes
// 99999 down to 99850 at the far end of "data". A search from the front would pass nearly all
// 100000 members for each of the 150000 keys, about 15 billion steps.
TEST_F(LolLargeScripts, KeysNamingHeroesMissingFromDataAddNothing) {
    constexpr int kHeroes = 100000;
    constexpr int kKeys = 150000;
    std::string json = R"({"keys":{)";
    std::vector<std::pair<int, std::string>> want;
    for (int i = 0; i < kKeys; ++i) {
        if (i > 0) json += ",";
        // One key in a thousand names a hero that is there, in other letter case.
        const bool present = i % 1000 == 0;
        const int hero = present ? kHeroes - 1 - i / 1000 : i;
        json += "\"" + std::to_string(i) + "\":\"" + (present ? "h" : "missing") + std::to_string(hero) + "\"";
        if (present) want.emplace_back(hero, "n" + std::to_string(hero));
    }
    json += R"(},"data":{)";
    for (int i = 0; i < kHeroes; ++i) {
        if (i > 0) json += ",";
        json += "\"H" + std::to_string(i) + R"(":{"key":")" + std::to_string(i) + R"(","name":"n)" +
                std::to_string(i) + "\"}";
    }
    SetChampions(ChampionScript(json + "}}"));

    ASSERT_TRUE(m_lol.LoadChampions());
    EXPECT_EQ(m_lol.HeroKeys().size(), static_cast<std::size_t>(kKeys));
    // The list was built from the highest number down, while the map is walked from the lowest up.
    std::sort(want.begin(), want.end());
    std::vector<std::pair<int, std::string>> got(m_lol.Champions().begin(), m_lol.Champions().end());
    EXPECT_EQ(got, want);
}

// The keys are two spellings of the big hero, the small one and 2000 repeats, 2003 in all. Reading
// the big list afresh for each repeat would visit 220 million elements to add nothing.
TEST_F(LolLargeScripts, OneHeroWithManySkinsNamedByManyKeys) {
    constexpr int kSkins = 110000;
    constexpr int kRepeats = 2000;
    // The big hero under two spellings, then named again and again by later
    // keys: the first reading gives every skin, the repeats nothing new.
    std::string json = R"({"keys":{"1":"Big","2":"Small","3":"BIG")";
    for (int i = 0; i < kRepeats; ++i) json += ",\"r" + std::to_string(i) + "\":\"big\"";
    json += R"(},"data":{"Small":[{"id":"5","name":"small five"}],"Big":[)";
    std::vector<std::pair<int, std::string>> want = {{5, "small five"}};
    for (int i = 0; i < kSkins; ++i) {
        if (i > 0) json += ",";
        const int id = 1000000 + i;
        // Every tenth element repeats an earlier id under another name.
        const int listed = i % 10 == 9 ? id - 5 : id;
        json += R"({"id":")" + std::to_string(listed) + R"(","name":"s)" + std::to_string(i) + "\"}";
        // At i = 9 the id 1000004 is listed again as "s9", but "s4" has it already, so nothing is
        // expected from that element and 1000009 never appears.
        if (listed == id) want.emplace_back(id, "s" + std::to_string(i));
    }
    SetSkins(SkinsScript(json + "]}}"));

    ASSERT_TRUE(m_lol.LoadSkins());
    EXPECT_EQ(m_lol.SkinKeys().size(), static_cast<std::size_t>(3 + kRepeats));
    std::sort(want.begin(), want.end());
    std::vector<std::pair<int, std::string>> got(m_lol.Skins().begin(), m_lol.Skins().end());
    EXPECT_EQ(got, want);
}

namespace {

// ---- the one-pass reading against cJSON's tree, key by key ----------------

std::string Describe(const LolReading& r) {
    // Puts everything a reading holds into one string, so that two readings are compared in one
    // step and a failure prints both. The brackets keep an empty key or one with spaces visible.
    std::string text = std::string("champions ") + (r.champions ? "read" : "refused") + ", skins " +
                       (r.skins ? "read" : "refused") + "; hero keys";
    for (const auto& key : r.heroKeys) text += " [" + key + "]";
    text += "; skin keys";
    for (const auto& key : r.skinKeys) text += " [" + key + "]";
    text += "; heroes";
    for (const auto& [number, name] : r.heroes) text += " " + std::to_string(number) + "=" + name;
    text += "; skins";
    for (const auto& [id, name] : r.skinNames) text += " " + std::to_string(id) + "=" + name;
    return text;
}

struct ScriptPair {
    const char* name;
    std::string champions;  // the JSON of each script
    std::string skins;
};

class LolReadingAgreement : public ::testing::TestWithParam<ScriptPair> {};

// Nothing here says what the right result is: the reading is correct only as far as the reference
// is. LolTextCases also spells out expected values.
TEST_P(LolReadingAgreement, SameAsTheTreeReading) {
    const std::string champions = ChampionScript(GetParam().champions);
    const std::string skins = SkinsScript(GetParam().skins);
    EXPECT_EQ(Describe(ReadLolCatalogue(champions, skins)), Describe(ReadLolReference(champions, skins)));
}

// These pairs aim at places where reading in one pass could go astray. With "data" before "keys"
// the wanted heroes are not yet known when their entries go by. With a repeated member the first
// counts, as in cJSON's lookup, so "keys":7 hides the good list after it. A "key" inside a nested
// value must not be taken for the hero's own: beside {"key":"5"} under "x", the hero's number is
// 1.
INSTANTIATE_TEST_SUITE_P(
    Scripts, LolReadingAgreement,
    ::testing::Values(
        ScriptPair{"Plain",
                   R"({"keys":{"1":"Annie","2":"Olaf"},"data":{"Annie":{"key":"1","name":"安妮"},"Olaf":{"key":"2","name":"Olaf"}}})",
                   R"({"keys":{"1":"Annie"},"data":{"Annie":[{"id":"1000","name":"默认"},{"id":"1001","name":"x"}]}})"},
        ScriptPair{"DataBeforeKeysAndOtherCase",
                   R"({"DATA":{"annie":{"NAME":"a","Key":"1"}},"Keys":["ANNIE"]})",
                   R"({"Data":{"ANNIE":[{"NAME":"n","ID":"5"}]},"KEYS":["annie"]})"},
        ScriptPair{"FirstMatchWinsWhateverItHolds",
                   R"({"keys":7,"keys":["Annie"],"data":{"Annie":{"key":"1","name":"a"}}})",
                   R"({"keys":["A"],"data":[1],"data":{"A":[{"id":"1","name":"b"}]}})"},
        ScriptPair{"KeysStopAtTheFirstNonString",
                   R"({"keys":["A",2,"B"],"data":{"A":{"key":"1","name":"a"},"B":{"key":"2","name":"b"}}})",
                   R"({"keys":[{"x":1},"A"],"data":{"A":[{"id":"1","name":"b"}]}})"},
        ScriptPair{"FieldsFirstMatchAndTypes",
                   R"({"keys":["A","B","C"],"data":{"A":{"key":1,"key":"9","name":"a"},"B":{"key":"2","name":["b"]},"C":{"name":"c","KEY":" 3x"}}})",
                   R"({"keys":["A"],"data":{"A":[{"id":"1","name":null},{"ID":"2","Name":"two","name":"dup"},"text",[{"id":"3","name":"deep"}],{"id":"4"}]}})"},
        ScriptPair{"EntriesOfTheWrongShape",
                   R"({"keys":["A","B"],"data":{"A":["not","an","object"],"B":"text"}})",
                   R"({"keys":["A","B"],"data":{"A":{"0":{"id":"1","name":"x"}},"B":"text"}})"},
        ScriptPair{"DataOfTheWrongShape", R"({"keys":["A"],"data":[{"key":"1","name":"a"}]})",
                   R"({"keys":["A"],"data":"A"})"},
        ScriptPair{"MissingData", R"({"keys":["A"]})", R"({"keys":["A"],"Dat":{}})"},
        ScriptPair{"EmptyKeys", R"({"keys":[],"data":{}})", R"({"keys":{},"data":{}})"},
        ScriptPair{"RootNotAnObject", R"([{"keys":["A"]}])", R"("keys")"},
        ScriptPair{"EscapedKeysAndNames",
                   R"({"k\u0065ys":["\u0041nnie","B\u0000hidden"],"d\u0061ta":{"Annie":{"\u006bey":"1","name":"\u5b89\u59ae\ud83d\ude00"},"B":{"key":"2","name":"b\"q\\"}}})",
                   R"({"keys":["A\/B"],"data":{"A/B":[{"id":"\u0031\u0030","name":"\u00e9\u0000tail"}]}})"},
        ScriptPair{"DuplicateKeysAndSharedLists",
                   R"({"keys":["A","a","A"],"data":{"a":{"key":"1","name":"first"},"A":{"key":"1","name":"second"}}})",
                   R"({"keys":["A","a","B","b"],"data":{"A":[{"id":"1","name":"one"}],"a":[{"id":"1","name":"other"}],"b":[{"id":"2","name":"two"}],"B":[]}})"},
        ScriptPair{"NumbersSaturateAndLead",
                   R"({"keys":["A","B"],"data":{"A":{"key":"99999999999","name":"big"},"B":{"key":"-12abc","name":"neg"}}})",
                   R"({"keys":["A"],"data":{"A":[{"id":"  +7","name":"s"},{"id":"","name":"empty"}]}})"},
        ScriptPair{"DeepValuesAreSkipped",
                   R"({"keys":["A"],"data":{"A":{"x":{"key":"5","name":"deep"},"key":"1","name":"a"}}})",
                   R"({"keys":["A"],"data":{"A":[{"x":{"id":"9","name":"deep"},"id":"1","name":[[["a"]]]}]}})"},
        ScriptPair{"InvalidJson", R"({"keys":["A"],"data":{"A":{"key":"1","name":"a"}})",
                   R"({"keys":["A"],"data":{"A":[{"id":"1","name":"\x"}]}})"}),
    [](const ::testing::TestParamInfo<ScriptPair>& info) { return std::string(info.param.name); });

// The points where a reading that builds no tree could drift from cJSON's
// (among them every text a strict JSON reader such as simdjson refuses and
// cJSON reads): each reads as cJSON's tree reads it.
struct TextCase {
    const char* name;
    std::string document;  // champion.js's JSON
    bool reads;            // what ReadChampions answers
    // What the map must hold, by rising number and with names in code page 936; empty for a
    // refused text.
    std::vector<std::pair<int, std::string>> heroes;
};

class LolTextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(LolTextCases, ReadAsCJsonReadsThem) {
    const TextCase& c = GetParam();
    const std::string script = ChampionScript(c.document);
    const LolReading read = ReadLolCatalogue(script, "");
    // Compares the whole reading; the checks after it pin down the result itself, in case both
    // readers go wrong in the same way.
    EXPECT_EQ(Describe(read), Describe(ReadLolReference(script, "")));
    EXPECT_EQ(read.champions, c.reads);
    const std::vector<std::pair<int, std::string>> heroes(read.heroes.begin(), read.heroes.end());
    EXPECT_EQ(heroes, c.heroes);
}

// Has no outer braces, so a case can put bytes around them or add members after "data".
const std::string kOneHero = R"("keys":["A"],"data":{"A":{"key":"1","name":"a"}})";
// The one-hero document with a member "x" of this value after the rest.
std::string WithX(const std::string& value) { return "{" + kOneHero + R"(,"x":)" + value + "}"; }
// The one-hero document whose hero's name is this JSON string.
std::string NamedAs(const std::string& name) { return R"({"keys":["A"],"data":{"A":{"key":"1","name":)" + name + "}}}"; }
// Counts only the brackets it adds. The root object of WithX is one level more, so 999 here makes
// 1000 and is read, while 1000 makes 1001 and is refused. Under a hero three levels are already
// open, the root, "data" and "A", so the same limit falls between 997 and 998.
std::string Nested(int depth, const char* inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}
// The result wherever the member "x" is valid, since its value adds nothing.
const std::vector<std::pair<int, std::string>> kHeroA = {{1, "a"}};

INSTANTIATE_TEST_SUITE_P(
    Texts, LolTextCases,
    ::testing::Values(
        TextCase{"Plain", WithX(R"({"b":[1,-0,1.5,2E+5,true,false,null,"s"]})"), true, kHeroA},
        // Texts cJSON reads that strict JSON does not allow.
        TextCase{"ByteOrderMark", "\xEF\xBB\xBF{" + kOneHero + "}", true, kHeroA},
        TextCase{"ControlBytesAsSpace", "\x01{\x02" + kOneHero + "\x0b}\x1f", true, kHeroA},
        TextCase{"RawControlCharsInAName", NamedAs("\"a\x01\tb\n\""), true, {{1, "a\x01\tb\n"}}},
        TextCase{"RawControlCharInAValueNobodyReads", WithX("\"\x7f\x1f\""), true, kHeroA},
        TextCase{"RawControlCharInAKey", WithX("{\"a\x01\":1}"), true, kHeroA},
        TextCase{"NotUtf8InAName", NamedAs("\"\xb0\xa2\""), true, {{1, "??"}}},
        TextCase{"NotUtf8AfterTheValue", "{" + kOneHero + "}\xff\xfe", true, kHeroA},
        TextCase{"TrailingTextIgnored", "{" + kOneHero + "} and then some", true, kHeroA},
        TextCase{"LeadingZero", WithX("01"), true, kHeroA},
        TextCase{"NumberEndingInPoint", WithX("[1.,-.5]"), true, kHeroA},
        TextCase{"NumberOutOfRange", WithX("[1e400," + std::string(400, '9') + "]"), true, kHeroA},
        TextCase{"UnicodeEscapeWithoutHexReadsAsNul", NamedAs(R"("ab\uZZZZcd")"), true, {{1, "ab"}}},
        // Texts cJSON refuses, however deep in values nothing reads.
        TextCase{"BadLiteral", WithX("[tru]"), false, {}},
        TextCase{"LiteralRunOn", WithX("truex"), false, {}},
        TextCase{"NullMisspelt", WithX("{\"n\":nul}"), false, {}},
        TextCase{"TrailingComma", WithX("[1,]"), false, {}},
        TextCase{"MissingColon", WithX(R"({"a" 1})"), false, {}},
        TextCase{"BadNumber", WithX("[1.5e+]"), false, {}},
        TextCase{"NumberRunOn", WithX("[1+2]"), false, {}},
        TextCase{"BadEscape", WithX(R"(["\x"])"), false, {}},
        TextCase{"BadEscapeInAKey", WithX(R"({"\q":1})"), false, {}},
        TextCase{"ShortUnicodeEscape", WithX(R"(["\u12"])"), false, {}},
        TextCase{"LoneLowSurrogate", NamedAs(R"("\udc00")"), false, {}},
        TextCase{"LoneLowSurrogateInAValueNobodyReads", WithX(R"("\udfff")"), false, {}},
        TextCase{"HighSurrogateAlone", NamedAs(R"("\ud800")"), false, {}},
        TextCase{"HighSurrogateThenText", WithX(R"("\ud800abcdef")"), false, {}},
        TextCase{"HighSurrogateThenNoLow", WithX(R"("\ud800\u0041")"), false, {}},
        TextCase{"RootLeftOpen", "{" + kOneHero + R"(,"x":1)", false, {}},
        TextCase{"RootLeftOpenAfterAnInnerClose", R"({"keys":["A"],"data":{"A":{"key":"1","name":"a"}})", false, {}},
        TextCase{"BracketsCrossed", WithX(R"([{"a":1]})"), false, {}},
        TextCase{"NulCutsTheText", WithX(std::string("[1,\0]", 5)), false, {}},
        TextCase{"OnlySpace", " \t\n ", false, {}},
        // The text ends at its first NUL, as a C string does.
        TextCase{"NulEndsTheText", "{" + kOneHero + std::string("}\0\x01garbage", 10), true, kHeroA},
        // Nesting: cJSON reads 1000 levels and refuses more, wherever they are.
        TextCase{"Nesting1000", WithX(Nested(999, "")), true, kHeroA},
        TextCase{"Nesting1001", WithX(Nested(1000, "")), false, {}},
        TextCase{"Nesting1001UnderAHero",
                 R"({"keys":["A"],"data":{"A":{"key":"1","name":"a","deep":)" + Nested(998, "") + "}}}", false, {}},
        TextCase{"Nesting1000UnderAHero",
                 R"({"keys":["A"],"data":{"A":{"key":"1","name":"a","deep":)" + Nested(997, "") + "}}}", true,
                 kHeroA},
        // U+0000 ends a key or a text; keys match decoded, ignoring case.
        TextCase{"NulInKeysAndTexts",
                 R"({"KEY\u0053\u0000x":["A\u0000B"],"data\u0000":{"a\u0000C":{"k\u0045y":"\u0037","name":"\u00e9\u0000tail"}}})",
                 true, {{7, "\xa8\xa6"}}},
        TextCase{"EscapedTextsKept", NamedAs(R"("\u5b89\u59ae\"\\\/")"), true, {{1, "\xb0\xb2\xc4\xdd\"\\/"}}},
        TextCase{"SurrogatePair", NamedAs(R"("x\ud83d\ude00")"), true, {{1, "x??"}}},
        TextCase{"RootNotAnObject", R"([{"keys":["A"]}])", false, {}},
        TextCase{"ClosedTwice", "{" + kOneHero + "}]}", true, kHeroA}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The script up to its first few members of "data", closed there.
std::string ShortScript(const std::string& script, const char* memberEnd, int members) {
    // From "data": on, finds the given number of member ends, keeps the first character of the
    // last one and adds the closing braces of "data" and the root. With "}," the cut falls after
    // the brace and the comma is dropped; the ";" is the character that the reading takes off.
    std::size_t end = script.find("\"data\":");
    // The test for npos ends the loop when the members run out; npos + 1 is 0, and the search
    // would start over from the front.
    for (int n = 0; n < members && end != std::string::npos; ++n) end = script.find(memberEnd, end + 1);
    return end == std::string::npos ? script : script.substr(0, end + 1) + "}};";
}

// The demo scripts, whole, and cut short and changed at random, read the
// same both ways.
TEST(LolReadingAgreement, ChangedDemoScripts) {
    const std::string champions = ReadDataFile("champion.js");
    const std::string skins = ReadDataFile("skins.js");
    ASSERT_FALSE(champions.empty());
    ASSERT_FALSE(skins.empty());
    EXPECT_EQ(Describe(ReadLolCatalogue(champions, skins)), Describe(ReadLolReference(champions, skins)));

    const std::string seeds[2] = {ShortScript(champions, "},", 3), ShortScript(skins, "],", 3)};
    // Letters come in both cases because member names match in either; the NUL is added as a char
    // since it would end the literal.
    ldxtest::CTextChanges changes(std::string("\"\\{}[],:0123456789-kKnNiIdDaAuU \x01") + '\0', 0x2545F4914F6CDD1Dull);
    int whole = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string texts[2] = {seeds[0], seeds[1]};
        for (std::string& text : texts) changes.Change(text, changes.Next(4));
        const LolReading expected = ReadLolReference(texts[0], texts[1]);
        ASSERT_EQ(Describe(ReadLolCatalogue(texts[0], texts[1])), Describe(expected))
            << "champion.js: " << texts[0] << "\nskins.js: " << texts[1];
        whole += expected.champions && expected.skins && !expected.heroes.empty() && !expected.skinNames.empty();
    }
    // Two readers that refused everything would agree as well, so more than one round in ten has
    // to give names from both scripts.
    EXPECT_GT(whole, 400);  // many changed scripts still read
}

}  // namespace
