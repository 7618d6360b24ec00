/*
 * Feeds encrypted JSON replies to ReadServerAreaReply and checks which records reach the list,
 * what the call returns and when the catalogue address is handed over. Group and Sealed build a
 * reply, and Read runs it against a list and flattens the outcome into a ReadResult that a test
 * can compare with plain vectors. The later tests build lists in place and check the filter by
 * system, the names offered for a system and the lookup of a name by number. A last test reads one
 * group of 350000 elements, so that the cost of reading stays in proportion to the reply's size.
 */
#include "market/server_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/cipher.h"

namespace {

// Used both to encrypt in Sealed and to read the reply, so a case that returns false does so for
// its content and not for a key mismatch.
const std::string kKey = "T7k#pQ2m";

// Encrypts just the JSON; cases that need a stray blank or trailing text add it outside this call,
// where it stays unencrypted.
std::string Sealed(const std::string& json) { return *EncryptText(json, kKey); }

// Joins the pairs into a JSON array without escaping, so ids and names must hold no quotes or
// backslashes. {{"1", "Q1"}} gives [{"serverid":"1","servername":"Q1"}], and no pairs give [].
std::string Group(std::initializer_list<std::pair<const char*, const char*>> areas) {
    std::string text = "[";
    for (const auto& [id, name] : areas) {
        // The text starts as "[", so a length above 1 means an element is already there and needs
        // a comma after it.
        if (text.size() > 1) text += ",";
        text += std::string(R"({"serverid":")") + id + R"(","servername":")" + name + R"("})";
    }
    return text + "]";
}

struct ReadResult {
    bool ok = false;
    std::vector<std::string> ids;
    // Two entries for each call of the callback: the address, then "after N".
    std::vector<std::string> catalogue;
};

// Takes the list by value, so the caller's copy stays as it was. Records passed in beforehand show
// up in ids too, ahead of the ones read.
ReadResult Read(std::string reply, std::list<AreaRecord> areas = {}) {
    ReadResult result;
    // Size before the call, subtracted in the callback so that "after N" counts just the records
    // this reply added.
    const auto before = areas.size();
    result.ok = ReadServerAreaReply(reply, kKey, areas, [&](std::string address) {
        result.catalogue.push_back(address);
        // The address is handed over before the later groups are read.
        result.catalogue.push_back("after " + std::to_string(areas.size() - before));
    });
    for (const auto& record : areas) result.ids.push_back(record.serverid);
    return result;
}

// Groups a, b and c hold 2 + 1 + 1 = 4 records, hence "after 4". Area 2001 from group e is in ids
// but not in that count, which shows that reading goes on after the callback.
TEST(ServerArea, FourthMemberIsTheCatalogueAddress) {
    const std::string json = R"({"status":"1","list":{"a":)" + Group({{"1", "Q1"}, {"2", "Q2"}}) +
                             R"(,"b":)" + Group({{"3", "Q3"}}) + R"(,"c":)" + Group({{"4", "Q4"}}) +
                             R"(,"down_url":"http://127.0.0.1/skins.json","e":)" + Group({{"2001", "I1"}}) + "}}";
    const auto result = Read(Sealed(json));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.ids, (std::vector<std::string>{"1", "2", "3", "4", "2001"}));
    EXPECT_EQ(result.catalogue, (std::vector<std::string>{"http://127.0.0.1/skins.json", "after 4"}));
}

// The return value and the amount read are separate: reading that stops at an empty or unsuitable
// group still returns true and keeps what came before. Groups are taken by position, while the
// address is looked up as down_url once three groups are read.
TEST(ServerArea, ReplyShapes) {
    const std::string g = Group({{"1", "Q1"}});
    struct Case {
        const char* what;
        std::string reply;
        bool ok;
        std::vector<std::string> ids;
        // Empty where the callback must not run at all.
        std::vector<std::string> catalogue;
    } cases[] = {
        {"empty second group ends the reading", Sealed(R"({"status":"1","list":{"a":)" + g +
                                                       R"(,"b":[],"c":)" + Group({{"3", "Q3"}}) +
                                                       R"(,"down_url":"u"}})"),
         true, {"1"}, {}},
        {"empty first group: true, nothing read", Sealed(R"({"status":"1","list":{"a":[],"b":)" + g + "}}"),
         true, {}, {}},
        {"fourth member read by name, wherever down_url stands",
         Sealed(R"({"status":"1","list":{"a":)" + g + R"(,"b":)" + g + R"(,"c":)" + g +
                R"(,"x":5,"down_url":"u"}})"),
         true, {"1", "1", "1"}, {"u", "after 3"}},
        {"a string in a group's place ends the reading",
         Sealed(R"({"status":"1","list":{"down_url":"u","a":)" + g + "}}"), true, {}, {}},
        {"fourth member without down_url", Sealed(R"({"status":"1","list":{"a":)" + g + R"(,"b":)" + g +
                                                  R"(,"c":)" + g + R"(,"d":)" + g + "}}"),
         true, {"1", "1", "1"}, {}},
        {"down_url not a string", Sealed(R"({"status":"1","list":{"a":)" + g + R"(,"b":)" + g + R"(,"c":)" +
                                         g + R"(,"down_url":7}})"),
         true, {"1", "1", "1"}, {}},
        {"element lacking a string is skipped",
         Sealed(R"({"status":"1","list":{"a":[{"serverid":5,"servername":"N"},{"serverid":"6"},)"
                R"({"serverid":"7","servername":"S"}]}})"),
         true, {"7"}, {}},
        {"status as a number", Sealed(R"({"status":1,"list":{"a":)" + g + "}}"), false, {}, {}},
        {"status other than 1", Sealed(R"({"status":"10","list":{"a":)" + g + "}}"), false, {}, {}},
        {"no list", Sealed(R"({"status":"1"})"), false, {}, {}},
        {"empty list", Sealed(R"({"status":"1","list":{}})"), false, {}, {}},
        {"text after a line break is dropped", Sealed(R"({"status":"1","list":{"a":)" + g + "}}") + "\r\nX Y",
         true, {"1"}, {}},
        {"blanks are not removed", " " + Sealed(R"({"status":"1","list":{"a":)" + g + "}}"), false, {}, {}},
        {"not hex", "<html>", false, {}, {}},
        {"not json", Sealed("list"), false, {}, {}},
    };
    for (const auto& c : cases) {
        const auto result = Read(c.reply);
        // The checks do not stop the loop, so one run reports each failing case by its
        // description.
        EXPECT_EQ(result.ok, c.ok) << c.what;
        EXPECT_EQ(result.ids, c.ids) << c.what;
        EXPECT_EQ(result.catalogue, c.catalogue) << c.what;
    }
}

TEST(ServerArea, ListIsAppendedNeverCleared) {
    std::list<AreaRecord> areas = {{"9", "old"}};
    std::string reply = Sealed(R"({"status":"1","list":{"a":)" + Group({{"1", "Q1"}}) + "}}");
    // The replies here hold no down_url, so the null callback is not needed.
    ASSERT_TRUE(ReadServerAreaReply(reply, kKey, areas, nullptr));
    // The group is well formed and just the status is wrong, so a record added before the status
    // check would make the list 3 long instead of 2.
    std::string failing = Sealed(R"({"status":"0","list":{"a":)" + Group({{"2", "Q2"}}) + "}}");
    EXPECT_FALSE(ReadServerAreaReply(failing, kKey, areas, nullptr));
    // Must hold before front() and back() are read as two different records.
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas.front().servername, "old");
    EXPECT_EQ(areas.back().servername, "Q1");
}

