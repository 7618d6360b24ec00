/*
 * Exercises a case-insensitive cursor over a cJSON tree, and the lookup helper checked against
 * cJSON itself. Parse builds the tree, and lookups start at the root until Select moves the
 * current node. GetString, GetMemberCount and the FirstString/NextString walk then work from that
 * node, while GetArrayItemString needs a prior SelectArray. The tests pin down what failure leaves
 * behind: outputs keep their value, a failed Select leaves no current node, and a failed Parse
 * leaves no tree. The later tests compare CJsonLookup with cJSON on random containers and check
 * that a second Parse replaces earlier results.
 */
#include "net/json_reader.h"

#include <gtest/gtest.h>

#include <random>

#include <string>
#include <vector>

namespace {

// Leading blanks and trailing text are part of the test data: Parse must accept both. Key case is
// mixed on purpose, and the member "ROOT" sits beside the select word "root" so the two can be
// told apart.
const char* const kReply = R"(  {
  "Code": "0",
  "data": {"Name": "Ahri", "level": 30, "Skin": {"id": "7"}},
  "list": [{"name": "first"}, {"name": 2}, {"NAME": "third"}],
  "ROOT": {"marker": "member"},
  "empty": {}
} trailing text the parser ignores)";

class JsonReaderTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so a selection made in one does not reach the
    // next. A fatal failure here skips the test body.
    void SetUp() override { ASSERT_TRUE(m_reader.Parse(kReply)); }
    CJsonReader m_reader;
};

TEST_F(JsonReaderTest, LookupsIgnoreKeyCaseAndFirstMatchWins) {
    CJsonReader reader;
    ASSERT_TRUE(reader.Parse(R"({"Key": {"a": "one"}, "KEY": {"a": "two"}})"));
    std::string out;
    // No Select has run yet, so this lookup starts at the root. "key" matches both "Key" and
    // "KEY"; the first in document order gives "one".
    EXPECT_TRUE(reader.GetString("key", "A", out));
    EXPECT_EQ(out, "one");

    ASSERT_TRUE(m_reader.Select("DATA"));
    EXPECT_TRUE(m_reader.GetString("skin", "ID", out));
    EXPECT_EQ(out, "7");
}

TEST_F(JsonReaderTest, SelectRootIsExactWordOtherCasesAreMemberKeys) {
    std::string out;
    ASSERT_TRUE(m_reader.Select("data"));
    EXPECT_FALSE(m_reader.GetString("ROOT", "marker", out));  // data has no such member
    ASSERT_TRUE(m_reader.Select("root"));
    EXPECT_EQ(m_reader.Current(), m_reader.Root());
    // "Root" is not the keyword: it finds the member keyed "ROOT".
    ASSERT_TRUE(m_reader.Select("Root"));
    EXPECT_NE(m_reader.Current(), m_reader.Root());
    ASSERT_TRUE(m_reader.FirstString(out));
    EXPECT_EQ(out, "member");
}

TEST_F(JsonReaderTest, SelectLooksUpFromTheRootAndFailureLeavesNoCurrent) {
    std::string out;
    ASSERT_TRUE(m_reader.Select("data"));
    EXPECT_FALSE(m_reader.Select("Skin"));  // second level: not a member of the root
    EXPECT_EQ(m_reader.Current(), nullptr);
    // The failed Select above left no current node, so calls that depend on one fail too, although
    // "list" does exist under the root.
    EXPECT_FALSE(m_reader.SelectArray("list"));
    EXPECT_FALSE(m_reader.FirstString(out));
    int count = -1;
    EXPECT_FALSE(m_reader.GetMemberCount("data", count));
    // The count passed in is left alone on failure, so callers must test the return value.
    EXPECT_EQ(count, -1);
    // Select from the root again after selecting a member works.
    ASSERT_TRUE(m_reader.Select("data"));
    // "list" is a sibling of "data", so this succeeds because Select starts from the root and not
    // from the current node.
    ASSERT_TRUE(m_reader.Select("list"));
}