// The ids sit on both sides of each border: Android takes everything up to 2000, negative ids
// included, iOS takes 2000 to 3000, and 2000 alone in the table fits both.
TEST(ServerArea, SystemFilter) {
    struct Case {
        int id;
        bool android;
        bool ios;
    } cases[] = {{0, true, false},     {1, true, false},     {1999, true, false}, {2000, true, true},
                 {2001, false, true}, {3000, false, true}, {3001, false, false}, {-5, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(AreaFitsSystem(kSystemAndroid, c.id), c.android) << c.id;
        EXPECT_EQ(AreaFitsSystem(kSystemIos, c.id), c.ios) << c.id;
        // 3 is neither of the two system constants, and such a value fits no id in the table.
        EXPECT_FALSE(AreaFitsSystem(3, c.id)) << c.id;
    }
}

TEST(ServerArea, ComboItemsFollowTheListAndSkipUnusableNames) {
    const std::list<AreaRecord> areas = {
        {"1", "\xE5\xBE\xAE\xE4\xBF\xA1\x31\xE5\x8C\xBA"},  // 微信1区
        {"2000", "Both"},
        {"2500", "Ios"},
        {"3001", "Neither"},
        {"12", ""},
        {"x", "NoDigits"},  // id 0: Android
    };
    // "12" is in the Android range but has no name, so it is left out; "x" counts as id 0 and
    // stays.
    EXPECT_EQ(AreaItemsFor(areas, kSystemAndroid),
              (std::vector<std::string>{"\xE5\xBE\xAE\xE4\xBF\xA1\x31\xE5\x8C\xBA", "Both", "NoDigits"}));
    // 2000 appears here as well as in the Android items, and 3001 appears in neither.
    EXPECT_EQ(AreaItemsFor(areas, kSystemIos), (std::vector<std::string>{"Both", "Ios"}));
}

// Ids are compared as numbers, so "08" is found as 8, and of two records with the same id the
// earlier one wins.
TEST(ServerArea, AreaNameLookup) {
    const std::list<AreaRecord> areas = {{"7", "first"}, {"7", "second"}, {"08", "eight"}};
    EXPECT_EQ(FindAreaName(areas, 7), "first");
    EXPECT_EQ(FindAreaName(areas, 8), "eight");
    // A miss gives a single blank, not an empty string.
    EXPECT_EQ(FindAreaName(areas, 9), " ");
    EXPECT_EQ(FindAreaName({}, 0), " ");
}

// A reply a peer can send that costs time in proportion to the square of its
// size when every element is fetched by walking from the group's start: sized
// to run for minutes that way, a fraction of a second when read in one walk.
TEST(ServerArea, OneGroupWithManyAreas) {
    // One element in a hundred is skipped, 3500 in all, which leaves 346500 expected ids from this
    // group.
    constexpr int kAreas = 350000;
    std::string big = "[";
    std::vector<std::string> want;
    for (int i = 0; i < kAreas; ++i) {
        if (i > 0) big += ",";
        // Every hundredth element lacks its name and is skipped.
        if (i % 100 == 99) {
            big += R"({"serverid":")" + std::to_string(i) + R"("})";
            continue;
        }
        big += R"({"serverid":")" + std::to_string(i) + R"(","servername":"area )" + std::to_string(i) + "\"}";
        want.push_back(std::to_string(i));
    }
    big += "]";
    const std::string json = R"({"status":"1","list":{"a":)" + big + R"(,"b":)" + Group({{"1", "Q1"}}) +
                             R"(,"c":)" + Group({{"2", "Q2"}}) + R"(,"down_url":"u","e":)" +
                             Group({{"3", "Q3"}}) + "}}";
    const auto result = Read(Sealed(json));
    EXPECT_TRUE(result.ok);
    // Groups b, c and e add one record each, so 346503 are expected in total.
    want.insert(want.end(), {"1", "2", "3"});
    EXPECT_EQ(result.ids, want);
    // The record of group e is read after the callback, so the count at that moment is one less:
    // 346502.
    EXPECT_EQ(result.catalogue, (std::vector<std::string>{"u", "after " + std::to_string(want.size() - 1)}));
}

}  // namespace