TEST_F(JsonReaderTest, StringAccessorsRejectOtherTypesAndKeepOutput) {
    std::string out = "unchanged";
    ASSERT_TRUE(m_reader.Select("root"));
    EXPECT_FALSE(m_reader.GetString("data", "level", out));  // a number
    EXPECT_FALSE(m_reader.GetString("data", "Skin", out));   // an object
    EXPECT_FALSE(m_reader.GetString("data", "missing", out));
    EXPECT_FALSE(m_reader.GetString("missing", "Name", out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_TRUE(m_reader.GetString("data", "name", out));
    EXPECT_EQ(out, "Ahri");

    int level = 0;
    // The static accessors take a bare cJSON item, so they can be used on the tree without moving
    // the cursor.
    EXPECT_TRUE(CJsonReader::IntValue(cJSON_GetObjectItem(cJSON_GetObjectItem(m_reader.Root(), "data"), "level"),
                                      level));
    EXPECT_EQ(level, 30);
    // "Code" holds the string "0"; IntValue does not convert text to a number.
    EXPECT_FALSE(CJsonReader::IntValue(cJSON_GetObjectItem(m_reader.Root(), "code"), level));
    EXPECT_FALSE(CJsonReader::StringValue(nullptr, out));
}

TEST_F(JsonReaderTest, ArrayElementsAndMemberCounts) {
    ASSERT_TRUE(m_reader.Select("root"));
    int count = 0;
    ASSERT_TRUE(m_reader.GetMemberCount("list", count));
    // For an array the count is its number of elements; for an object, its number of members.
    EXPECT_EQ(count, 3);
    ASSERT_TRUE(m_reader.GetMemberCount("data", count));
    EXPECT_EQ(count, 3);
    ASSERT_TRUE(m_reader.GetMemberCount("empty", count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(m_reader.GetMemberCount("nothing", count));

    std::string out;
    EXPECT_FALSE(m_reader.GetArrayItemString(0, "name", out));  // no array selected yet
    ASSERT_TRUE(m_reader.SelectArray("LIST"));
    struct {
        int index;
        bool found;
        // Element 1 exists but its name is the number 2, so it fails like the out-of-range indices
        // 3 and -1. Element 2 matches through its key "NAME".
        const char* value;
    } const cases[] = {{0, true, "first"}, {1, false, ""}, {2, true, "third"}, {3, false, ""}, {-1, false, ""}};
    for (const auto& c : cases) {
        // Cleared on each pass; otherwise a failed lookup would still show the previous element's
        // value and the comparison with "" would fail.
        out = "";
        EXPECT_EQ(m_reader.GetArrayItemString(c.index, "name", out), c.found) << c.index;
        EXPECT_EQ(out, c.value) << c.index;
    }
    EXPECT_FALSE(m_reader.SelectArray("missing"));
}

TEST(JsonReader, StringWalkStopsAtFirstNonString) {
    CJsonReader reader;
    ASSERT_TRUE(reader.Parse(R"({"a": "x", "b": 5, "c": "z"})"));
    ASSERT_TRUE(reader.Select("root"));
    std::string out;
    ASSERT_TRUE(reader.FirstString(out));
    EXPECT_EQ(out, "x");
    // The number under "b" ends the walk: it is not skipped to reach "z", and out keeps "x".
    EXPECT_FALSE(reader.NextString(out));
    EXPECT_EQ(out, "x");
}

TEST(JsonReader, StringWalkReadsValuesInDocumentOrder) {
    CJsonReader reader;
    ASSERT_TRUE(reader.Parse(R"({"names": ["Ahri", "Annie", "Ashe"]})"));
    ASSERT_TRUE(reader.Select("names"));
    std::vector<std::string> seen;
    std::string out;
    for (bool ok = reader.FirstString(out); ok; ok = reader.NextString(out)) seen.push_back(out);
    EXPECT_EQ(seen, (std::vector<std::string>{"Ahri", "Annie", "Ashe"}));
    EXPECT_FALSE(reader.NextString(out));  // past the end stays false

    CJsonReader fresh;
    EXPECT_FALSE(fresh.NextString(out));  // no walk begun
}

TEST(JsonReader, FailedParseEmptiesTheCursor) {
    CJsonReader reader;
    ASSERT_TRUE(reader.Parse(R"({"a": {"b": "c"}, "l": [{"b": "d"}]})"));
    ASSERT_TRUE(reader.SelectArray("l"));
    // The cast gives the null entry the same type as the literals, which the list needs for its
    // element type to be deduced.
    for (const char* bad : {"", "not json", "{\"a\": ", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(reader.Parse(bad));
        EXPECT_EQ(reader.Root(), nullptr);
        EXPECT_EQ(reader.Current(), nullptr);
        // On the first pass an array was still selected, so this shows that a failed Parse drops
        // that selection as well.
        EXPECT_EQ(reader.SelectedArray(), nullptr);
        std::string out;
        EXPECT_FALSE(reader.Select("root"));
        EXPECT_FALSE(reader.Select("a"));
        EXPECT_FALSE(reader.GetString("a", "b", out));
        EXPECT_FALSE(reader.GetArrayItemString(0, "b", out));
    }
    // A new parse replaces the old tree entirely.
    ASSERT_TRUE(reader.Parse(R"({"a": {"b": "e"}})"));
    std::string out;
    EXPECT_TRUE(reader.GetString("a", "b", out));
    EXPECT_EQ(out, "e");
    EXPECT_FALSE(reader.SelectArray("l"));
}

TEST(JsonReader, MovedReaderKeepsItsPosition) {
    CJsonReader a;
    ASSERT_TRUE(a.Parse(R"({"x": {"k": "v"}})"));
    ASSERT_TRUE(a.Select("x"));
    CJsonReader b(std::move(a));
    std::string out;
    ASSERT_TRUE(b.FirstString(out));
    EXPECT_EQ(out, "v");
}

// The cursor's lookups give what cJSON's own give, whatever the size of the
// object or array and in whatever order they are asked: objects below and
// above the size at which members get an index, keys differing only in case
// and repeated keys (the first wins), keys that are prefixes of others, bytes
// above ASCII, and arrays asked by rising, falling and out-of-range indices.
TEST(JsonLookup, SameResultsAsCJson) {
    // A fixed seed repeats the same keys and indices on every run, so a failing size and key can
    // be reproduced.
    std::mt19937 random(20261215);
    // The two-byte pieces are UTF-8 for é and É. The few short pieces make repeated and
    // case-variant keys common, and the empty one adds shorter keys.
    const std::string pieces[] = {"a", "A", "b", "B", "ab", "Ab", "aB", "\xc3\xa9", "\xc3\x89", "_", "1", ""};
    auto randomKey = [&] {
        std::string key;
        const int length = static_cast<int>(random() % 4);
        for (int i = 0; i < length; ++i) key += pieces[random() % std::size(pieces)];
        return key;
    };
    for (int round = 0; round < 60; ++round) {
        // The first 30 rounds cover sizes 0 to 29 one by one, including empty containers; the rest
        // draw sizes from 0 to 399.
        const int size = round < 30 ? round : static_cast<int>(random() % 400);
        CJsonPtr object(cJSON_CreateObject());
        CJsonPtr array(cJSON_CreateArray());
        for (int i = 0; i < size; ++i) {
            cJSON_AddItemToObject(object.get(), randomKey().c_str(), cJSON_CreateNumber(i));
            cJSON_AddItemToArray(array.get(), cJSON_CreateNumber(i));
        }
        // One lookup serves both containers for the whole round, so whatever it keeps about one
        // must not leak into answers about the other.
        CJsonLookup lookup;
        for (int probe = 0; probe < 300; ++probe) {
            const std::string key = randomKey();
            // Pointers are compared, not values, so with repeated keys it must be the very item
            // cJSON finds.
            ASSERT_EQ(lookup.Member(object.get(), key.c_str()), cJSON_GetObjectItem(object.get(), key.c_str()))
                << "size " << size << " key " << key;
            ASSERT_EQ(lookup.Member(array.get(), key.c_str()), nullptr);
            // Probes 0 to 99 rise in step and run past the end of small containers. Later ones are
            // random from -1 to size + 1: for size 10, random() % 13 - 1 gives -1 to 11. The cast
            // comes before the subtraction so that -1 is computed as a signed value.
            const int index = probe < 100 ? probe : static_cast<int>(random() % (size + 3)) - 1;
            ASSERT_EQ(lookup.Element(array.get(), index), cJSON_GetArrayItem(array.get(), index))
                << "size " << size << " index " << index;
            ASSERT_EQ(lookup.Element(object.get(), index), cJSON_GetArrayItem(object.get(), index));
        }
        // Every key in document order, as written and in upper case: the
        // order readers usually ask in, repeated keys included.
        for (const cJSON* member = object->child; member != nullptr; member = member->next) {
            std::string upper = member->string;
            // Folds ASCII letters only, 'a' (97) to 'A' (65); the UTF-8 bytes stay as they are.
            for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            // The expected item comes from cJSON and not from member itself, because a repeated
            // key must return its first holder.
            for (const std::string& key : {std::string(member->string), upper})
                ASSERT_EQ(lookup.Member(object.get(), key.c_str()), cJSON_GetObjectItem(object.get(), key.c_str()))
                    << "size " << size << " key " << key;
        }
        EXPECT_EQ(lookup.Member(nullptr, "a"), nullptr);
        EXPECT_EQ(lookup.Member(object.get(), nullptr), nullptr);
    }
}

// A new document may reuse the addresses of the old one's items; nothing
// found in the old one may come back.
TEST(JsonReader, LookupsFollowANewParse) {
    std::string first = "{\"data\":{";
    std::string second = "{\"data\":{";
    for (int i = 0; i < 100; ++i) {
        first += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":{\"v\":\"first" + std::to_string(i) + "\"}";
        // The second document lists its keys in reverse: "k70" is at position 70 in the first and
        // 29 in the second. A position remembered from the old tree would therefore give the wrong
        // member.
        second += (i ? ",\"k" : "\"k") + std::to_string(99 - i) + "\":{\"v\":\"second" + std::to_string(99 - i) + "\"}";
    }
    first += "},\"list\":[{\"v\":\"a\"},{\"v\":\"b\"},{\"v\":\"c\"}]}";
    second += "},\"list\":[{\"v\":\"x\"},{\"v\":\"y\"}]}";
    CJsonReader reader;
    std::string out;
    ASSERT_TRUE(reader.Parse(first));
    ASSERT_TRUE(reader.Select("data"));
    ASSERT_TRUE(reader.GetString("k70", "v", out));
    EXPECT_EQ(out, "first70");
    ASSERT_TRUE(reader.Select("root"));
    ASSERT_TRUE(reader.SelectArray("list"));
    ASSERT_TRUE(reader.GetArrayItemString(2, "v", out));
    EXPECT_EQ(out, "c");

    ASSERT_TRUE(reader.Parse(second));
    ASSERT_TRUE(reader.Select("data"));
    ASSERT_TRUE(reader.GetString("K70", "V", out));
    EXPECT_EQ(out, "second70");
    ASSERT_TRUE(reader.Select("root"));
    ASSERT_TRUE(reader.SelectArray("list"));
    // Index 2 held "c" in the first document, but the new list has two elements, so an old hit
    // must not answer here.
    EXPECT_FALSE(reader.GetArrayItemString(2, "v", out));
    ASSERT_TRUE(reader.GetArrayItemString(1, "v", out));
    EXPECT_EQ(out, "y");
}

}  // namespace
